// What each op of the native operation table answers, and the check its reply passes on the way
// in, so callers get the type. `unknown` marks replies that pass unchecked: the plain
// {"ok": true} nobody reads, what OBS or Twitch answered, and the account backend's own objects,
// which the account and platform features' readers take apart field by field. The inputs are in
// opInputs.ts; both tables name the same ops.
import type { Interaction } from './snapshotTypes';
import type { Action, TemplatesDocument } from './documents';
import type { OpInputs } from './opInputs';
import { isRecord, type JsonValue } from './guards';

/** The reply of "twitch.authorize": the device code the streamer may be asked for on Twitch's page. */
export interface TwitchDeviceCode {
  expires_in: number;
  user_code: string;
  verification_uri: string;
}

export interface AlertTestResult {
  played: boolean;
}

export interface SimulationResult {
  matches: boolean;
  /** Each action as its tagged document form, with the capability it needs and whether it is granted. */
  actions: Array<{ action: Action; permission: string | null; allowed: boolean }>;
  effects_executed: boolean;
  enabled: boolean;
}

export interface YouTubeAuthorization {
  authorization_url: string;
  expires_in: number;
}

export interface VoiceRenderResult {
  mime: string;
  /** Standard Base64 of the whole clip. */
  audio: string;
  voice: string;
  lang: string;
}

export interface VoiceCatalog {
  voices: Array<{ id: string; name: string; lang: string }>;
  native: boolean;
}

/** Op name to the type of its reply. "snapshot" is decoded by the snapshot query, not here. */
export interface OpResults {
  snapshot: unknown;
  'document.save': unknown;
  'document.delete': unknown;
  'permission.set': unknown;
  'asset.import': string;
  'asset.preview': string;
  'preferences.save': unknown;
  'overlay.url': string;
  'overlay.open': unknown;
  'overlay.rotate': unknown;
  'templates.export': TemplatesDocument;
  'templates.import': unknown;
  'alert.test': AlertTestResult;
  'event.simulate': unknown;
  'rule.simulate': SimulationResult;
  'rule.cancel': unknown;
  'obs.connect': unknown;
  'obs.disconnect': unknown;
  /** Whatever OBS answered. */
  'obs.request': unknown;
  'voice.save': unknown;
  'voice.render': VoiceRenderResult;
  'voice.catalog': VoiceCatalog;
  'bot.save': unknown;
  'interaction.create': Interaction;
  'interaction.enter': unknown;
  /** The result text. */
  'interaction.finish': string;
  'twitch.authorize': TwitchDeviceCode;
  'twitch.resume': unknown;
  'twitch.disconnect': unknown;
  /** Twitch's reply to the chat message. */
  'twitch.send': unknown;
  'twitch.query': unknown;
  'youtube.authorize': YouTubeAuthorization;
  'youtube.broadcasts': unknown;
  'youtube.messages': unknown;
  'youtube.disconnect': unknown;
  'tiktok.connect': unknown;
  'tiktok.disconnect': unknown;
  'account.login': unknown;
  'account.register': unknown;
  'account.logout': unknown;
  'account.status': unknown;
  'account.verify': unknown;
  'account.config': unknown;
  'account.orders': unknown;
  'account.billing': unknown;
  'account.backups': unknown;
  'account.backup': unknown;
  'account.backup.delete': unknown;
  /** The backend's copy record; its body is the stored templates file. */
  'account.backup.download': JsonValue;
  'profile.get': unknown;
  'profile.save': unknown;
}

export type OpName = keyof OpResults;

// Every op has its input and its reply type: a name in one table only fails to compile here.
type SameKeys<A, B> = [Exclude<keyof A, keyof B> | Exclude<keyof B, keyof A>] extends [never] ? true : false;
const everyOpHasItsInput: SameKeys<OpInputs, OpResults> = true;
void everyOpHasItsInput;

/** The text of a reply that does not have the form its op answers. */
export const malformedReplyText = (op: string) => `Respuesta no válida del escritorio para ${op}`;

type Check<T> = (value: unknown) => value is T;

const isString = (value: unknown): value is string => typeof value === 'string';
const isBoolean = (value: unknown): value is boolean => typeof value === 'boolean';
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isNullableString = (value: unknown): value is string | null => value === null || typeof value === 'string';
const anything = (value: unknown): value is unknown => (void value, true);
/** Replies are read from the native side's JSON text, so every one is a JSON value. */
const json = (value: unknown): value is JsonValue => (void value, true);

