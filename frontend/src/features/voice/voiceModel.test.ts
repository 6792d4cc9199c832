import { describe, expect, it } from 'vitest';
import { defaultSnapshot, type VoiceConfig } from '../../bridge';
import {
  chooseEngine,
  chooseVoice,
  importBotVoiceConfig,
  languageOptions,
  newSpokenCommand,
  splitList,
  voiceConfigOf,
  voiceSaveInput,
} from './voiceModel';
import { newBotCommand } from '../bot/botModel';

const draft = (changes: Partial<VoiceConfig> = {}): VoiceConfig => ({ ...structuredClone(defaultSnapshot.voice), ...changes });
const voices = [
  { id: 'v-en', name: 'English', lang: 'en-US' },
  { id: 'v-es', name: 'Español', lang: 'es-ES' },
  { id: 'v-en2', name: 'English 2', lang: 'en-US' },
];

const espeak = [
  { id: 'gmw/en-US', name: 'English (America)', lang: 'en-US' },
  { id: 'roa/es', name: 'Spanish (Spain)', lang: 'es' },
  { id: 'roa/es-419', name: 'Spanish (Latin America)', lang: 'es-419' },
];

/** A Bot_Voice config.json with some members replaced (undefined leaves a member out). */
function botVoiceFile(changes: { voice?: object; filters?: object; events?: object; commands?: object } = {}): string {
  return JSON.stringify({
    voice: { lang: 'es-ES', ...changes.voice },
    filters: { ...changes.filters },
    events: { ...changes.events },
    commands: { list: [], ...changes.commands },
  });
}
const importError = (text: string) => {
  try {
    importBotVoiceConfig(text);
  } catch (err) {
    return String(err);
  }
  return 'imported';
};

describe('engine, voice and language', () => {
  it.each([
    ['windows, a voice of the draft language', draft({ engine: 'bot_voice', lang: 'en-US' }), 'windows', voices, { voice_id: 'v-en', lang: 'en-US' }],
    ['windows, no voice of that language: the first voice and its language', draft({ engine: 'bot_voice', lang: 'fr-FR' }), 'windows', voices, { voice_id: 'v-en', lang: 'en-US' }],
    // espeak-ng's voices carry a bare language ("es") or a region of their own.
    ['windows, a voice of the same primary language', draft({ engine: 'bot_voice', lang: 'es-ES' }), 'windows', espeak, { voice_id: 'roa/es', lang: 'es' }],
    ['windows, the exact tag before the primary language', draft({ engine: 'bot_voice', lang: 'es-419' }), 'windows', espeak, { voice_id: 'roa/es-419', lang: 'es-419' }],
    ['windows with an empty catalogue keeps lang', draft({ engine: 'bot_voice', lang: 'ca-ES' }), 'windows', [], { voice_id: '', lang: 'ca-ES' }],
    ['bot_voice with ca-ES takes es-ES', draft({ lang: 'ca-ES', voice_id: 'v-es' }), 'bot_voice', voices, { voice_id: '', lang: 'es-ES' }],
    ['bot_voice keeps pt-BR', draft({ lang: 'pt-BR', voice_id: 'v-x' }), 'bot_voice', voices, { voice_id: '', lang: 'pt-BR' }],
  ])('choosing %s', (_, from, engine, catalog, expected) => {
    const next = chooseEngine(from, engine, catalog);
    expect(next).toMatchObject({ engine, ...expected });
    expect(Object.keys(next)).toEqual(Object.keys(from));
  });

  it('a voice brings its language; the automatic choice keeps the language', () => {
    expect(chooseVoice(draft({ lang: 'es-ES' }), 'v-en2', voices)).toMatchObject({ voice_id: 'v-en2', lang: 'en-US' });
    expect(chooseVoice(draft({ lang: 'es-ES', voice_id: 'v-es' }), '', voices)).toMatchObject({ voice_id: '', lang: 'es-ES' });
  });

  it('lists the draft language first, then the catalogue languages once; a native catalogue disables the ones with no voice', () => {
    const windows = draft({ lang: 'ca-ES' });
    expect(languageOptions(windows, { voices, native: true })).toEqual([
      { value: 'ca-ES', label: 'ca-ES · no instalado', disabled: true },
      { value: 'en-US', label: 'en-US', disabled: false },
      { value: 'es-ES', label: 'es-ES', disabled: false },
    ]);
    // A voice counts for every language of its primary subtag, in any letter case.
    expect(languageOptions(draft({ lang: 'ES-mx' }), { voices: espeak, native: true })).toEqual([
      { value: 'ES-mx', label: 'ES-mx', disabled: false },
      { value: 'en-US', label: 'en-US', disabled: false },
      { value: 'es', label: 'es', disabled: false },
      { value: 'es-419', label: 'es-419', disabled: false },
    ]);
    expect(languageOptions(draft({ lang: 'pt-BR' }), { voices: espeak, native: true })[0]).toEqual({ value: 'pt-BR', label: 'pt-BR · no instalado', disabled: true });
    // A failed fetch: only the draft's language, and nothing disabled.
    expect(languageOptions(windows, undefined)).toEqual([{ value: 'ca-ES', label: 'ca-ES', disabled: false }]);
    expect(languageOptions(draft({ engine: 'bot_voice' }), { voices, native: true }).map((o) => o.value)).toEqual([
      'es-ES', 'es-MX', 'en-US', 'en-GB', 'pt-BR', 'fr-FR', 'de-DE', 'it-IT', 'ja-JP',
    ]);
  });
});

