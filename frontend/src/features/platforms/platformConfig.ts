// The publisher's public configuration ("account.config"): the platform clients it provides, and
// the client id a sign-in uses.
import { useQuery } from '@tanstack/react-query';
import { callOp, isDesktop, isRecord } from '../../bridge';

/** The client ids the publisher configured, and the secret of its Google Desktop client; an empty text where it configured none. */
export interface PlatformClientIds {
  twitch: string;
  youtube: string;
  /**
   * Google asks a Desktop client for its secret at the code exchange and every refresh, and treats
   * it as no secret (it ships inside every installed copy). Held in the page's memory only, sent
   * with a sign-in that uses `youtube`; the native side keeps it in the system's secret store.
   */
  youtubeSecret: string;
}

export const PLATFORM_CONFIG_KEY = ['platform-config'] as const;

/** Reads the ids of a reply; a reply without a platforms object, or ids that are not texts, give none. */
export function platformClientIds(reply: unknown): PlatformClientIds {
  const platforms = isRecord(reply) && isRecord(reply.platforms) ? reply.platforms : {};
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    twitch: text(platforms.twitch_client_id),
    youtube: text(platforms.youtube_client_id),
    youtubeSecret: text(platforms.youtube_client_secret),
  };
}

/**
 * The credential of a Google sign-in: the typed one, else the publisher's when the sign-in uses
 * the publisher's client, else none (null: the native side keeps the one stored before).
 */
export function googleSignInSecret(typed: string, clientId: string, config: PlatformClientIds): string | null {
  if (typed !== '') return typed;
  if (clientId !== '' && clientId === config.youtube && config.youtubeSecret !== '') return config.youtubeSecret;
  return null;
}

/** The first id that is not empty: the typed one, then the one stored by the last sign-in (Twitch), then the publisher's. */
export const effectiveClientId = (...ids: string[]) => ids.find((id) => id !== '') ?? '';

export interface PlatformConfig {
  ids: PlatformClientIds;
  /** The publisher's configuration has been answered, or its fetch failed. */
  settled: boolean;
}

/** The publisher's configuration, read once per page inside the desktop application. */
export function usePlatformConfig(): PlatformConfig {
  const query = useQuery({
    queryKey: PLATFORM_CONFIG_KEY,
    queryFn: () => callOp('account.config'),
    enabled: isDesktop(),
    staleTime: Infinity,
    retry: false,
  });
  return { ids: platformClientIds(query.data), settled: query.isSuccess || query.isError };
}
