import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { callOp } from './commands';
import { isDesktop } from './nativeBridge';
import { isRecord, sameKind } from './guards';
import type { Integrations, Plugin, Snapshot } from './snapshotTypes';

export type * from './snapshotTypes';
export type { OverlayDocument, Overlay, OverlayElement, StreamEvent } from './documents';

/** What the page shows before the first reply and outside the desktop application. */
export const defaultSnapshot: Snapshot = Object.freeze<Snapshot>({
  bot: { enabled: false, commands: [] },
  voice: {
    enabled: false,
    volume: 0.8,
    rate: 1,
    read_users: true,
    ignore_commands: true,
    cooldown_secs: 2,
    blocked_users: [],
    blocked_words: [],
    max_chars: 240,
    strip_emojis: false,
    only_mention: false,
    bot_name: 'bot',
    prefix: 'dice:',
    lang: 'es-ES',
    engine: 'windows',
    voice_id: '',
    read_followers: false,
    read_shares: false,
    read_gifts: false,
    gift_min_value: 1,
    big_gift_alert: false,
    big_gift_threshold: 100,
    commands: [],
  },
  obs: { state: 'disconnected', error: null, live: false, recording: false, scene: '', stats: {} },
  obs_config: { host: '127.0.0.1', port: 4455 },
  twitch: { state: 'disconnected', error: null },
  twitch_config: { client_id: '' },
  youtube: { state: 'disconnected', error: null },
  youtube_config: { client_id: '' },
  tiktok: { state: 'disconnected', error: null, experimental: true },
  overlays: [],
  alerts: [],
  rules: [],
  events: [],
  executions: [],
  assets: [],
  interactions: [],
  leaderboard: [],
  permissions: {},
  active_jobs: 0,
  overlay_port: 19765,
  overlay_clients: 0,
  preferences: { accent: '#A393E8', notifications: false, close_to_tray: true },
});

type DefaultKey = keyof Snapshot & string;

/** One key of the reply when it has the kind its default has, else the default. */
function part<K extends DefaultKey>(reply: Record<string, unknown>, key: K): Snapshot[K] {
  const value = reply[key];
  const fallback = defaultSnapshot[key];
  return sameKind(value, fallback) ? value : fallback;
}

const noEvents: Snapshot['events'] = [];
const noPlugins: Plugin[] = [];
const isIntegrations = (value: unknown): value is Integrations =>
  isRecord(value) &&
  ['velmora', 'ai', 'account'].every((key) => key in value) &&
  Object.values(value).every((state) => typeof state === 'string');

/**
 * The "snapshot" reply as the screens read it. Each key must have the JSON kind of its default
 * (an object, a list of objects, a number...); a key that is missing or of another kind falls
 * back to its default, so one malformed part cannot break every screen. Keys the page does not
 * know are kept as they came; the optional lists are dropped when malformed.
 */
export function decodeSnapshot(reply: unknown): Snapshot {
  if (!isRecord(reply)) return defaultSnapshot;
  const { chat_messages, plugins, integrations, ...rest } = reply;
  return {
    ...rest,
    bot: part(reply, 'bot'),
    voice: part(reply, 'voice'),
    obs: part(reply, 'obs'),
    obs_config: part(reply, 'obs_config'),
    twitch: part(reply, 'twitch'),
    twitch_config: part(reply, 'twitch_config'),
    youtube: part(reply, 'youtube'),
    youtube_config: part(reply, 'youtube_config'),
    tiktok: part(reply, 'tiktok'),
    overlays: part(reply, 'overlays'),
    alerts: part(reply, 'alerts'),
    rules: part(reply, 'rules'),
    events: part(reply, 'events'),
    executions: part(reply, 'executions'),
    assets: part(reply, 'assets'),
    interactions: part(reply, 'interactions'),
    leaderboard: part(reply, 'leaderboard'),
    permissions: part(reply, 'permissions'),
    active_jobs: part(reply, 'active_jobs'),
    overlay_port: part(reply, 'overlay_port'),
    overlay_clients: part(reply, 'overlay_clients'),
    preferences: part(reply, 'preferences'),
    ...(sameKind(chat_messages, noEvents) ? { chat_messages } : {}),
    ...(sameKind(plugins, noPlugins) ? { plugins } : {}),
    ...(isIntegrations(integrations) ? { integrations } : {}),
  };
}

