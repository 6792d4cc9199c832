import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { callOp } from './commands';
import { isDesktop } from './nativeBridge';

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

export interface Preferences {
  accent: string;
  notifications: boolean;
  close_to_tray: boolean;
}

export interface OverlayElement {
  id?: string;
  kind: string;
  x: number;
  y: number;
  width: number;
  height: number;
  color?: string;
  background?: string;
  font_size?: number;
  text?: string;
  value?: number;
  goal?: number;
  duration_secs?: number;
  asset_id?: string | null;
  [key: string]: unknown;
}

export interface Overlay {
  id: string;
  name: string;
  width: number;
  height: number;
  elements: OverlayElement[];
  [key: string]: unknown;
}

export interface StreamEvent {
  id?: string;
  source?: string;
  kind: string;
  user: string;
  message?: string | null;
  value?: number | null;
  at: number;
  simulated?: boolean;
  historical?: boolean;
  [key: string]: unknown;
}

export interface Asset {
  id: string;
  mime: string;
  name: string;
  size: number;
  [key: string]: unknown;
}

export interface Snapshot {
  bot: { enabled: boolean; commands: unknown[]; [key: string]: unknown };
  voice: Record<string, unknown>;
  obs: ObsStatus;
  obs_config: { host: string; port: number; [key: string]: unknown };
  twitch: ConnectionStatus;
  youtube: ConnectionStatus;
  tiktok: ConnectionStatus;
  overlays: Overlay[];
  alerts: Array<Record<string, unknown>>;
  rules: Array<{ enabled?: boolean; [key: string]: unknown }>;
  events: StreamEvent[];
  executions: unknown[];
  assets: Asset[];
  interactions: unknown[];
  leaderboard: unknown[];
  permissions: Record<string, boolean>;
  active_jobs: number;
  overlay_port: number;
  overlay_clients: number;
  preferences: Preferences;
  chat_messages?: StreamEvent[];
  [key: string]: unknown;
}

/** What the page shows before the first reply and outside the desktop application. */
export const defaultSnapshot: Snapshot = Object.freeze({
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
  youtube: { state: 'disconnected', error: null },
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
}) as Snapshot;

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
        return await callOp<Snapshot>('snapshot');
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
  } as const;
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
