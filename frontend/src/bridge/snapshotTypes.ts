// The state snapshot as the native side builds it: one object with a key per part of the app.
// Statuses and settings are listed here; the stored documents are in documents.ts.
import type { AlertTemplate, OverlayDocument, Rule, StreamEvent } from './documents';

/** The common part of every connection status. */
export interface ConnectionStatus {
  state: string;
  error: string | null;
  [key: string]: unknown;
}

export interface ObsStatus extends ConnectionStatus {
  live: boolean;
  recording: boolean;
  scene: string;
  stats: unknown;
}

export interface ObsConfig {
  host: string;
  port: number;
  [key: string]: unknown;
}

/** What the native side keeps of the last Twitch sign-in that the page shows. */
export interface TwitchStoredConfig {
  /** The Client ID of that sign-in; empty when none is stored. Read through `storedTwitchClientId`. */
  client_id: unknown;
  [key: string]: unknown;
}

export type YouTubeStatus = ConnectionStatus;

/** What the native side keeps of the last Google sign-in that the page shows. */
export interface YouTubeStoredConfig {
  /** The client id of that sign-in; empty when none is stored. Read through `storedYouTubeClientId`. */
  client_id: unknown;
  [key: string]: unknown;
}

/** The TikTok status; before the first reply only `state`, `error` and `experimental` are known. */
export interface TikTokStatus extends ConnectionStatus {
  username?: string;
  experimental?: boolean;
  transport?: string;
  room_id?: string | null;
  diagnostic?: string | null;
}

/** One chat-bot command. */
export interface BotCommand {
  trigger: string;
  response: string;
  cooldown_secs: number;
}

export interface BotConfig {
  enabled: boolean;
  commands: BotCommand[];
  [key: string]: unknown;
}

/** The voice-reader settings, all 23 keys. */
export interface VoiceConfig {
  enabled: boolean;
  volume: number;
  rate: number;
  read_users: boolean;
  ignore_commands: boolean;
  cooldown_secs: number;
  blocked_users: string[];
  blocked_words: string[];
  max_chars: number;
  strip_emojis: boolean;
  only_mention: boolean;
  bot_name: string;
  prefix: string;
  lang: string;
  engine: string;
  voice_id: string;
  read_followers: boolean;
  read_shares: boolean;
  read_gifts: boolean;
  gift_min_value: number;
  big_gift_alert: boolean;
  big_gift_threshold: number;
  commands: BotCommand[];
}

export interface Preferences {
  accent: string;
  notifications: boolean;
  close_to_tray: boolean;
}

/** One recorded outcome of a rule, a bot command or a limit. */
export interface Execution {
  id: string;
  rule_id: string;
  event_id: string;
  status: string;
  detail: string;
  at: number;
}

/** A stored asset, without its body. */
export interface Asset {
  id: string;
  mime: string;
  name: string;
  size: number;
  [key: string]: unknown;
}

/** A poll, wheel, raffle or challenge as "interaction.create" answers it. */
export interface Interaction {
  id: string;
  name: string;
  kind: string;
  options: string[];
  open: boolean;
  result: string | null;
  created_at: number;
}

export interface InteractionVote {
  choice: number;
  count: number;
}

/** An interaction as the snapshot lists it, with its votes so far. */
export interface ListedInteraction extends Interaction {
  votes: InteractionVote[];
}

export interface LeaderboardEntry {
  id: string;
  name: string;
  balance: number;
}

export interface Plugin {
  id: string;
  version: number;
  capabilities: string[];
  builtin: boolean;
}

export interface Integrations {
  velmora: string;
  ai: string;
  account: string;
  [key: string]: string;
}

export interface Snapshot {
  bot: BotConfig;
  voice: VoiceConfig;
  obs: ObsStatus;
  obs_config: ObsConfig;
  /** Read through `twitchStatusOf` (twitch.ts). */
  twitch: ConnectionStatus;
  twitch_config: TwitchStoredConfig;
  youtube: YouTubeStatus;
  youtube_config: YouTubeStoredConfig;
  tiktok: TikTokStatus;
  overlays: OverlayDocument[];
  alerts: AlertTemplate[];
  rules: Rule[];
  events: StreamEvent[];
  executions: Execution[];
  assets: Asset[];
  interactions: ListedInteraction[];
  leaderboard: LeaderboardEntry[];
  permissions: Record<string, boolean>;
  active_jobs: number;
  overlay_port: number;
  overlay_clients: number;
  preferences: Preferences;
  /** Absent from the default snapshot: the chat falls back to `events`. */
  chat_messages?: StreamEvent[];
  plugins?: Plugin[];
  integrations?: Integrations;
  [key: string]: unknown;
}