export const SNAPSHOT_KEY = ['snapshot'] as const;

/*
 * Refetches are single-flight with one trailing refetch: while a "snapshot" op is under way, any
 * number of invalidations only mark the data dirty, and one more fetch starts when it ends. The
 * newest reply still wins (replies arrive in order), but a burst of bus messages builds one or
 * two snapshots on the native side instead of one per message.
 */
interface RefreshState {
  /** "snapshot" ops under way (more than one only if someone invalidated the query directly). */
  inFlight: number;
  dirty: boolean;
}
const refreshStates = new WeakMap<QueryClient, RefreshState>();

function refreshStateOf(client: QueryClient): RefreshState {
  let state = refreshStates.get(client);
  if (!state) {
    state = { inFlight: 0, dirty: false };
    refreshStates.set(client, state);
  }
  return state;
}

/** Asks for a fresh snapshot (after a successful op or a native event). Use this, not invalidateQueries. */
export function refreshSnapshot(client: QueryClient): void {
  const state = refreshStateOf(client);
  if (state.inFlight > 0) {
    state.dirty = true;
    return;
  }
  void client.invalidateQueries({ queryKey: SNAPSHOT_KEY });
}

export function snapshotQueryOptions(client: QueryClient) {
  return {
    queryKey: SNAPSHOT_KEY,
    queryFn: async (): Promise<Snapshot> => {
      const state = refreshStateOf(client);
      state.inFlight += 1;
      state.dirty = false;
      try {
        return decodeSnapshot(await callOp('snapshot'));
      } finally {
        state.inFlight -= 1;
        if (state.inFlight === 0 && state.dirty) {
          state.dirty = false;
          // After this reply has been stored, fetch once more for what changed meanwhile.
          setTimeout(() => void client.invalidateQueries({ queryKey: SNAPSHOT_KEY }), 0);
        }
      }
    },
    enabled: isDesktop(),
    staleTime: Infinity,
    retry: false,
    // The first request may have failed before the shell mounted (`prefetchSnapshot`): mounting
    // shows that error instead of asking again.
    retryOnMount: false,
  } as const;
}

/** How long the first render waits for the first snapshot before it shows the page loading. */
export const FIRST_SNAPSHOT_WAIT_MS = 100;

/**
 * Sends the first "snapshot" op before anything renders (inside the desktop application); the
 * shell then mounts on the request under way. The promise settles once the op has been answered
 * or has failed, or after `waitMs`, whichever comes first: the first render waits for it, so that
 * it draws the stored state (a round trip of a few milliseconds) instead of drawing the defaults
 * and then everything again.
 */
export function prefetchSnapshot(client: QueryClient, waitMs = FIRST_SNAPSHOT_WAIT_MS): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  const fetched = client.prefetchQuery(snapshotQueryOptions(client));
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    void fetched.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

export interface SnapshotResult {
  data: Snapshot;
  error: unknown;
  isLoading: boolean;
}

/** The state snapshot every screen renders from. */
export function useSnapshotQuery(): SnapshotResult {
  const client = useQueryClient();
  const query = useQuery(snapshotQueryOptions(client));
  return { data: query.data ?? defaultSnapshot, error: query.error, isLoading: query.isLoading };
}

export { useSnapshotQuery as snapshotQuery };

/** The cached snapshot, if one has arrived. */
export function cachedSnapshot(client: QueryClient): Snapshot | undefined {
  return client.getQueryData<Snapshot>(SNAPSHOT_KEY);
}
