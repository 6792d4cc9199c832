/** Time of day as HH:MM:SS in the "es" locale. */
export function formatTime(instant: number | string | Date): string {
  return new Date(instant).toLocaleTimeString('es', { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

/** Bytes as megabytes with one decimal, e.g. "1.5 MB". */
export function formatMegabytes(bytes: number): string {
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

/** A count with its noun, in the singular for exactly one: "1 capa", "0 capas", "3 capas". */
export function formatCount(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** Limits a value to [min, max]; a value that is not a finite number yields min. */
export function clamp(value: unknown, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return min;
  return Math.min(max, Math.max(min, value));
}
