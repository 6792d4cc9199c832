import type { ComponentType } from 'react';
import { useSnapshotQuery } from '../src/bridge';
import { useSpeechPlayerBinding } from '../src/features/voice/speechPlayerBinding';
import { useBridgeForTests } from '../src/bridge/nativeBridge';
import { sessionStore } from '../src/bridge/stores';
import type { ScreenProps } from '../src/shell/registry';
import { TestBridge } from './testBridge';
import { renderWithClient, snapshotWith, type SnapshotChanges } from './helpers';

/**
 * A native side whose snapshot the test (and its op handlers) change through `stored`; every
 * "snapshot" op answers a copy of it.
 */
export function nativeSide(initial: SnapshotChanges = {}) {
  const stored = snapshotWith(initial);
  const bridge = new TestBridge().op('snapshot', () => structuredClone(stored));
  useBridgeForTests(bridge);
  return { bridge, stored };
}

/** Renders a screen fed by the live snapshot query, as the shell does. */
export function renderScreen(Screen: ComponentType<ScreenProps>) {
  function Page() {
    const { data } = useSnapshotQuery();
    return <Screen snapshot={data} />;
  }
  return renderWithClient(<Page />);
}

/** Renders a screen as `renderScreen` does, with the shell's speech player following the snapshot. */
export function renderShellScreen(Screen: ComponentType<ScreenProps>) {
  function Page() {
    const { data } = useSnapshotQuery();
    useSpeechPlayerBinding(data.voice);
    return <Screen snapshot={data} />;
  }
  return renderWithClient(<Page />);
}

export const toast = () => sessionStore.getState().toast;

/** The inputs of every call of one op, in order. */
export const inputsOf = (bridge: TestBridge, op: string) => bridge.opCalls(op).map((c) => c.input);
