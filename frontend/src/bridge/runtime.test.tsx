import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { useBridgeForTests } from './nativeBridge';
import { useOpRunner } from './opRunner';
import { refreshSnapshot, useSnapshotQuery, defaultSnapshot, snapshotQueryOptions, type Snapshot } from './snapshot';
import { handleNativeEvent, useNativeEventListener } from './nativeEvents';
import { sessionStore } from './stores';
import { TestBridge } from '../../tests/testBridge';
import { flush, newClient, resetSession, snapshotWith, wrapperFor } from '../../tests/helpers';

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
  vi.unstubAllGlobals();
});

describe('opRunner', () => {
  function setup(bridge: TestBridge) {
    useBridgeForTests(bridge);
    const client = newClient();
    const hook = renderHook(() => useOpRunner(), { wrapper: wrapperFor(client) });
    return { client, hook };
  }

  it.each([null, false, 0, ''])('treats a reply of %j as a success', async (reply) => {
    const { hook } = setup(new TestBridge(snapshotWith({})).op('account.logout', () => reply));
    let result: unknown;
    await act(async () => {
      result = await hook.result.current.run('account.logout', {}, 'Sesión cerrada');
    });
    expect(result).toEqual({ ok: true, value: reply });
    expect(sessionStore.getState().toast).toMatchObject({ message: 'Sesión cerrada', error: false });
  });

  it('shows the native error, not the success message, and reports failure', async () => {
    const { hook } = setup(new TestBridge().op('alert.test', () => {
      throw 'Documento no encontrado';
    }));
    let result: unknown;
    await act(async () => {
      result = await hook.result.current.run('alert.test', { id: 'a' }, 'Alerta enviada');
    });
    expect(result).toEqual({ ok: false });
    expect(sessionStore.getState().toast).toMatchObject({ message: 'Documento no encontrado', error: true });
  });

  it('shows nothing for AUTH_REQUIRED and opens sign-in (but not for logout)', async () => {
    const auth = () => {
      throw 'AUTH_REQUIRED: Tu sesión ha caducado. Inicia sesión para continuar';
    };
    const { hook } = setup(new TestBridge().op('account.backups', auth).op('account.logout', auth));
    await act(async () => void (await hook.result.current.run('account.logout')));
    expect(sessionStore.getState()).toMatchObject({ toast: null, loginRequired: false, sessionLost: true });
    await act(async () => void (await hook.result.current.run('account.backups')));
    expect(sessionStore.getState()).toMatchObject({ toast: null, loginRequired: true });
  });

  it('outside the desktop shows the desktop-only text with "Error: " in front', async () => {
    useBridgeForTests(null);
    const hook = renderHook(() => useOpRunner(), { wrapper: wrapperFor(newClient()) });
    await act(async () => void (await hook.result.current.run('rule.cancel', {}, 'nunca')));
    expect(sessionStore.getState().toast).toEqual(
      expect.objectContaining({ message: 'Error: Abre vornalith en la aplicación de escritorio para usar esta función.', error: true }),
    );
  });

  it('keeps pending while its latest call runs, then refetches the snapshot', async () => {
    const bridge = new TestBridge(snapshotWith({}));
    bridge.hold('document.delete');
    const { hook, client } = setup(bridge);
    client.setQueryData(['snapshot'], snapshotWith({}));
    let first!: Promise<unknown>;
    let second!: Promise<unknown>;
    act(() => {
      first = hook.result.current.run('document.delete', { bucket: 'rules', id: 'r1' });
      second = hook.result.current.run('document.delete', { bucket: 'rules', id: 'r2' });
    });
    expect(hook.result.current.pending).toBe(true);
    await act(async () => {
      bridge.answer('document.delete', { ok: true });
      await first;
    });
    expect(hook.result.current.pending).toBe(true);
    await act(async () => {
      bridge.answer('document.delete', { ok: true });
      await second;
    });
    expect(hook.result.current.pending).toBe(false);
    expect(client.getQueryState(['snapshot'])?.isInvalidated || bridge.opCalls('snapshot').length > 0).toBe(true);
  });
});

