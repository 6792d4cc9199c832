import { Card, EmptyState } from '../components';

/** A section whose screen has not been built yet. */
export function EmptySection({ label }: { label: string }) {
  return (
    <Card>
      <EmptyState title={label} text="Esta sección estará disponible en una próxima versión de vornalith." />
    </Card>
  );
}
