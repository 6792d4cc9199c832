import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  delete (window as { qt?: unknown }).qt;
  delete (window as { QWebChannel?: unknown }).QWebChannel;
  delete (window as { vornalith?: unknown }).vornalith;
  vi.resetModules();
});

describe('at page load', () => {
  it('is a plain browser view without the web channel transport, and offers no window.vornalith', async () => {
    vi.resetModules();
    const bridge = await import('./nativeBridge');
    expect(bridge.isDesktop()).toBe(false);
    expect(window.vornalith).toBeUndefined();
  });

  it('inside the desktop connects the channel and offers window.vornalith for browser tests', async () => {
    const emitters: Array<(name: string, json: string) => void> = [];
    const replies: Array<(id: string, ok: boolean, json: string) => void> = [];
    const bridgeObject = {
      invoke: (id: string, command: string, argsJson: string) =>
        setTimeout(() => replies.forEach((r) => r(id, true, JSON.stringify({ command, args: JSON.parse(argsJson) }))), 0),
      reply: { connect: (cb: (id: string, ok: boolean, json: string) => void) => replies.push(cb) },
      event: { connect: (cb: (name: string, json: string) => void) => emitters.push(cb) },
    };
    Object.assign(window, {
      qt: { webChannelTransport: {} },
      QWebChannel: function (_t: unknown, ready: (ch: unknown) => void) {
        ready({ objects: { bridge: bridgeObject } });
      },
    });
    vi.resetModules();
    const bridge = await import('./nativeBridge');
    expect(bridge.isDesktop()).toBe(true);
    expect(await window.vornalith!.invoke('update_check')).toEqual({ command: 'update_check', args: {} });

    const got: unknown[] = [];
    const unlisten = window.vornalith!.listen('vornalith:event', (e) => got.push(e));
    await vi.waitFor(() => {
      emitters.forEach((emit) => emit('vornalith:event', '{"type":"data.changed"}'));
      expect(got.length).toBeGreaterThan(0);
    });
    expect(got[0]).toEqual({ event: 'vornalith:event', payload: { type: 'data.changed' } });
    unlisten();
    await Promise.resolve();
    const count = got.length;
    emitters.forEach((emit) => emit('vornalith:event', '{"type":"late"}'));
    expect(got).toHaveLength(count);
  });
});
