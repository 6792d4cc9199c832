// The OBS status publications ("vornalith:obs") that reached the page: the native event listener
// counts them, so that a screen can tell a status published after its call from an older one.
import { createStore, useStore } from 'zustand';
import { isRecord } from './guards';

/** How many publications so far, and the last one's state. */
export interface ObsPublications {
  count: number;
  state: string | null;
}

export const obsPublications = createStore<ObsPublications>()(() => ({ count: 0, state: null }));

/** Counts one "vornalith:obs" payload. */
export function noteObsPublication(payload: unknown): void {
  const state = isRecord(payload) && typeof payload.state === 'string' ? payload.state : null;
  obsPublications.setState((last) => ({ count: last.count + 1, state }));
}

export function useObsPublications(): ObsPublications {
  return useStore(obsPublications);
}
