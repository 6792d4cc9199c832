import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { callOp } from './commands';
import { useBridgeForTests } from './nativeBridge';
import { decodeSnapshot, defaultSnapshot, FIRST_SNAPSHOT_WAIT_MS, prefetchSnapshot, SNAPSHOT_KEY, useSnapshotQuery } from './snapshot';
import { errorText } from './errors';
import { TestBridge } from '../../tests/testBridge';
import { flush, newClient, wrapperFor } from '../../tests/helpers';

afterEach(() => useBridgeForTests(null));

const overlay = { id: 'o1', name: 'Principal', width: 1920, height: 1080, elements: [] };

describe('the snapshot reply', () => {
  it('keeps each well-formed key and every key the page does not know', () => {
    const reply = { ...structuredClone(defaultSnapshot), overlays: [overlay], active_jobs: 2, integrations: { account: 'local_only', ai: 'not_configured', velmora: 'pending_api' }, later: [1] };
    expect(decodeSnapshot(reply)).toEqual(reply);
  });

  it.each([
    ['a list that is an object', 'overlays', { o1: overlay }],
    ['a list with an entry that is not an object', 'alerts', [{ id: 'a' }, 'b']],
    ['an object that is a list', 'obs', []],
    ['an object that is null', 'preferences', null],
    ['a count that is text', 'active_jobs', '3'],
    ['a count that is not finite', 'overlay_clients', Number.NaN],
    ['a missing key', 'rules', undefined],
  ])('puts the default in place of %s and keeps the rest', (_case, key, value) => {
    const reply: Record<string, unknown> = { ...structuredClone(defaultSnapshot), events: [{ kind: 'follow', user: 'ana', at: 1 }] };
    if (value === undefined) delete reply[key];
    else reply[key] = value;
    const snapshot = decodeSnapshot(reply);
    expect(snapshot[key]).toEqual(defaultSnapshot[key]);
    expect(snapshot.events).toEqual([{ kind: 'follow', user: 'ana', at: 1 }]);
  });

  it('drops optional members of the wrong kind instead of defaulting them', () => {
    const snapshot = decodeSnapshot({ chat_messages: 'x', plugins: [null], integrations: { account: 'local_only', ai: 1, velmora: 'pending_api' } });
    expect(snapshot).not.toHaveProperty('chat_messages');
    expect(snapshot).not.toHaveProperty('plugins');
    expect(snapshot).not.toHaveProperty('integrations');
    expect(decodeSnapshot({ chat_messages: [{ kind: 'chat', user: 'a', at: 2 }] }).chat_messages).toHaveLength(1);
  });

  it.each([null, 42, 'snapshot', [defaultSnapshot]])('reads %j as the default snapshot', (reply) => {
    expect(decodeSnapshot(reply)).toBe(defaultSnapshot);
  });

  it('reaches the screens decoded: a malformed part shows as its default', async () => {
    useBridgeForTests(new TestBridge({ ...structuredClone(defaultSnapshot), overlays: 'none', assets: [{ id: 'a1', mime: 'image/png', name: 'logo', size: 3 }] }));
    const hook = renderHook(() => useSnapshotQuery(), { wrapper: wrapperFor(newClient()) });
    await waitFor(() => expect(hook.result.current.data.assets).toHaveLength(1));
    expect(hook.result.current.data.overlays).toEqual([]);
  });
});

