import { describe, expect, it } from 'vitest';
import { ChatReader } from './chatReader';
import { cutUtf16 } from './textCuts';
import { defaultSnapshot } from '../../bridge/snapshot';
import type { StreamEvent, VoiceConfig } from '../../bridge';

const NOW = 1_700_000_000_000;
const on: VoiceConfig = { ...defaultSnapshot.voice, enabled: true, cooldown_secs: 0 };

let serial = 0;
function ev(fields: Partial<StreamEvent>): StreamEvent {
  serial += 1;
  return { id: `e${serial}`, source: 'twitch', kind: 'chat', user: 'Ana', message: 'hola', value: 1, at: NOW, simulated: false, historical: false, ...fields };
}

describe('chat reader: one event at a time', () => {
  const cases: Array<{ name: string; event: Partial<StreamEvent>; config?: Partial<VoiceConfig>; say: string | null }> = [
    { name: 'a chat message with its user and prefix', event: {}, say: 'Ana dice: hola' },
    { name: 'reader off', event: {}, config: { enabled: false }, say: null },
    { name: 'simulated', event: { simulated: true }, say: null },
    { name: 'historical', event: { historical: true }, say: null },
    { name: 'exactly 30 s old', event: { at: NOW - 30_000 }, say: 'Ana dice: hola' },
    { name: 'older than 30 s', event: { at: NOW - 30_001 }, say: null },
    { name: '5 s ahead', event: { at: NOW + 5_000 }, say: 'Ana dice: hola' },
    { name: 'more than 5 s ahead', event: { at: NOW + 5_001 }, say: null },
    { name: 'blocked user, trimmed and lower-cased entry', event: { user: 'ANA' }, config: { blocked_users: ['  ana '] }, say: null },
    { name: 'the user name is not trimmed', event: { user: ' ana' }, config: { blocked_users: ['ana'] }, say: ' ana dice: hola' },
    { name: 'blocked word in the message', event: { message: 'qué PALABROTA' }, config: { blocked_words: ['palabrota'] }, say: null },
    { name: 'a command not spoken is ignored', event: { message: '!hola' }, say: null },
    { name: 'commands read when not ignored', event: { message: '!hola' }, config: { ignore_commands: false }, say: 'Ana dice: !hola' },
    {
      name: 'a spoken command wins even with only_mention',
      event: { message: '  !HOLA que tal' },
      config: { only_mention: true, commands: [{ trigger: '!Hola', response: 'Hola {user}, {user}', cooldown_secs: 5 }] },
      say: 'Hola Ana, Ana',
    },
    { name: 'only mentions: not mentioned', event: { message: 'hola a todos' }, config: { only_mention: true, bot_name: 'Vorna' }, say: null },
    { name: 'only mentions: mentioned in any case', event: { message: 'hola VORNA' }, config: { only_mention: true, bot_name: ' vorna ' }, say: 'Ana dice: hola VORNA' },
    { name: 'a web address becomes "enlace"', event: { message: 'mira HTTPS://x.y/z?a=1 ya' }, say: 'Ana dice: mira enlace ya' },
    { name: 'a bare scheme stays as written', event: { message: 'mira http:// ya' }, say: 'Ana dice: mira http:// ya' },
    { name: 'control characters become blanks', event: { message: 'a\u0001b\tc' }, say: 'Ana dice: a b c' },
    { name: 'emoji stripped', event: { message: 'hola 👍🏽 ❤️ 👨‍👩‍👧' }, config: { strip_emojis: true }, say: 'Ana dice: hola' },
    { name: 'only emoji with stripping on', event: { message: '🎉🎉 ❤️' }, config: { strip_emojis: true }, say: null },
    { name: 'max_chars counts code points', event: { message: `${'😀'.repeat(25)}xyz` }, config: { max_chars: 20 }, say: `Ana dice: ${'😀'.repeat(20)}` },
    { name: 'no user read', event: {}, config: { read_users: false }, say: 'hola' },
    { name: 'an empty prefix leaves two blanks', event: {}, config: { prefix: '' }, say: 'Ana  hola' },
    { name: 'user cut to 60 units without splitting a pair', event: { user: `${'a'.repeat(59)}😀b` }, say: `${'a'.repeat(59)} dice: hola` },
    { name: 'a blank message', event: { message: '   ' }, say: null },
    { name: 'follow switched off', event: { kind: 'follow' }, say: null },
    { name: 'follow from any source', event: { kind: 'follow', source: 'youtube' }, config: { read_followers: true }, say: 'Ana empezó a seguirte' },
    { name: 'a blocked word in the user silences a follow', event: { kind: 'follow', user: 'SpamBot' }, config: { read_followers: true, blocked_words: ['spam'] }, say: null },
    { name: 'share on TikTok', event: { kind: 'share', source: 'tiktok' }, config: { read_shares: true }, say: 'Ana compartió el directo' },
    { name: 'share elsewhere', event: { kind: 'share', source: 'twitch' }, config: { read_shares: true }, say: null },
    {
      name: 'a big gift',
      event: { kind: 'gift', source: 'tiktok', message: 'Rosa', value: 150 },
      config: { read_gifts: true, big_gift_alert: true },
      say: '¡Grande! Ana envió Rosa por 150 diamantes',
    },
    {
      name: 'the big-gift threshold is inclusive',
      event: { kind: 'gift', source: 'tiktok', message: 'Rosa', value: 100 },
      config: { read_gifts: true, big_gift_alert: true },
      say: '¡Grande! Ana envió Rosa por 100 diamantes',
    },
    { name: 'a gift below the minimum', event: { kind: 'gift', source: 'tiktok', value: 0 }, config: { read_gifts: true }, say: null },
    { name: 'a gift from another source', event: { kind: 'gift', source: 'youtube', value: 5 }, config: { read_gifts: true }, say: null },
    { name: 'another kind', event: { kind: 'cheer' }, say: null },
  ];
  it.each(cases)('$name', (c) => {
    const reader = new ChatReader();
    expect(reader.accept(ev(c.event), { ...on, ...c.config }, NOW)).toBe(c.say);
  });
});

