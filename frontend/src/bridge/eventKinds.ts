/** The 13 event kinds with their labels, in display order. */
export const eventKindLabels: ReadonlyArray<readonly [kind: string, label: string]> = [
  ['follow', 'Nuevo seguidor'],
  ['gift', 'Regalo de TikTok'],
  ['share', 'Compartido de TikTok'],
  ['subscription', 'Suscripción'],
  ['cheer', 'Cheer'],
  ['redemption', 'Canje de puntos'],
  ['chat', 'Mensaje de chat'],
  ['stream.online', 'Inicio de directo'],
  ['stream.offline', 'Fin de directo'],
  ['poll', 'Encuesta de Twitch'],
  ['prediction', 'Predicción de Twitch'],
  ['custom', 'Personalizado'],
  ['minecraft', 'Minecraft'],
];

const labelByKind = new Map(eventKindLabels);

/** The label of a kind; a kind without one shows as its identifier. */
export function eventKindLabel(kind: string): string {
  return labelByKind.get(kind) ?? kind;
}