describe('lists and rows', () => {
  it('keeps the empty pieces of a comma list in the draft and sends none', () => {
    const words = splitList('a, ,b,');
    expect(words).toEqual(['a', '', 'b', '']);
    expect(voiceSaveInput(draft({ blocked_words: words, blocked_users: ['x', ''] }))).toMatchObject({ blocked_words: ['a', 'b'], blocked_users: ['x'] });
  });

  it.each([
    [0, '!hola', '!hola'],
    [2, '!voz3', '!comando3'],
    [3, '!voz4', '!comando4'],
  ])('after %i rows the next spoken trigger is %s and the next bot trigger %s', (rows, spoken, bot) => {
    const list = Array.from({ length: rows }, () => ({ trigger: '!x', response: 'y', cooldown_secs: 15 }));
    expect(newSpokenCommand(list)).toEqual({ trigger: spoken, response: 'Hola, {user}', cooldown_secs: 15 });
    expect(newBotCommand(list)).toEqual({ trigger: bot, response: 'Hola, {user} 👋', cooldown_secs: 15 });
  });

  it('reads saved settings with every key, a missing or mistyped member as its default', () => {
    const read = voiceConfigOf({ volume: 0.5, blocked_words: 'a', commands: [{ trigger: '!a', response: 'b', cooldown_secs: 9 }], lang: 7 });
    expect(Object.keys(read)).toEqual(Object.keys(defaultSnapshot.voice));
    expect(read).toMatchObject({ volume: 0.5, blocked_words: [], lang: 'es-ES', commands: [{ trigger: '!a', response: 'b', cooldown_secs: 9 }] });
  });
});

