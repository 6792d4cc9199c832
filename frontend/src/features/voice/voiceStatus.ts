// The speech player's public status: the shell's player writes it, the chat and voice screens read it.
import { createStore, useStore } from 'zustand';

export interface VoiceStatus {
  player: unknown;
  error: string | null;
  engine: string | null;
  active: unknown;
  pending: unknown[];
  paused: boolean;
  segment?: number;
  segments?: number;
  preparing?: boolean;
  dropped?: number;
}

export const initialVoiceStatus: VoiceStatus = {
  player: null,
  error: null,
  engine: null,
  active: null,
  pending: [],
  paused: false,
};

export const voiceStatusStore = createStore<VoiceStatus>()(() => ({ ...initialVoiceStatus }));

export function useVoiceStatus<T>(selector: (state: VoiceStatus) => T): T {
  return useStore(voiceStatusStore, selector);
}