describe('snapshot query', () => {
  it('outside the desktop shows the default snapshot and fetches nothing', () => {
    const hook = renderHook(() => useSnapshotQuery(), { wrapper: wrapperFor(newClient()) });
    expect(hook.result.current.data).toBe(defaultSnapshot);
    expect(hook.result.current.isLoading).toBe(false);
  });

  it('builds at most one more snapshot for a burst of bus messages, and the newest reply wins', async () => {
    const bridge = new TestBridge();
    bridge.hold('snapshot');
    useBridgeForTests(bridge);
    const client = newClient();
    const hook = renderHook(() => useSnapshotQuery(), { wrapper: wrapperFor(client) });
    await waitFor(() => expect(bridge.waiting('snapshot')).toHaveLength(1));
    for (let i = 0; i < 30; i++) handleNativeEvent(client, 'vornalith:event', { type: 'event', event: { kind: 'chat', user: 'u', at: i } });
    await flush();
    expect(bridge.waiting('snapshot')).toHaveLength(1);
    await act(async () => bridge.answer('snapshot', snapshotWith({ active_jobs: 1 })));
    await waitFor(() => expect(hook.result.current.data.active_jobs).toBe(1));
    await waitFor(() => expect(bridge.waiting('snapshot')).toHaveLength(1));
    await act(async () => bridge.answer('snapshot', snapshotWith({ active_jobs: 2 })));
    await waitFor(() => expect(hook.result.current.data.active_jobs).toBe(2));
    await flush(20);
    expect(bridge.opCalls('snapshot')).toHaveLength(2);
  });

  it('keeps the last good data and shows the error after a failed refetch; no retry', async () => {
    const bridge = new TestBridge();
    bridge.hold('snapshot');
    useBridgeForTests(bridge);
    const client = newClient();
    const hook = renderHook(() => useSnapshotQuery(), { wrapper: wrapperFor(client) });
    await waitFor(() => expect(bridge.waiting('snapshot')).toHaveLength(1));
    await act(async () => bridge.answer('snapshot', snapshotWith({ overlay_clients: 3 })));
    await waitFor(() => expect(hook.result.current.data.overlay_clients).toBe(3));
    act(() => refreshSnapshot(client));
    await waitFor(() => expect(bridge.waiting('snapshot')).toHaveLength(1));
    await act(async () => bridge.fail('snapshot', 'Base de datos ocupada'));
    await waitFor(() => expect(hook.result.current.error).toBe('Base de datos ocupada'));
    expect(hook.result.current.data.overlay_clients).toBe(3);
    await flush(20);
    expect(bridge.opCalls('snapshot')).toHaveLength(2);
  });

  it('is never stale and does not retry', () => {
    const options = snapshotQueryOptions(newClient());
    expect(options.staleTime).toBe(Infinity);
    expect(options.retry).toBe(false);
  });
});

