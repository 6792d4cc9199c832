import { cn } from './cn';

const tones: Record<string, [tone: string | undefined, text: string]> = {
  connected: ['status-good', 'Conectado'],
  authorized: ['status-good', 'Conectado'],
  connecting: ['status-waiting', 'Conectando'],
  authorizing: ['status-waiting', 'Conectando'],
  reconnecting: ['status-waiting', 'Conectando'],
  error: ['status-error', 'Revisar conexión'],
};

/** The tone class and default text of a connection state. */
export function statusTone(state: string | null | undefined): [tone: string | undefined, text: string] {
  return (state != null && Object.prototype.hasOwnProperty.call(tones, state) ? tones[state] : undefined) ?? [
    undefined,
    'Desconectado',
  ];
}

/** A connection's state as a small coloured badge; a label replaces the text, not the tone. */
export function StatusBadge({ state, label }: { state: string | null | undefined; label?: string }) {
  const [tone, text] = statusTone(state);
  return (
    <span className={cn('status', tone)}>
      <span className="dot" aria-hidden="true" />
      {label ?? text}
    </span>
  );
}
