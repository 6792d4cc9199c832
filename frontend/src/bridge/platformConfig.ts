// The publisher's public configuration ("account.config"): the platform client ids it provides.
import { isRecord } from './guards';

/** The client ids the publisher configured; an empty text where it configured none. */
export interface PlatformClientIds {
  twitch: string;
  youtube: string;
}

export const PLATFORM_CONFIG_KEY = ['platform-config'] as const;

/** Reads the ids of a reply; a reply without a platforms object, or ids that are not texts, give none. */
export function platformClientIds(reply: unknown): PlatformClientIds {
  const platforms = isRecord(reply) && isRecord(reply.platforms) ? reply.platforms : {};
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return { twitch: text(platforms.twitch_client_id), youtube: text(platforms.youtube_client_id) };
}