const isAlertTest = (v: unknown): v is AlertTestResult => isRecord(v) && isBoolean(v.played);

const isSimulation = (v: unknown): v is SimulationResult =>
  isRecord(v) &&
  isBoolean(v.matches) &&
  isBoolean(v.effects_executed) &&
  isBoolean(v.enabled) &&
  Array.isArray(v.actions) &&
  v.actions.every((a) => isRecord(a) && isRecord(a.action) && isString(a.action.type) && isNullableString(a.permission) && isBoolean(a.allowed));

const isTemplatesDocument = (v: unknown): v is TemplatesDocument =>
  isRecord(v) && v.format === 'vornalith' && v.version === 1 && [v.overlays, v.alerts, v.rules].every((list) => Array.isArray(list) && list.every(isRecord));

const isVoiceRender = (v: unknown): v is VoiceRenderResult =>
  isRecord(v) && isString(v.mime) && isString(v.audio) && isString(v.voice) && isString(v.lang);

const isVoiceCatalog = (v: unknown): v is VoiceCatalog =>
  isRecord(v) &&
  isBoolean(v.native) &&
  Array.isArray(v.voices) &&
  v.voices.every((voice) => isRecord(voice) && isString(voice.id) && isString(voice.name) && isString(voice.lang));

const isInteraction = (v: unknown): v is Interaction =>
  isRecord(v) &&
  isString(v.id) &&
  isString(v.name) &&
  isString(v.kind) &&
  Array.isArray(v.options) &&
  v.options.every(isString) &&
  isBoolean(v.open) &&
  isNullableString(v.result) &&
  isNumber(v.created_at);

const isTwitchDeviceCode = (v: unknown): v is TwitchDeviceCode =>
  isRecord(v) && isNumber(v.expires_in) && isString(v.user_code) && isString(v.verification_uri);

const isYouTubeAuthorization = (v: unknown): v is YouTubeAuthorization =>
  isRecord(v) && isString(v.authorization_url) && isNumber(v.expires_in);

/** The check of each op's reply. */
const replyChecks: { [K in OpName]: Check<OpResults[K]> } = {
  snapshot: anything,
  'document.save': anything,
  'document.delete': anything,
  'permission.set': anything,
  'asset.import': isString,
  'asset.preview': isString,
  'preferences.save': anything,
  'overlay.url': isString,
  'overlay.open': anything,
  'overlay.rotate': anything,
  'templates.export': isTemplatesDocument,
  'templates.import': anything,
  'alert.test': isAlertTest,
  'event.simulate': anything,
  'rule.simulate': isSimulation,
  'rule.cancel': anything,
  'obs.connect': anything,
  'obs.disconnect': anything,
  'obs.request': anything,
  'voice.save': anything,
  'voice.render': isVoiceRender,
  'voice.catalog': isVoiceCatalog,
  'bot.save': anything,
  'interaction.create': isInteraction,
  'interaction.enter': anything,
  'interaction.finish': isString,
  'twitch.authorize': isTwitchDeviceCode,
  'twitch.resume': anything,
  'twitch.disconnect': anything,
  'twitch.send': anything,
  'twitch.query': anything,
  'youtube.authorize': isYouTubeAuthorization,
  'youtube.broadcasts': anything,
  'youtube.messages': anything,
  'youtube.disconnect': anything,
  'tiktok.connect': anything,
  'tiktok.disconnect': anything,
  'account.login': anything,
  'account.register': anything,
  'account.logout': anything,
  'account.status': anything,
  'account.verify': anything,
  'account.config': anything,
  'account.orders': anything,
  'account.billing': anything,
  'account.backups': anything,
  'account.backup': anything,
  'account.backup.delete': anything,
  'account.backup.download': json,
  'profile.get': anything,
  'profile.save': anything,
};

/** Replies read with a default where a key may be left out: a catalogue without `voices` has none. */
const replyDefaults: { [K in OpName]?: (value: unknown) => unknown } = {
  'voice.catalog': (v) => (isRecord(v) && v.voices === undefined ? { ...v, voices: [] } : v),
};

/** The reply of `op` with its type, or the malformed-reply error. */
export function checkedReply<K extends OpName>(op: K, value: unknown): OpResults[K] {
  const check: Check<OpResults[K]> = replyChecks[op];
  const read = replyDefaults[op]?.(value) ?? value;
  if (check(read)) return read;
  throw new Error(malformedReplyText(op));
}
