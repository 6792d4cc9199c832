// What the page reads from the Twitch operations and the snapshot's "twitch" key, and the input of
// "twitch.resume" it sends.
import { isRecord, type ConnectionStatus, type JsonRecord, type TwitchResumeInput, type TwitchStoredConfig } from '../../bridge';

/** The Twitch connection as the snapshot reports it; members the native side left out read as empty. */
export interface TwitchStatus {
  state: string;
  error: string | null;
  login: string;
  user_id: string;
  scopes: string[];
  subscriptions: string[];
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

/** The snapshot's "twitch" status with each member of its kind, or empty. */
export function twitchStatusOf(status: ConnectionStatus | undefined): TwitchStatus {
  return {
    state: text(status?.state) || 'disconnected',
    error: typeof status?.error === 'string' ? status.error : null,
    login: text(status?.login),
    user_id: text(status?.user_id),
    scopes: texts(status?.scopes),
    subscriptions: texts(status?.subscriptions),
  };
}

/** The Client ID of the last sign-in, which the field shows and a recovery uses; empty without one. */
export const storedTwitchClientId = (config: TwitchStoredConfig | undefined): string => text(config?.client_id);

/** The input of "twitch.resume": the Client ID the field shows, when it shows one. */
export const twitchResumeInput = (clientId: string): TwitchResumeInput => (clientId !== '' ? { client_id: clientId } : {});

/** One item of a "twitch.query" reply: its first present name and its first present detail. */
export interface TwitchQueryRow {
  name?: string;
  detail?: string;
}

const firstText = (fields: JsonRecord, keys: readonly string[]): string | undefined =>
  keys.map((key) => fields[key]).find((value): value is string => typeof value === 'string' && value !== '');

/** The items of a Helix reply ({data: [...]}); anything else has none. */
export function twitchQueryRows(reply: unknown): TwitchQueryRow[] {
  const data = isRecord(reply) ? reply.data : undefined;
  if (!Array.isArray(data)) return [];
  return data.map((item: unknown) => {
    const fields = isRecord(item) ? item : {};
    return {
      name: firstText(fields, ['title', 'broadcaster_name', 'display_name']),
      detail: firstText(fields, ['game_name', 'language', 'status']),
    };
  });
}