describe('chat reader: what it remembers', () => {
  it('considers an id once and forgets the oldest after 500 newer ones', () => {
    const reader = new ChatReader();
    const first = ev({});
    expect(reader.accept(first, on, NOW)).not.toBeNull();
    expect(reader.accept(first, on, NOW)).toBeNull();
    for (let i = 0; i < 499; i += 1) reader.accept(ev({}), on, NOW);
    expect(reader.accept(first, on, NOW)).toBeNull();
    reader.accept(ev({}), on, NOW);
    expect(reader.accept(first, on, NOW)).not.toBeNull();
  });

  it('remembers events dropped after the window checks only', () => {
    const reader = new ChatReader();
    const early = ev({});
    expect(reader.accept(early, { ...on, enabled: false }, NOW)).toBeNull();
    expect(reader.accept(early, on, NOW)).not.toBeNull();
    const blocked = ev({});
    expect(reader.accept(blocked, { ...on, blocked_users: ['ana'] }, NOW)).toBeNull();
    expect(reader.accept(blocked, on, NOW)).toBeNull();
  });

  it('keeps the cooldown between spoken sentences and drops what comes too early', () => {
    const reader = new ChatReader();
    const config = { ...on, cooldown_secs: 2 };
    expect(reader.accept(ev({}), config, NOW)).not.toBeNull();
    const early = ev({ at: NOW + 1_900 });
    expect(reader.accept(early, config, NOW + 1_900)).toBeNull();
    expect(reader.accept(early, config, NOW + 2_500)).toBeNull();
    expect(reader.accept(ev({ at: NOW + 2_000 }), config, NOW + 2_000)).not.toBeNull();
  });

  it('fires a spoken command once within its cooldown without renewing its time', () => {
    const reader = new ChatReader();
    const config = { ...on, commands: [{ trigger: '!hola', response: 'Hola {user}', cooldown_secs: 5 }] };
    expect(reader.accept(ev({ message: '!hola' }), config, NOW)).toBe('Hola Ana');
    expect(reader.accept(ev({ message: '!hola', at: NOW + 4_000 }), config, NOW + 4_000)).toBeNull();
    expect(reader.accept(ev({ message: '!hola', at: NOW + 5_000 }), config, NOW + 5_000)).toBe('Hola Ana');
  });

  it('stores a command time even when a blocked word then silences its response', () => {
    const reader = new ChatReader();
    const config = { ...on, blocked_words: ['prohibido'], commands: [{ trigger: '!x', response: 'prohibido', cooldown_secs: 60 }] };
    expect(reader.accept(ev({ message: '!x' }), config, NOW)).toBeNull();
    const clean = { ...config, commands: [{ trigger: '!x', response: 'vale', cooldown_secs: 60 }] };
    expect(reader.accept(ev({ message: '!x', at: NOW + 1_000 }), clean, NOW + 1_000)).toBeNull();
  });

  it('cuts a command response to 500 units without splitting a pair', () => {
    const reader = new ChatReader();
    const response = `${'a'.repeat(499)}😀`;
    const config = { ...on, commands: [{ trigger: '!x', response, cooldown_secs: 5 }] };
    expect(reader.accept(ev({ message: '!x' }), config, NOW)).toBe('a'.repeat(499));
    expect(cutUtf16('😀😀', 3)).toBe('😀');
    expect(cutUtf16('abc', 3)).toBe('abc');
  });
});
