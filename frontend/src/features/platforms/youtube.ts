// What the page reads from the YouTube operations and the snapshot's "youtube" key.
import { isRecord, type YouTubeStatus, type YouTubeStoredConfig } from '../../bridge';

/** The YouTube connection as the card shows it. */
export interface YouTubeView {
  state: string;
  error: string | null;
}

export function youtubeStatusOf(status: YouTubeStatus | undefined): YouTubeView {
  return {
    state: typeof status?.state === 'string' && status.state !== '' ? status.state : 'disconnected',
    error: typeof status?.error === 'string' && status.error !== '' ? status.error : null,
  };
}

/** The client id of the last sign-in, which the field shows again after leaving the screen or a restart. */
export const storedYouTubeClientId = (config: YouTubeStoredConfig | undefined): string =>
  typeof config?.client_id === 'string' ? config.client_id : '';

/** The query-cache key of the broadcasts list; it includes the YouTube state. */
export const youtubeBroadcastsKey = (state: string) => ['youtube-broadcasts', state] as const;

/** One item of a Data API liveBroadcasts reply, as the card lists it. */
export interface YouTubeBroadcast {
  id: string;
  title: string;
  /** status.lifeCycleStatus, when the item has one. */
  lifeCycleStatus: string | null;
  /** snippet.liveChatId, when the broadcast has a live chat. */
  liveChatId: string | null;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** The items of a liveBroadcasts reply in reply order; a reply without an items list has none. */
export function youtubeBroadcasts(reply: unknown): YouTubeBroadcast[] {
  const items = isRecord(reply) && Array.isArray(reply.items) ? reply.items : [];
  return items.filter(isRecord).map((item, index) => {
    const snippet = isRecord(item.snippet) ? item.snippet : {};
    const status = isRecord(item.status) ? item.status : {};
    return {
      id: text(item.id) ?? String(index),
      title: text(snippet.title) ?? '',
      lifeCycleStatus: text(status.lifeCycleStatus),
      liveChatId: text(snippet.liveChatId),
    };
  });
}
