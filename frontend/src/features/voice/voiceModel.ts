// The voice reader's settings as the chat screen reads and edits them: the saved settings with
// every key, presets, the engine, voice and language rules, the spoken command rows, the save
// input and the import of Bot_Voice's file.
import { defaultSnapshot, isRecord, type BotCommand, type VoiceCatalog, type VoiceConfig } from '../../bridge';
import { MAX_COMMANDS, isBotCommandList, type Template } from '../../components';
import { LOCAL_ENGINE_NAME } from './localEngine';

export type CatalogVoice = VoiceCatalog['voices'][number];

const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every((entry) => typeof entry === 'string');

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

/** The languages of the online engine, in the order its select lists them. */
export const onlineVoiceLanguages: readonly string[] = ['es-ES', 'es-MX', 'en-US', 'en-GB', 'pt-BR', 'fr-FR', 'de-DE', 'it-IT', 'ja-JP'];

export type ReaderTab = 'voice' | 'filters' | 'events' | 'commands' | 'templates' | 'queue';

export const readerSettingsTabs: ReadonlyArray<{ id: ReaderTab; label: string }> = [
  { id: 'voice', label: 'Voz' },
  { id: 'filters', label: 'Filtros' },
  { id: 'events', label: 'Eventos' },
  { id: 'commands', label: 'Comandos' },
  { id: 'templates', label: 'Plantillas' },
  { id: 'queue', label: 'Cola' },
];

export const engineLabels: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'windows', label: `${LOCAL_ENGINE_NAME} · voces instaladas · sin Internet` },
  { value: 'bot_voice', label: 'Bot Voice · Google Translate · online' },
];

/** The built-in reader presets: each sets some keys of the draft, the reading always off. */
export const voicePresets: ReadonlyArray<Template<Partial<VoiceConfig>>> = [
  {
    id: 'calm',
    name: 'Lectura tranquila',
    description: 'Mensajes breves, sin emojis y con pausas entre lecturas.',
    create: () => ({
      enabled: false, rate: 0.95, volume: 0.75, max_chars: 160, cooldown_secs: 4, strip_emojis: true,
      read_users: true, read_followers: false, read_gifts: false, read_shares: false,
    }),
  },
  {
    id: 'events',
    name: 'Celebración de comunidad',
    description: 'Incluye seguidores, regalos y compartidos en el lector.',
    create: () => ({
      enabled: false, rate: 1, volume: 0.8, max_chars: 200, cooldown_secs: 3, read_users: true,
      read_followers: true, read_gifts: true, read_shares: true, gift_min_value: 1,
    }),
  },
  {
    id: 'mentions',
    name: 'Solo cuando me mencionan',
    description: 'Lee las menciones a «bot»; puedes cambiar ese nombre.',
    create: () => ({
      enabled: false, only_mention: true, bot_name: 'bot', max_chars: 160, cooldown_secs: 5, ignore_commands: true, read_users: true,
    }),
  },
];

/** The draft with some keys replaced; the keys keep their order. */
export const withKeys = (draft: VoiceConfig, keys: Partial<VoiceConfig>): VoiceConfig => ({ ...draft, ...keys });

/** The online engine's language for a draft's: kept when it has it, else es-ES. */
export const onlineLang = (lang: string) => (onlineVoiceLanguages.includes(lang) ? lang : 'es-ES');

const primarySubtag = (tag: string) => tag.split('-')[0].toLowerCase();

/** Whether a voice speaks a language: the same tag, or the same primary subtag ("es" for es-ES). */
const speaksLanguage = (voice: CatalogVoice, lang: string) => primarySubtag(voice.lang) === primarySubtag(lang);

/** The voice the local engine speaks a language with: one of that exact tag, else of its primary subtag. */
const voiceForLanguage = (voices: readonly CatalogVoice[], lang: string): CatalogVoice | undefined =>
  voices.find((v) => v.lang.toLowerCase() === lang.toLowerCase()) ?? voices.find((v) => speaksLanguage(v, lang));

/** Choosing an engine: the installed voice of the draft's language (or the first) for windows. */
export function chooseEngine(draft: VoiceConfig, engine: string, voices: readonly CatalogVoice[]): VoiceConfig {
  if (engine === 'windows') {
    const voice = voiceForLanguage(voices, draft.lang) ?? voices[0];
    return withKeys(draft, { engine, voice_id: voice?.id ?? '', lang: voice?.lang ?? draft.lang });
  }
  return withKeys(draft, { engine, voice_id: '', lang: onlineLang(draft.lang) });
}

/** Choosing an installed voice sets its language too; the automatic choice (empty id) keeps it. */
export function chooseVoice(draft: VoiceConfig, id: string, voices: readonly CatalogVoice[]): VoiceConfig {
  const voice = voices.find((v) => v.id === id);
  if (id === '' || !voice) return withKeys(draft, { voice_id: '' });
  return withKeys(draft, { voice_id: voice.id, lang: voice.lang });
}

export const chooseLang = (draft: VoiceConfig, lang: string): VoiceConfig => withKeys(draft, { lang, voice_id: '' });

/** The draft switched to the online engine. */
export const onlineDraft = (draft: VoiceConfig): VoiceConfig => withKeys(draft, { engine: 'bot_voice', voice_id: '', lang: onlineLang(draft.lang) });

/** The distinct languages of the catalogue, in order of first appearance. */
export const catalogLanguages = (voices: readonly CatalogVoice[]): string[] => [...new Set(voices.map((v) => v.lang))];

export interface LanguageOption {
  value: string;
  label: string;
  disabled: boolean;
}

/**
 * The language select: the nine online languages under bot_voice; under windows the draft's own
 * first, then the catalogue's, and with a native catalogue the languages no voice speaks disabled.
 */