describe('native event listener', () => {
  // The page's own Notification API; inside the desktop it must stay unused for sending.
  class FakeNotification {
    static permission: NotificationPermission = 'default';
    static constructed = 0;
    static requestPermission = vi.fn(async () => FakeNotification.permission);
    constructor() {
      FakeNotification.constructed++;
    }
  }
  let permitted = true;
  let shown: unknown[] = [];

  beforeEach(() => {
    FakeNotification.permission = 'default';
    FakeNotification.constructed = 0;
    permitted = true;
    shown = [];
    vi.stubGlobal('Notification', FakeNotification);
  });

  function mount(snapshot: Snapshot) {
    const bridge = new TestBridge(snapshot)
      .command('notification|is_permission_granted', () => permitted)
      .command('notification|notify', (args) => void shown.push((args as { options: unknown }).options));
    useBridgeForTests(bridge);
    const client = newClient();
    client.setQueryData(['snapshot'], snapshot);
    const hook = renderHook(() => useNativeEventListener(), { wrapper: wrapperFor(client) });
    return { bridge, client, hook };
  }

  const event = (extra: Record<string, unknown>) => ({
    type: 'event',
    event: { kind: 'follow', user: 'Ana', at: 1, simulated: false, historical: false, ...extra },
  });

  it('subscribes to both events and unsubscribes on unmount', async () => {
    const { bridge, hook } = mount(snapshotWith({}));
    await waitFor(() => expect(bridge.listenerCount('vornalith:obs')).toBe(1));
    expect(bridge.listenerCount('vornalith:event')).toBe(1);
    hook.unmount();
    expect(bridge.listenerCount('vornalith:event') + bridge.listenerCount('vornalith:obs')).toBe(0);
  });

  it.each([
    ['a simulated event', { simulated: true }],
    ['a historical event', { historical: true }],
    ['a chat message', { kind: 'chat' }],
  ])('raises no notification for %s but still refetches', async (_name, extra) => {
    const { bridge, client } = mount(snapshotWith({ preferences: { accent: '#A393E8', notifications: true, close_to_tray: true } }));
    await waitFor(() => expect(bridge.listenerCount('vornalith:obs')).toBe(1));
    expect(client.getQueryState(['snapshot'])?.isInvalidated).toBe(false);
    bridge.emit('vornalith:event', event(extra));
    expect(client.getQueryState(['snapshot'])?.isInvalidated).toBe(true);
    await flush(20);
    expect(shown).toEqual([]);
  });

  it('notifies a community event with the kind identifier through the shell, only when switched on and permitted', async () => {
    const on = mount(snapshotWith({ preferences: { accent: '#A393E8', notifications: true, close_to_tray: true } }));
    await waitFor(() => expect(on.bridge.listenerCount('vornalith:obs')).toBe(1));
    on.bridge.emit('vornalith:event', event({ kind: 'subscription' }));
    await waitFor(() => expect(shown).toEqual([{ title: 'vornalith', body: 'Ana · subscription' }]));

    // Refused by the shell, or by the page's own permission: nothing shown, nothing reported.
    permitted = false;
    on.bridge.emit('vornalith:event', event({}));
    await flush(30);
    FakeNotification.permission = 'denied';
    permitted = true;
    on.bridge.emit('vornalith:event', event({}));
    await flush(30);
    expect(shown).toHaveLength(1);
    expect(sessionStore.getState().toast).toBeNull();
    expect(on.bridge.calls.some((c) => c.command === 'notification|request_permission')).toBe(false);
    expect(FakeNotification.requestPermission).not.toHaveBeenCalled();
    expect(FakeNotification.constructed).toBe(0);
    on.hook.unmount();

    FakeNotification.permission = 'default';
    const off = mount(snapshotWith({}));
    await waitFor(() => expect(off.bridge.listenerCount('vornalith:obs')).toBe(1));
    off.bridge.emit('vornalith:event', event({}));
    await flush(30);
    expect(shown).toHaveLength(1);
  });

  it('refetches the OBS queries on OBS status', async () => {
    const { bridge, client } = mount(snapshotWith({}));
    await waitFor(() => expect(bridge.listenerCount('vornalith:obs')).toBe(1));
    client.setQueryData(['obs', 'scenes'], ['A']);
    bridge.emit('vornalith:obs', { state: 'connected' });
    expect(client.getQueryState(['obs', 'scenes'])?.isInvalidated).toBe(true);
  });

  it('reports a failed subscription', async () => {
    const bridge = new TestBridge(snapshotWith({}));
    bridge.listenError = 'canal cerrado';
    useBridgeForTests(bridge);
    renderHook(() => useNativeEventListener(), { wrapper: wrapperFor(newClient()) });
    await waitFor(() =>
      expect(sessionStore.getState().toast).toMatchObject({ message: 'No se pudieron suscribir los eventos: canal cerrado', error: true }),
    );
  });
});