describe('importing Bot_Voice config.json', () => {
  it('maps every member and always leaves a draft with the reading off, the online engine and emojis stripped', () => {
    const config = importBotVoiceConfig(
      botVoiceFile({
        voice: { lang: 'pt-BR', volume: 50, speed: 1.5, readUsername: true, prefixText: 'diz', onlyMention: true, botName: 'robo', unknown: 1 },
        filters: { maxChars: 150.5, cooldownMs: 1500, blockedWords: [' feo ', '', 'malo'], blacklistedUsers: ['Nightbot'] },
        events: { readFollowers: true, readShares: true, readGifts: true, giftMinValue: 2.4, bigGiftAlert: true, bigGiftThreshold: 99.5 },
        commands: { list: [{ trigger: '!Hola', response: ' Hola {user} ', cooldown: 3 }, { trigger: '!dos', response: 'x' }] },
      }),
    );
    expect(config).toEqual({
      enabled: false, volume: 0.5, rate: 1.5, read_users: true, ignore_commands: true, cooldown_secs: 2,
      blocked_users: ['Nightbot'], blocked_words: ['feo', 'malo'], max_chars: 151, strip_emojis: true, only_mention: true,
      bot_name: 'robo', prefix: 'diz', lang: 'pt-BR', engine: 'bot_voice', voice_id: '', read_followers: true, read_shares: true,
      read_gifts: true, gift_min_value: 2, big_gift_alert: true, big_gift_threshold: 100,
      commands: [{ trigger: '!hola', response: ' Hola {user} ', cooldown_secs: 15 }, { trigger: '!dos', response: 'x', cooldown_secs: 15 }],
    });
    // The keys in the order of the settings, as the default has them.
    expect(Object.keys(config)).toEqual(Object.keys(defaultSnapshot.voice));
  });

  it('takes the defaults of absent members: volume 1, rate 1, no user names, prefix "dice", 150 characters, no wait', () => {
    expect(importBotVoiceConfig(botVoiceFile())).toMatchObject({
      volume: 1, rate: 1, read_users: false, prefix: 'dice', bot_name: 'bot', max_chars: 150, cooldown_secs: 0,
      blocked_words: [], blocked_users: [], gift_min_value: 1, big_gift_threshold: 100, commands: [],
    });
  });

  it.each([
    ['a text over 131,072 units', 'x'.repeat(131_073), 'Error: El archivo de configuración supera 128 KB'],
    ['an array root', '[]', 'Error: Configuración Bot_Voice inválida'],
    ['filters as an array', botVoiceFile().replace('"filters":{}', '"filters":[]'), 'Error: Configuración Bot_Voice inválida'],
    ['events null', botVoiceFile().replace('"events":{}', '"events":null'), 'Error: Configuración Bot_Voice inválida'],
    ['a missing commands member', JSON.stringify({ voice: {}, filters: {}, events: {} }), 'Error: Configuración Bot_Voice inválida'],
    ['the language ca-ES', botVoiceFile({ voice: { lang: 'ca-ES' } }), 'Error: Idioma no compatible'],
    ['a language of 9 units', botVoiceFile({ voice: { lang: 'es-ES-xyz' } }), 'Error: Texto inválido en Bot_Voice'],
    ['a missing command list', botVoiceFile({ commands: { list: undefined } }), 'Error: Máximo 20 comandos hablados'],
    ['21 commands', botVoiceFile({ commands: { list: Array.from({ length: 21 }, (_, i) => ({ trigger: `!c${i}`, response: 'r' })) } }), 'Error: Máximo 20 comandos hablados'],
    ['a command that is a text', botVoiceFile({ commands: { list: ['!hola'] } }), 'Error: Configuración Bot_Voice inválida'],
    ['!Hola and !hola', botVoiceFile({ commands: { list: [{ trigger: '!Hola', response: 'a' }, { trigger: '!hola', response: 'b' }] } }), 'Error: Comando inválido o repetido'],
    ['a blank response', botVoiceFile({ commands: { list: [{ trigger: '!a', response: '  ' }] } }), 'Error: Comando inválido o repetido'],
    ['a trigger with a hyphen', botVoiceFile({ commands: { list: [{ trigger: '!a-b', response: 'x' }] } }), 'Error: Comando inválido o repetido'],
    ['a lone exclamation mark', botVoiceFile({ commands: { list: [{ trigger: '!', response: 'x' }] } }), 'Error: Comando inválido o repetido'],
    ['a volume of 101', botVoiceFile({ voice: { volume: 101 } }), 'Error: Número fuera de límites en Bot_Voice'],
    ['a volume as text', botVoiceFile({ voice: { volume: '50' } }), 'Error: Número fuera de límites en Bot_Voice'],
    ['a cooldown of 60,001 ms', botVoiceFile({ filters: { cooldownMs: 60_001 } }), 'Error: Número fuera de límites en Bot_Voice'],
    ['a prefix of 41 units', botVoiceFile({ voice: { prefixText: 'p'.repeat(41) } }), 'Error: Texto inválido en Bot_Voice'],
    ['a flag as text', botVoiceFile({ events: { readGifts: 'true' } }), 'Error: Opción inválida en Bot_Voice'],
    ['a blocked word of 81 units', botVoiceFile({ filters: { blockedWords: ['w'.repeat(81)] } }), 'Error: Lista de filtros inválida'],
    ['101 blocked users', botVoiceFile({ filters: { blacklistedUsers: Array.from({ length: 101 }, () => 'u') } }), 'Error: Lista de filtros inválida'],
    ['a blocked user that is a number', botVoiceFile({ filters: { blacklistedUsers: [7] } }), 'Error: Lista de filtros inválida'],
    ['mentions only with a blank bot name', botVoiceFile({ voice: { onlyMention: true, botName: '  ' } }), 'Error: Falta el nombre del bot para las menciones'],
  ])('refuses %s', (_, text, message) => {
    expect(importError(text)).toBe(message);
  });

  it('refuses a text that is not JSON with the parser’s own message', () => {
    expect(importError('{voice')).toMatch(/^SyntaxError: /);
  });

  it('stops at the first failure in its order: the commands before the members of the table', () => {
    const text = botVoiceFile({ voice: { volume: 500 }, commands: { list: [{ trigger: 'hola', response: 'x' }] } });
    expect(importError(text)).toBe('Error: Comando inválido o repetido');
  });
});
