import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { Sparkles, X } from 'lucide-react';
import { sessionStore, useSession } from '../bridge';
import { cn } from '../components';

export const TOAST_MS = 7000;

/**
 * The one toast on screen; each new toast restarts the 7 s count. It lives in its own layer on
 * the body so that it stays visible and clickable while a modal dialog is open.
 */
export function ToastHost() {
  const toast = useSession((state) => state.toast);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => sessionStore.getState().dismiss(), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  if (!toast) return null;
  return createPortal(
    <div className={cn('toast', toast.error && 'toast-error')} role={toast.error ? 'alert' : 'status'}>
      <Sparkles size={16} aria-hidden="true" />
      <span className="toast-message">{toast.message}</span>
      <button type="button" className="toast-close" aria-label="Cerrar notificación" onClick={() => sessionStore.getState().dismiss()}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>,
    document.body,
  );
}
