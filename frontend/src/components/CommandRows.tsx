// The rows of a command list (trigger, response, cooldown) with the button that adds one, shared
// by the bot's and the voice reader's editors; each list names its controls its own way.
import { useEffect, useRef, type ReactNode } from 'react';
import { Trash2 } from 'lucide-react';
import type { BotCommand } from '../bridge';
import { MAX_COMMANDS, withRow, withoutRow } from './commandList';
import { numberOf } from './fields';
import { Button, Field, TextInput } from './layout';
import './CommandRows.css';

export interface CommandRowLabels {
  trigger: string;
  response: string;
  cooldown: (command: BotCommand) => string;
  remove: string;
  /** The remove control as an icon beside the trigger, else a button under the row. */
  iconRemove: boolean;
}

export function CommandRows({
  commands,
  labels,
  onChange,
  addLabel,
  newCommand,
}: {
  commands: readonly BotCommand[];
  labels: CommandRowLabels;
  onChange: (commands: BotCommand[]) => void;
  /** The add button's content. */
  addLabel: ReactNode;
  newCommand: (commands: readonly BotCommand[]) => BotCommand;
}) {
  const list = useRef<HTMLOListElement>(null);
  const added = useRef(false);
  // A row added by the button comes into view with its trigger focused, below the fold or not.
  useEffect(() => {
    if (!added.current) return;
    added.current = false;
    const row = list.current?.lastElementChild;
    row?.scrollIntoView?.({ block: 'nearest' });
    row?.querySelector('input')?.focus({ preventScroll: true });
  }, [commands.length]);
  const add = () => {
    added.current = true;
    onChange([...commands, newCommand(commands)]);
  };
  return (
    <>
      <ol className="command-rows" ref={list}>
        {commands.map((command, index) => {
          const n = index + 1;
          const remove = (
            <Button
              variant={labels.iconRemove ? 'ghost' : 'secondary'}
              size={labels.iconRemove ? 'icon' : 'sm'}
              aria-label={`${labels.remove} ${n}`}
              onClick={() => onChange(withoutRow(commands, index))}
            >
              {labels.iconRemove ? <Trash2 size={14} aria-hidden="true" /> : `${labels.remove} ${n}`}
            </Button>
          );
          return (
            <li key={index} className="command-row">
              <div className="row gap">
                <TextInput
                  aria-label={`${labels.trigger} ${n}`}
                  placeholder="!hola"
                  maxLength={32}
                  spellCheck={false}
                  value={command.trigger}
                  onChange={(event) => onChange(withRow(commands, index, { trigger: event.currentTarget.value }))}
                />
                {labels.iconRemove ? remove : null}
              </div>
              <TextInput
                aria-label={`${labels.response} ${n}`}
                placeholder="Hola, {user}"
                maxLength={400}
                value={command.response}
                onChange={(event) => onChange(withRow(commands, index, { response: event.currentTarget.value }))}
              />
              <Field label={`${labels.cooldown(command)} ${n}`}>
                <TextInput
                  type="number"
                  min={5}
                  max={3600}
                  value={String(command.cooldown_secs)}
                  onChange={(event) => onChange(withRow(commands, index, { cooldown_secs: numberOf(event.currentTarget.value) }))}
                />
              </Field>
              {labels.iconRemove ? null : remove}
            </li>
          );
        })}
      </ol>
      <Button variant="secondary" size="sm" disabled={commands.length >= MAX_COMMANDS} onClick={add}>
        {addLabel}
      </Button>
    </>
  );
}
