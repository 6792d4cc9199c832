import { createStore, useStore } from 'zustand';
import { isAuthRequired } from './errors';

export interface Toast {
  message: string;
  error: boolean;
  /** Bumped for every toast so that a repeated text restarts its timer. */
  serial: number;
}

export interface SessionState {
  sessionLost: boolean;
  loginRequired: boolean;
  page: string;
  toast: Toast | null;
  requestLogin(): void;
  closeLogin(): void;
  setPage(id: string): void;
  notify(message: string, error?: boolean): void;
  /** Takes the toast down; with a serial, only while that toast is the one shown. */
  dismiss(serial?: number): void;
}

let toastSerial = 0;

export const sessionStore = createStore<SessionState>()((set) => ({
  sessionLost: false,
  loginRequired: false,
  page: 'dashboard',
  toast: null,
  requestLogin: () => set({ loginRequired: true, sessionLost: true }),
  closeLogin: () => set({ loginRequired: false }),
  setPage: (id) => set({ page: id }),
  notify: (message, error = false) => {
    if (isAuthRequired(message)) {
      set({ loginRequired: true, sessionLost: true });
      return;
    }
    set({ toast: { message, error, serial: ++toastSerial } });
  },
  dismiss: (serial) => set((state) => (serial === undefined || state.toast?.serial === serial ? { toast: null } : {})),
}));

export function useSession<T>(selector: (state: SessionState) => T): T {
  return useStore(sessionStore, selector);
}
