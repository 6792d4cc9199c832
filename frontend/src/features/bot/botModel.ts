// The chat bot's settings as the chat screen reads and edits them: the saved settings, the
// built-in command sets and new rows.
import { isRecord, type BotCommand, type BotConfig } from '../../bridge';
import { isBotCommandList, type Template } from '../../components';

/** The saved chat-bot settings, {enabled, commands}; members of another kind read as their default. */
export function botConfigOf(value: unknown): BotConfig {
  const saved = isRecord(value) ? value : {};
  return {
    enabled: saved.enabled === true,
    commands: isBotCommandList(saved.commands) ? structuredClone(saved.commands) : [],
  };
}

const command = (trigger: string, response: string, cooldown_secs: number): BotCommand => ({ trigger, response, cooldown_secs });

/** The built-in command sets; using one replaces the whole draft, with the bot off. */
export const botCommandSets: ReadonlyArray<Template<BotConfig>> = [
  {
    id: 'welcome',
    name: 'Comunidad acogedora',
    description: 'Comandos !hola, !redes y !reglas para personalizar.',
    create: () => ({
      enabled: false,
      commands: [
        command('!hola', '¡Hola, {user}! Bienvenido a la comunidad.', 15),
        command('!redes', 'Consulta mis redes en la descripción del canal.', 30),
        command('!reglas', 'Respeta a la comunidad y disfruta del directo.', 30),
      ],
    }),
  },
  {
    id: 'games',
    name: 'Directo de juegos',
    description: 'Comandos !juego y !participar listos para editar.',
    create: () => ({
      enabled: false,
      commands: [
        command('!juego', 'El juego de hoy aparece en el título del directo.', 30),
        command('!participar', 'Escribe !join cuando abramos el sorteo.', 20),
      ],
    }),
  },
];

/** The next bot command: !hola on an empty list, else !comando and the new row's number. */
export const newBotCommand = (commands: readonly BotCommand[]): BotCommand =>
  command(commands.length === 0 ? '!hola' : `!comando${commands.length + 1}`, 'Hola, {user} 👋', 15);

/** The label of a row's cooldown field. */
export const cooldownLabel = (trigger: string) => `Cooldown de ${trigger === '' ? 'comando' : trigger} (segundos)`;