export function languageOptions(draft: VoiceConfig, catalog: { voices?: readonly CatalogVoice[]; native?: boolean } | undefined): LanguageOption[] {
  if (draft.engine === 'bot_voice') return onlineVoiceLanguages.map((value) => ({ value, label: value, disabled: false }));
  const voices = catalog?.voices ?? [];
  return [...new Set([draft.lang, ...catalogLanguages(voices)])].map((value) => {
    const missing = catalog?.native === true && !voices.some((voice) => speaksLanguage(voice, value));
    return { value, label: missing ? `${value} · no instalado` : value, disabled: missing };
  });
}

/** A comma list as its control shows it. */
export const joinList = (list: readonly string[]) => list.join(',');
/** A comma list as typed: every piece trimmed, empty pieces kept while typing. */
export const splitList = (text: string) => text.split(',').map((piece) => piece.trim());

/** What "voice.save" sends: the draft without the empty entries of its two lists. */
export const voiceSaveInput = (draft: VoiceConfig): VoiceConfig =>
  withKeys(draft, { blocked_users: draft.blocked_users.filter((e) => e !== ''), blocked_words: draft.blocked_words.filter((e) => e !== '') });

/** The next spoken command: !hola on an empty list, else !voz and the new row's number. */
export const newSpokenCommand = (commands: readonly BotCommand[]): BotCommand => ({
  trigger: commands.length === 0 ? '!hola' : `!voz${commands.length + 1}`,
  response: 'Hola, {user}',
  cooldown_secs: 15,
});

// --- The import of Bot_Voice's config.json ---------------------------------------------------

export const IMPORT_MAX_BYTES = 128 * 1024;

const fail = (message: string): never => {
  throw new Error(message);
};

function readNumber(value: unknown, fallback: number, min: number, max: number): number {
  if (value === undefined) return fallback;
  if (typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max) return value;
  return fail('Número fuera de límites en Bot_Voice');
}

function readText(value: unknown, fallback: string, max: number): string {
  if (value === undefined) return fallback;
  if (typeof value === 'string' && value.length <= max) return value;
  return fail('Texto inválido en Bot_Voice');
}

function readFlag(value: unknown): boolean {
  if (value === undefined) return false;
  if (typeof value === 'boolean') return value;
  return fail('Opción inválida en Bot_Voice');
}

function readList(value: unknown, max: number): string[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > 100) return fail('Lista de filtros inválida');
  return value.map((entry: unknown) => (typeof entry === 'string' && entry.length <= max ? entry.trim() : fail('Lista de filtros inválida'))).filter((e) => e !== '');
}

const TRIGGER_RULE = /^![a-z0-9_]{1,31}$/;

/**
 * Bot_Voice's config.json as a complete reader configuration, or the first failure's message
 * (thrown). The result is a draft: reading off, the online engine, emojis stripped.
 */
export function importBotVoiceConfig(text: string): VoiceConfig {
  if (text.length > IMPORT_MAX_BYTES) fail('El archivo de configuración supera 128 KB');
  const root: unknown = JSON.parse(text);
  if (!isRecord(root)) return fail('Configuración Bot_Voice inválida');
  const { voice, filters, events, commands } = root;
  if (!isRecord(voice) || !isRecord(filters) || !isRecord(events) || !isRecord(commands)) return fail('Configuración Bot_Voice inválida');

  const lang = readText(voice.lang, 'es-ES', 8);
  if (!onlineVoiceLanguages.includes(lang)) fail('Idioma no compatible');

  const list = commands.list;
  if (!Array.isArray(list) || list.length > MAX_COMMANDS) return fail('Máximo 20 comandos hablados');
  const spoken: BotCommand[] = [];
  for (const entry of list) {
    if (!isRecord(entry)) return fail('Configuración Bot_Voice inválida');
    const trigger = readText(entry.trigger, '', 32).toLowerCase();
    const response = readText(entry.response, '', 400);
    if (!TRIGGER_RULE.test(trigger) || response.trim() === '' || spoken.some((c) => c.trigger === trigger)) {
      fail('Comando inválido o repetido');
    }
    spoken.push({ trigger, response, cooldown_secs: 15 });
  }

  const config = withKeys(structuredClone(defaultSnapshot.voice), { enabled: false, engine: 'bot_voice', voice_id: '', lang });
  // The file's members in this order, each read (and refused) in turn.
  config.volume = readNumber(voice.volume, 100, 0, 100) / 100;
  config.rate = readNumber(voice.speed, 1, 0.5, 2);
  config.read_users = readFlag(voice.readUsername);
  config.prefix = readText(voice.prefixText, 'dice', 40);
  config.only_mention = readFlag(voice.onlyMention);
  config.bot_name = readText(voice.botName, 'bot', 32);
  config.max_chars = Math.round(readNumber(filters.maxChars, 150, 20, 500));
  config.cooldown_secs = Math.ceil(readNumber(filters.cooldownMs, 0, 0, 60_000) / 1000);
  config.blocked_words = readList(filters.blockedWords, 80);
  config.blocked_users = readList(filters.blacklistedUsers, 160);
  config.read_followers = readFlag(events.readFollowers);
  config.read_shares = readFlag(events.readShares);
  config.read_gifts = readFlag(events.readGifts);
  config.gift_min_value = Math.round(readNumber(events.giftMinValue, 1, 0, 1_000_000_000));
  config.big_gift_alert = readFlag(events.bigGiftAlert);
  config.big_gift_threshold = Math.round(readNumber(events.bigGiftThreshold, 100, 0, 1_000_000_000));
  config.strip_emojis = true;
  config.commands = spoken;

  if (config.only_mention && config.bot_name.trim() === '') fail('Falta el nombre del bot para las menciones');
  return config;
}
