// What the chat screen reads of the snapshot and of the YouTube replies, each member checked for
// its kind: the voice and bot settings it edits, the TikTok status and the chat history.
import { defaultSnapshot } from './snapshot';
import { isRecord } from './guards';
import type { StreamEvent } from './documents';
import type { BotCommand, BotConfig, ConnectionStatus, Snapshot, VoiceConfig } from './snapshotTypes';

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isText);

const isBotCommand = (value: unknown): value is BotCommand =>
  isRecord(value) && isText(value.trigger) && isText(value.response) && typeof value.cooldown_secs === 'number';
const isBotCommandList = (value: unknown): value is BotCommand[] => Array.isArray(value) && value.every(isBotCommand);

/** A member of the same JSON kind as its default (a list of texts for a list of texts, and so on). */
function sameVoiceKind<T>(value: unknown, fallback: T): value is T {
  if (Array.isArray(fallback)) return isTextList(value);
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value);
  return typeof value === typeof fallback;
}

/**
 * The saved voice settings as the editor takes them: every key of a VoiceConfig in its declared
 * order, a missing member (or one of another kind) as its default, as the native side reads a
 * saved object.
 */
export function voiceConfigOf(value: unknown): VoiceConfig {
  const saved = isRecord(value) ? value : {};
  const defaults = defaultSnapshot.voice;
  const config: VoiceConfig = structuredClone(defaults);
  const keys = Object.keys(defaults) as Array<keyof VoiceConfig>;
  for (const key of keys) {
    const member = saved[key];
    if (key === 'commands' ? isBotCommandList(member) : sameVoiceKind(member, defaults[key])) {
      Object.assign(config, { [key]: structuredClone(member) });
    }
  }
  return config;
}

/** The saved chat-bot settings, {enabled, commands}; members of another kind read as their default. */
export function botConfigOf(value: unknown): BotConfig {
  const saved = isRecord(value) ? value : {};
  return {
    enabled: saved.enabled === true,
    commands: isBotCommandList(saved.commands) ? structuredClone(saved.commands) : [],
  };
}

/** The TikTok connection as the chat screen shows it; members of another kind read as empty. */
export interface TikTokView {
  state: string;
  error: string | null;
  username: string;
  room_id: string | null;
  diagnostic: string | null;
}

const nonEmpty = (value: unknown): string | null => (isText(value) && value !== '' ? value : null);

export function tiktokStatusOf(status: ConnectionStatus | undefined): TikTokView {
  return {
    state: isText(status?.state) && status.state !== '' ? status.state : 'disconnected',
    error: nonEmpty(status?.error),
    username: isText(status?.username) ? status.username : '',
    room_id: nonEmpty(status?.room_id),
    diagnostic: nonEmpty(status?.diagnostic),
  };
}

/** The chat history of the snapshot, newest first: "chat_messages", or "events" without it. */
export function chatHistoryOf(snapshot: Pick<Snapshot, 'chat_messages' | 'events'>): readonly StreamEvent[] {
  return snapshot.chat_messages ?? snapshot.events;
}

/** One live chat a "youtube.broadcasts" reply offers. */
export interface YouTubeLiveChat {
  chatId: string;
  title: string;
}

/** The items of a Data API liveBroadcasts reply that carry snippet.liveChatId, in reply order. */
export function youtubeLiveChats(reply: unknown): YouTubeLiveChat[] {
  const items = isRecord(reply) && Array.isArray(reply.items) ? reply.items : [];
  const chats: YouTubeLiveChat[] = [];
  for (const item of items) {
    const snippet = isRecord(item) && isRecord(item.snippet) ? item.snippet : null;
    if (!snippet || !isText(snippet.liveChatId) || snippet.liveChatId === '') continue;
    chats.push({ chatId: snippet.liveChatId, title: isText(snippet.title) ? snippet.title : snippet.liveChatId });
  }
  return chats;
}
