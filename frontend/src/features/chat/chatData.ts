// What the chat screen reads of the snapshot and of the YouTube replies, each member checked for
// its kind: the TikTok status, the chat history and YouTube's live chats.
import { isRecord, type ConnectionStatus, type Snapshot, type StreamEvent } from '../../bridge';

const isText = (value: unknown): value is string => typeof value === 'string';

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