describe('the first snapshot', () => {
  type Settle = (bridge: TestBridge) => void;
  const answer: Settle = (bridge) => bridge.answer('snapshot', { ...structuredClone(defaultSnapshot), overlays: [overlay] });
  const fail: Settle = (bridge) => bridge.fail('snapshot', 'La base de datos está bloqueada');

  it.each([
    ['answered before the shell mounts', answer, true],
    ['answered after the shell mounted', answer, false],
    ['failed before the shell mounts', fail, true],
    ['failed after the shell mounted', fail, false],
  ])('is asked for before anything renders, once, and holds the first render until it settles: %s', async (_case, settle, beforeMount) => {
    const bridge = new TestBridge();
    bridge.hold('snapshot');
    useBridgeForTests(bridge);
    const client = newClient();
    let settled = false;
    void prefetchSnapshot(client).then(() => (settled = true));
    await waitFor(() => expect(bridge.waiting('snapshot')).toHaveLength(1));
    expect(settled).toBe(false);
    if (beforeMount) {
      settle(bridge);
      await waitFor(() => expect(settled).toBe(true));
    }
    const hook = renderHook(() => useSnapshotQuery(), { wrapper: wrapperFor(client) });
    if (!beforeMount) settle(bridge);
    await waitFor(() => expect(hook.result.current.isLoading).toBe(false));
    if (settle === answer) expect(hook.result.current.data.overlays).toEqual([overlay]);
    else expect(errorText(hook.result.current.error)).toBe('La base de datos está bloqueada');
    await flush();
    expect(bridge.opCalls('snapshot')).toHaveLength(1);
  });

  it('keeps the first render waiting no longer than its bound when the op takes long', async () => {
    vi.useFakeTimers();
    try {
      const bridge = new TestBridge();
      bridge.hold('snapshot');
      useBridgeForTests(bridge);
      let settled = false;
      void prefetchSnapshot(newClient()).then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(FIRST_SNAPSHOT_WAIT_MS - 1);
      expect(bridge.waiting('snapshot')).toHaveLength(1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('is not asked for outside the desktop application', async () => {
    const client = newClient();
    await prefetchSnapshot(client);
    expect(client.getQueryState(SNAPSHOT_KEY)).toBeUndefined();
  });
});

describe('op replies', () => {
  const reply = async (op: Parameters<typeof callOp>[0], value: unknown) => {
    useBridgeForTests(new TestBridge().op(op, () => value));
    return callOp(op).then(
      (v) => ({ ok: v }),
      (e: unknown) => ({ error: errorText(e) }),
    );
  };

  it.each([
    ['alert.test', { played: false }],
    ['overlay.url', 'http://127.0.0.1:19765/o/x/k'],
    ['rule.simulate', { matches: true, actions: [{ action: { type: 'log', message: 'Hola' }, permission: null, allowed: true }], effects_executed: false, enabled: true }],
    ['interaction.create', { id: 'i', name: 'Encuesta', kind: 'poll', options: ['a', 'b'], open: true, result: null, created_at: 5 }],
    ['twitch.authorize', { expires_in: 600, user_code: 'ABCD', verification_uri: 'https://www.twitch.tv/activate' }],
    ['voice.catalog', { voices: [{ id: 'es', name: 'Spanish', lang: 'es' }], native: true }],
    ['templates.export', { format: 'vornalith', version: 1, overlays: [overlay], alerts: [], rules: [] }],
    ['document.save', null],
    ['obs.request', [1, 2]],
  ] as const)('passes a well-formed reply of %s unchanged', async (op, value) => {
    expect(await reply(op, value)).toEqual({ ok: value });
  });

  it('reads a voice catalogue without its list as one with no voices', async () => {
    expect(await reply('voice.catalog', { native: true })).toEqual({ ok: { native: true, voices: [] } });
    expect(await reply('voice.catalog', { native: true, voices: 'es' })).toEqual({ error: 'Error: Respuesta no válida del escritorio para voice.catalog' });
  });

  it.each([
    ['alert.test', {}],
    ['asset.preview', null],
    ['rule.simulate', { matches: true, actions: 'none', effects_executed: false, enabled: true }],
    ['interaction.create', { id: 'i', name: 'Encuesta', kind: 'poll', options: [1], open: true, result: null, created_at: 5 }],
    ['templates.export', { format: 'vornalith', version: 2, overlays: [], alerts: [], rules: [] }],
    ['voice.render', { mime: 'audio/wav', audio: 7, voice: 'v', lang: 'es' }],
  ] as const)('fails a malformed reply of %s with one text', async (op, value) => {
    expect(await reply(op, value)).toEqual({ error: `Error: Respuesta no válida del escritorio para ${op}` });
  });
});
