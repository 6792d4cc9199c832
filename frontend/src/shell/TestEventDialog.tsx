import { Button, ModalDialog, SelectInput, Field } from '../components';
import { eventKindLabels } from '../bridge';

const kindOptions = eventKindLabels.map(([value, label]) => ({ value, label }));

export function TestEventDialog({
  open,
  onOpenChange,
  kind,
  onKindChange,
  onSend,
  busy,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  kind: string;
  onKindChange: (kind: string) => void;
  onSend: () => void;
  busy: boolean;
}) {
  return (
    <ModalDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Probar un evento"
      description="La prueba se registra como simulada. Puede mostrar alertas en OBS; no ejecuta automatizaciones sensibles ni concede puntos."
      footer={
        <Button onClick={onSend} disabled={busy}>
          Enviar prueba
        </Button>
      }
    >
      <Field label="Tipo de evento">
        <SelectInput
          aria-label="Tipo de evento"
          value={kind}
          onChange={(event) => onKindChange(event.currentTarget.value)}
          options={kindOptions}
        />
      </Field>
    </ModalDialog>
  );
}
