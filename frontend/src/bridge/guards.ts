// Small structural checks for the JSON that arrives from the native side.

export type JsonRecord = Record<string, unknown>;

/** A JSON object: not null and not an array. */
export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An array whose every entry is a JSON object. */
export function isRecordList(value: unknown): value is JsonRecord[] {
  return Array.isArray(value) && value.every(isRecord);
}

/**
 * True when `value` has the same JSON kind as `fallback`: an object for an object, an array of
 * objects for an array, a finite number for a number, and so on. What it proves of the value is
 * its kind, not each field inside: the native side writes those from its own checked records.
 */
export function sameKind<T>(value: unknown, fallback: T): value is T {
  if (Array.isArray(fallback)) return isRecordList(value);
  if (isRecord(fallback)) return isRecord(value);
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value);
  return typeof value === typeof fallback;
}

/** A value that JSON text can carry. */
export type JsonValue = string | number | boolean | null | JsonValue[] | JsonObject;
export interface JsonObject {
  [key: string]: JsonValue;
}
