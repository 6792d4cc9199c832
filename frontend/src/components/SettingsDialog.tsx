// The frame of a feature's settings on the chat screen (the voice reader's and the chat bot's): a
// summary card that opens a wide dialog, where the feature edits its draft and saves it.
import type { HTMLAttributes, ReactNode } from 'react';
import type { OpRunner } from '../bridge';
import { cn } from './cn';
import { Button, Card, SectionHeading } from './layout';
import { ModalDialog } from './ModalDialog';
import './SettingsDialog.css';

/**
 * A feature's summary card: its heading with the on or off badge, a summary line, the badge
 * "Cambios sin guardar" while the draft differs from the saved settings, then the card's own rows.
 */
export function SettingsCard({
  className,
  eyebrow,
  title,
  enabled,
  enabledLabel,
  disabledLabel,
  summary,
  dirty,
  children,
}: {
  className?: string;
  eyebrow: ReactNode;
  title: ReactNode;
  enabled: boolean;
  enabledLabel: string;
  disabledLabel: string;
  summary: ReactNode;
  dirty: boolean;
  children?: ReactNode;
}) {
  return (
    <Card className={cn('settings-card', className)}>
      <SectionHeading
        eyebrow={eyebrow}
        title={title}
        action={<span className={cn('badge', enabled && 'badge-violet')}>{enabled ? enabledLabel : disabledLabel}</span>}
      />
      {summary}
      {dirty ? <span className="badge dirty-badge">Cambios sin guardar</span> : null}
      {children}
    </Card>
  );
}

/** What a feature's settings dialog gets from the screen that holds its draft. */
export interface SettingsDraftProps<T> {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  draft: T;
  setDraft: (draft: T) => void;
  /** The screen's runner, whose pending flag holds the save button. */
  runner: OpRunner;
}

/**
 * The wide settings dialog. Its footer goes back to the chat, then the feature's own buttons, then
 * the save button, which is held while an op runs; a save that succeeds closes the dialog, and
 * closing keeps the draft. `tabs` stands above the panel that holds the fields.
 */
export function SettingsDialog({
  open,
  onOpenChange,
  title,
  description,
  saveLabel,
  saving,
  onSave,
  actions,
  tabs,
  panel,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: string;
  saveLabel: string;
  saving: boolean;
  /** Saves the draft; true when it was saved. */
  onSave: () => Promise<boolean>;
  actions?: ReactNode;
  tabs?: ReactNode;
  /** The panel's own attributes (a tab panel names its tab). */
  panel?: HTMLAttributes<HTMLDivElement>;
  children: ReactNode;
}) {
  const save = async () => {
    if (await onSave()) onOpenChange(false);
  };
  return (
    <ModalDialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      description={description}
      size="wide"
      footer={
        <>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Volver al chat
          </Button>
          {actions}
          <Button disabled={saving} onClick={() => void save()}>
            {saveLabel}
          </Button>
        </>
      }
    >
      {tabs}
      <div {...panel} className={cn('settings-panel', panel?.className)}>
        {children}
      </div>
    </ModalDialog>
  );
}
