import type { StreamEvent, VoiceConfig } from '../../bridge';
import { cutUtf16 } from './textCuts';

/** The settings the reader reads; the player hands it the whole VoiceConfig. */
export type ReaderConfig = Pick<
  VoiceConfig,
  | 'enabled'
  | 'blocked_users'
  | 'cooldown_secs'
  | 'blocked_words'
  | 'commands'
  | 'ignore_commands'
  | 'only_mention'
  | 'bot_name'
  | 'strip_emojis'
  | 'max_chars'
  | 'read_users'
  | 'prefix'
  | 'read_followers'
  | 'read_shares'
  | 'read_gifts'
  | 'gift_min_value'
  | 'big_gift_alert'
  | 'big_gift_threshold'
>;

const SEEN_LIMIT = 500;
const MAX_AGE_MS = 30_000;
const MAX_AHEAD_MS = 5_000;
const COMMAND_RESPONSE_UNITS = 500;
const USER_UNITS = 60;

const WEB_ADDRESS = /https?:\/\/\S+/giu;
const CONTROL = /\p{Cc}/gu;
const EMOJI = /[\p{Emoji_Presentation}\p{Extended_Pictographic}\u200D\uFE0F]/gu;

function containsBlockedWord(text: string, words: readonly string[]): boolean {
  const lowered = text.toLocaleLowerCase();
  return words.some((word) => lowered.includes(word.toLocaleLowerCase()));
}

/** An integer as plain decimal digits, however large. */
function decimal(value: number): string {
  return Number.isSafeInteger(value) ? String(value) : BigInt(Math.trunc(value)).toString();
}

/**
 * Decides, for each event that reaches the page, whether it is spoken and with which sentence. It
 * remembers the ids it considered (the last 500), when it last spoke and when each spoken command
 * last fired; the player's stop and re-configuration do not reset it.
 */
export class ChatReader {
  private readonly seen = new Set<string>();
  private last = 0;
  private readonly commandTimes = new Map<string, number>();

  /** The sentence to speak for `event`, or null. Called once per event, in arrival order. */
  accept(event: StreamEvent, config: ReaderConfig, now: number = Date.now()): string | null {
    if (config.enabled !== true) return null;
    if (event.simulated === true || event.historical === true) return null;
    // An event without a usable time is outside the window.
    if (typeof event.at !== 'number' || !Number.isFinite(event.at)) return null;
    if (now - event.at > MAX_AGE_MS || event.at > now + MAX_AHEAD_MS) return null;
    const id = String(event.id ?? '');
    if (this.seen.has(id)) return null;
    this.seen.add(id);
    if (this.seen.size > SEEN_LIMIT) this.seen.delete(this.seen.values().next().value as string);

    const user = String(event.user ?? '');
    const message = typeof event.message === 'string' ? event.message : '';
    const userLower = user.toLowerCase();
    if (config.blocked_users.some((blocked) => blocked.trim().toLowerCase() === userLower)) return null;
    if (now - this.last < config.cooldown_secs * 1000) return null;
    if (containsBlockedWord(message, config.blocked_words)) return null;

    const sentence = this.sentenceFor(event, user, message, config, now);
    if (sentence === null) return null;
    if (containsBlockedWord(sentence, config.blocked_words)) return null;
    this.last = now;
    return sentence;
  }

  private sentenceFor(
    event: StreamEvent,
    user: string,
    message: string,
    config: ReaderConfig,
    now: number,
  ): string | null {
    const value = typeof event.value === 'number' ? event.value : 0;
    switch (event.kind) {
      case 'chat':
        return this.chatSentence(user, message, config, now);
      case 'follow':
        return config.read_followers ? `${user} empezó a seguirte` : null;
      case 'share':
        return config.read_shares && event.source === 'tiktok' ? `${user} compartió el directo` : null;
      case 'gift': {
        if (!config.read_gifts || event.source !== 'tiktok' || !(value >= config.gift_min_value)) return null;
        const big = config.big_gift_alert && value >= config.big_gift_threshold ? '¡Grande! ' : '';
        return `${big}${user} envió ${message} por ${decimal(value)} diamantes`;
      }
      default:
        return null;
    }
  }

  private chatSentence(user: string, message: string, config: ReaderConfig, now: number): string | null {
    const trimmed = message.trim();
    const firstWord = (trimmed.split(/\s+/u)[0] ?? '').toLowerCase();
    const command = config.commands.find((c) => c.trigger.toLowerCase() === firstWord);
    if (command) {
      const fired = this.commandTimes.get(firstWord);
      if (fired !== undefined && now - fired < command.cooldown_secs * 1000) return null;
      this.commandTimes.set(firstWord, now);
      return cutUtf16(command.response.split('{user}').join(user), COMMAND_RESPONSE_UNITS);
    }
    if (config.ignore_commands && trimmed.startsWith('!')) return null;
    if (
      config.only_mention &&
      !trimmed.toLocaleLowerCase().includes(config.bot_name.trim().toLocaleLowerCase())
    ) {
      return null;
    }
    let text = trimmed.replace(WEB_ADDRESS, 'enlace').replace(CONTROL, ' ');
    if (config.strip_emojis) text = text.replace(EMOJI, '');
    text = Array.from(text.trim()).slice(0, Math.max(0, config.max_chars)).join('');
    if (text === '') return null;
    return config.read_users ? `${cutUtf16(user, USER_UNITS)} ${config.prefix} ${text}` : text;
  }
}
