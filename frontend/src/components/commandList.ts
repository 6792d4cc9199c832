// A list of chat commands (trigger, response, cooldown), as the bot's and the voice reader's
// settings hold them: the check of a stored list and the row changes of their editors.
import { isRecord, type BotCommand } from '../bridge';

/** The most commands one list holds. */
export const MAX_COMMANDS = 20;

const isBotCommand = (value: unknown): value is BotCommand =>
  isRecord(value) && typeof value.trigger === 'string' && typeof value.response === 'string' && typeof value.cooldown_secs === 'number';

/** A stored command list: an array whose every entry has the three members of their kinds. */
export const isBotCommandList = (value: unknown): value is BotCommand[] => Array.isArray(value) && value.every(isBotCommand);

/** One row of a command list with one field replaced. */
export const withRow = (commands: readonly BotCommand[], index: number, change: Partial<BotCommand>): BotCommand[] =>
  commands.map((command, i) => (i === index ? { ...command, ...change } : command));

export const withoutRow = (commands: readonly BotCommand[], index: number): BotCommand[] => commands.filter((_, i) => i !== index);
