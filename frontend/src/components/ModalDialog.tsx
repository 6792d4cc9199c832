import { useEffect, useRef, type ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { cn } from './cn';

export interface ModalDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description?: ReactNode;
  children?: ReactNode;
  size?: 'default' | 'wide';
  toolbar?: ReactNode;
  footer?: ReactNode;
}

/**
 * The one modal dialog of the page. Close button, overlay click and Escape only ask the caller
 * (onOpenChange(false)); on close the focus goes back to what had it when the dialog opened.
 */
export function ModalDialog({ open, onOpenChange, title, description, children, size = 'default', toolbar, footer }: ModalDialogProps) {
  const returnFocus = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (open) {
      const active = document.activeElement;
      returnFocus.current = active instanceof HTMLElement && active !== document.body ? active : null;
    }
  }, [open]);

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className={cn('dialog-content', size === 'wide' && 'dialog-wide')}
          onInteractOutside={(event) => {
            // The toast floats above dialogs; using it must not close them.
            const target = event.target;
            if (target instanceof Element && target.closest('.toast')) event.preventDefault();
          }}
          onCloseAutoFocus={(event) => {
            const target = returnFocus.current;
            returnFocus.current = null;
            if (target && target.isConnected) {
              event.preventDefault();
              target.focus();
            }
          }}
        >
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">{title}</Dialog.Title>
            <Dialog.Description className="muted">
              {description ?? 'Configura esta función de vornalith.'}
            </Dialog.Description>
          </div>
          <Dialog.Close className="dialog-close" aria-label="Cerrar">
            <X size={16} aria-hidden="true" />
          </Dialog.Close>
          {toolbar ? <div className="dialog-toolbar">{toolbar}</div> : null}
          <div className="dialog-body" role="region" aria-label={`Contenido de ${title}`} tabIndex={0}>
            {children}
          </div>
          {footer ? <div className="dialog-actions">{footer}</div> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
