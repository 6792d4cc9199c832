/** The text shown for an error: native errors arrive as their text; page errors read "Error: …". */
export function errorText(err: unknown): string {
  return String(err);
}

export const DESKTOP_ONLY_MESSAGE = 'Abre vornalith en la aplicación de escritorio para usar esta función.';

/** The native side's mark of a missing or expired account session. */
export function isAuthRequired(text: string): boolean {
  return text.includes('AUTH_REQUIRED:');
}
