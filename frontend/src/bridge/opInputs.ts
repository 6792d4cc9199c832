// What each op of the native operation table takes as its input. The native side checks every
// input again (and answers its own texts); these types keep the page from sending a name, a key or
// a kind that no op reads. An op without input takes `NoInput`, so its input may be left out.
import type { AlertTemplate, OverlayDocument, Rule, StreamEvent } from './documents';
import type { JsonObject, JsonValue } from './guards';
import type { BotCommand, Preferences, VoiceConfig } from './snapshotTypes';

/** The input of an op that reads none. */
export type NoInput = Record<string, never>;

/** A stored document with its bucket, as "document.save" takes it. */
export type StoredDocument =
  | { bucket: 'overlays'; document: OverlayDocument }
  | { bucket: 'alerts'; document: AlertTemplate }
  | { bucket: 'rules'; document: Rule };

export type DocumentBucket = StoredDocument['bucket'];

/** Ops that name one stored item by its id. */
export interface IdInput {
  id: string;
}

/** A Twitch feature a sign-in can ask for; the native side turns each into its scope. */
export type TwitchFeature = 'follow' | 'subscription' | 'cheer' | 'redemption' | 'poll' | 'prediction' | 'chat' | 'chat.write';

/** The input of "twitch.authorize". */
export interface TwitchConfig {
  client_id: string;
  features: TwitchFeature[];
}

/** The input of "twitch.resume": the Client ID the field shows, when it shows one. */
export interface TwitchResumeInput {
  client_id?: string;
}

/** A resource "twitch.query" can read. */
export type TwitchQueryResource = 'channels' | 'clips' | 'streams' | 'polls' | 'predictions';

/** A sign-in or a registration; the name is read only when registering. */
export interface AccountCredentials {
  email: string;
  password: string;
  name?: string | null;
}

/** What the profile editor sends to "profile.save". */
export interface ProfileDraft {
  name: string;
  photo: string | null;
}

/** Op name to the type of its input. */
export interface OpInputs {
  snapshot: NoInput;
  'document.save': StoredDocument;
  'document.delete': { bucket: DocumentBucket; id: string };
  'permission.set': { capability: string; granted: boolean };
  /** The file's name and its body in standard Base64. */
  'asset.import': { name: string; base64: string };
  'asset.preview': IdInput;
  'preferences.save': Preferences;
  'overlay.url': IdInput;
  /** `fit_content` true opens the view cropped to the layers. */
  'overlay.open': { id: string; fit_content?: boolean };
  'overlay.rotate': IdInput;
  'templates.export': NoInput;
  /** A templates file as the streamer chose it, or a cloud copy's body: the native side checks it whole. */
  'templates.import': JsonValue;
  'alert.test': IdInput;
  'event.simulate': { kind: string };
  'rule.simulate': { rule: Rule; event: StreamEvent; live: boolean };
  'rule.cancel': NoInput;
  /** A null password keeps the stored one. */
  'obs.connect': { config: { host: string; port: number }; password: string | null };
  'obs.disconnect': NoInput;
  /** One obs-websocket request with its request data, passed to OBS as given. */
  'obs.request': { request: string; data: JsonObject };
  'voice.save': VoiceConfig;
  'voice.render': { text: string; lang: string; engine: string; voice_id: string };
  'voice.catalog': NoInput;
  'bot.save': { enabled: boolean; commands: BotCommand[] };
  'interaction.create': { name: string; kind: string; options: string[] };
  /** `choice` is the option's index (polls); the other kinds send 0. */
  'interaction.enter': { id: string; user: string; choice: number };
  'interaction.finish': IdInput;
  'twitch.authorize': TwitchConfig;
  'twitch.resume': TwitchResumeInput;
  'twitch.disconnect': NoInput;
  'twitch.send': { message: string };
  'twitch.query': { resource: TwitchQueryResource };
  /** A null secret keeps the one stored with the last sign-in. */
  'youtube.authorize': { client_id: string; client_secret: string | null };
  'youtube.broadcasts': NoInput;
  'youtube.messages': { chat_id: string };
  'youtube.disconnect': NoInput;
  'tiktok.connect': { username: string };
  'tiktok.disconnect': NoInput;
  'account.login': AccountCredentials;
  'account.register': AccountCredentials;
  /** `all` signs out every session of the account. */
  'account.logout': { all?: boolean };
  'account.status': NoInput;
  'account.verify': NoInput;
  'account.config': NoInput;
  'account.orders': NoInput;
  /** The checkout of a plan, or with `portal` the payment portal. */
  'account.billing': { plan?: string | null; portal?: boolean };
  'account.backups': NoInput;
  'account.backup': { name: string };
  'account.backup.delete': IdInput;
  'account.backup.download': IdInput;
  'profile.get': { user_id: string };
  'profile.save': { user_id: string; profile: ProfileDraft };
}
