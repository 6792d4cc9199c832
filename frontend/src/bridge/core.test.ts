import { afterEach, describe, expect, it, vi } from 'vitest';
import { callOp, invokeCommand } from './commands';
import { createQtBridge, isDesktop, useBridgeForTests, type QWebChannelConstructor } from './nativeBridge';
import { errorText, DESKTOP_ONLY_MESSAGE } from './errors';
import { sessionStore } from './stores';
import { canonicalJson, sameJson } from './canonicalJson';
import { eventKindLabel, eventKindLabels } from './eventKinds';
import { defaultSnapshot } from './snapshot';
import { openExternalLink } from './externalLink';
import { TestBridge } from '../../tests/testBridge';
import { resetSession } from '../../tests/helpers';

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('outside the desktop application', () => {
  it('fails every op with the desktop-only text and sends nothing', async () => {
    expect(isDesktop()).toBe(false);
    const err = await callOp('snapshot').catch((e: unknown) => e);
    expect(errorText(err)).toBe(`Error: ${DESKTOP_ONLY_MESSAGE}`);
    expect(DESKTOP_ONLY_MESSAGE).toBe('Abre vornalith en la aplicación de escritorio para usar esta función.');
  });
});

describe('invokeCommand session rules', () => {
  const cases: Array<{
    name: string;
    op: string;
    reply: 'ok' | string;
    before: { sessionLost: boolean };
    expect: { sessionLost: boolean; loginRequired: boolean };
  }> = [
    { name: 'login success clears sessionLost', op: 'account.login', reply: 'ok', before: { sessionLost: true }, expect: { sessionLost: false, loginRequired: false } },
    { name: 'register success clears sessionLost', op: 'account.register', reply: 'ok', before: { sessionLost: true }, expect: { sessionLost: false, loginRequired: false } },
    { name: 'login AUTH_REQUIRED opens sign-in', op: 'account.login', reply: 'AUTH_REQUIRED: Tu sesión ha caducado', before: { sessionLost: false }, expect: { sessionLost: true, loginRequired: true } },
    { name: 'any op with AUTH_REQUIRED opens sign-in', op: 'account.backups', reply: 'AUTH_REQUIRED: x', before: { sessionLost: false }, expect: { sessionLost: true, loginRequired: true } },
    { name: 'logout success marks session lost', op: 'account.logout', reply: 'ok', before: { sessionLost: false }, expect: { sessionLost: true, loginRequired: false } },
    { name: 'failed logout still marks session lost', op: 'account.logout', reply: 'Sin conexión', before: { sessionLost: false }, expect: { sessionLost: true, loginRequired: false } },
    { name: 'logout AUTH_REQUIRED does not open sign-in', op: 'account.logout', reply: 'AUTH_REQUIRED: x', before: { sessionLost: false }, expect: { sessionLost: true, loginRequired: false } },
    { name: 'other errors change nothing', op: 'alert.test', reply: 'Documento no encontrado', before: { sessionLost: false }, expect: { sessionLost: false, loginRequired: false } },
  ];
  it.each(cases)('$name', async (c) => {
    const bridge = new TestBridge().op(c.op, () => {
      if (c.reply !== 'ok') throw c.reply;
      return null;
    });
    useBridgeForTests(bridge);
    sessionStore.setState(c.before);
    const outcome = await invokeCommand('app_command', { op: c.op, input: {} }).then(
      () => 'resolved',
      (e: unknown) => errorText(e),
    );
    expect(outcome).toBe(c.reply === 'ok' ? 'resolved' : c.reply);
    const state = sessionStore.getState();
    expect({ sessionLost: state.sessionLost, loginRequired: state.loginRequired }).toEqual(c.expect);
  });

  it('passes native error texts on unchanged (no "Error: " prefix)', async () => {
    useBridgeForTests(new TestBridge().op('templates.export', () => {
      throw 'El nombre es obligatorio';
    }));
    const err = await callOp('templates.export').catch((e: unknown) => e);
    expect(errorText(err)).toBe('El nombre es obligatorio');
  });

  it('sends {op, input} through app_command with an empty input by default', async () => {
    const bridge = new TestBridge().op('snapshot', () => 42);
    useBridgeForTests(bridge);
    expect(await callOp('snapshot')).toBe(42);
    expect(bridge.calls).toEqual([{ command: 'app_command', args: { op: 'snapshot', input: {} } }]);
  });
});

describe('the Qt web channel adapter', () => {
  function fakeChannel() {
    const replyHandlers: Array<(id: string, ok: boolean, json: string) => void> = [];
    const eventHandlers: Array<(name: string, json: string) => void> = [];
    const sent: Array<[string, string, string]> = [];
    const bridgeObject = {
      invoke: (id: string, command: string, argsJson: string) => sent.push([id, command, argsJson]),
      reply: { connect: (cb: (id: string, ok: boolean, json: string) => void) => replyHandlers.push(cb) },
      event: { connect: (cb: (name: string, json: string) => void) => eventHandlers.push(cb) },
    };
    let ready: (() => void) | null = null;
    const Ctor = function (this: unknown, _t: unknown, cb: (ch: { objects: Record<string, unknown> }) => void) {
      ready = () => cb({ objects: { bridge: bridgeObject } });
    } as unknown as QWebChannelConstructor;
    return {
      Ctor,
      sent,
      connect: () => ready?.(),
      reply: (id: string, ok: boolean, json: string) => replyHandlers.forEach((h) => h(id, ok, json)),
      event: (name: string, json: string) => eventHandlers.forEach((h) => h(name, json)),
    };
  }

  it('queues calls until the channel is up, sends JSON text and matches replies by id', async () => {
    const ch = fakeChannel();
    const bridge = createQtBridge({}, ch.Ctor);
    const first = bridge.invoke('app_command', { op: 'snapshot', input: { b: 1, a: [2.5, 'x'] } });
    const second = bridge.invoke('export_file');
    await Promise.resolve();
    expect(ch.sent).toHaveLength(0);
    ch.connect();
    await vi.waitFor(() => expect(ch.sent).toHaveLength(2));
    const [[id1, cmd1, args1], [id2, cmd2, args2]] = ch.sent;
    expect(cmd1).toBe('app_command');
    expect(args1).toBe('{"op":"snapshot","input":{"b":1,"a":[2.5,"x"]}}');
    expect([cmd2, args2]).toEqual(['export_file', '{}']);
    // Replies come back in the order the tasks finish.
    ch.reply(id2, true, 'false');
    ch.reply(id1, false, '"Base de datos ocupada"');
    await expect(second).resolves.toBe(false);
    await expect(first).rejects.toBe('Base de datos ocupada');
  });

  it('keeps falsy replies as values and ignores unknown call ids', async () => {
    const ch = fakeChannel();
    const bridge = createQtBridge({}, ch.Ctor);
    ch.connect();
    const results = ['null', '0', '""', 'false'].map(() => bridge.invoke('app_command', { op: 'x', input: {} }));
    await vi.waitFor(() => expect(ch.sent).toHaveLength(4));
    ch.reply('nope', true, '1');
    ['null', '0', '""', 'false'].forEach((json, i) => ch.reply(ch.sent[i][0], true, json));
    expect(await Promise.all(results)).toEqual([null, 0, '', false]);
  });

  it('delivers events to the listeners of their name until unlistened', async () => {
    const ch = fakeChannel();
    const bridge = createQtBridge({}, ch.Ctor);
    ch.connect();
    const got: unknown[] = [];
    const unlisten = await bridge.listen('vornalith:event', (p) => got.push(p));
    await bridge.listen('vornalith:obs', () => got.push('obs'));
    ch.event('vornalith:event', '{"type":"data.changed"}');
    unlisten();
    ch.event('vornalith:event', '{"type":"late"}');
    ch.event('vornalith:obs', '{"state":"connected"}');
    expect(got).toEqual([{ type: 'data.changed' }, 'obs']);
  });
});

describe('sessionStore', () => {
  it('replaces the toast, and an AUTH_REQUIRED text asks for sign-in and keeps the toast', () => {
    const { notify } = sessionStore.getState();
    notify('Uno');
    notify('Dos', true);
    expect(sessionStore.getState().toast).toMatchObject({ message: 'Dos', error: true });
    notify('AUTH_REQUIRED: Tu sesión ha caducado', true);
    const state = sessionStore.getState();
    expect(state.toast).toMatchObject({ message: 'Dos' });
    expect(state.loginRequired && state.sessionLost).toBe(true);
    state.closeLogin();
    expect(sessionStore.getState()).toMatchObject({ loginRequired: false, sessionLost: true });
  });
});

describe('openExternalLink', () => {
  it('shows a refusal as an error toast', async () => {
    useBridgeForTests(new TestBridge().command('open_external', () => {
      throw 'Enlace no permitido';
    }));
    await openExternalLink('file:///etc/passwd');
    expect(sessionStore.getState().toast).toMatchObject({ message: 'Enlace no permitido', error: true });
  });
});

describe('canonical JSON', () => {
  it('ignores key order at every level and keeps array order', () => {
    const draft = { trigger: '!hola', response: 'hola', nested: { z: 1, a: [{ y: 1, b: 2 }] } };
    const stored = { nested: { a: [{ b: 2, y: 1 }], z: 1 }, response: 'hola', trigger: '!hola' };
    expect(JSON.stringify(draft)).not.toBe(JSON.stringify(stored));
    expect(sameJson(draft, stored)).toBe(true);
    expect(sameJson({ list: [1, 2] }, { list: [2, 1] })).toBe(false);
    expect(canonicalJson({ b: 1, a: 2 })).toBe('{"a":2,"b":1}');
  });
});

describe('event kinds and the default snapshot', () => {
  it('lists the 13 kinds in display order and shows unknown kinds as themselves', () => {
    expect(eventKindLabels.map(([k]) => k)).toEqual([
      'follow', 'gift', 'share', 'subscription', 'cheer', 'redemption', 'chat',
      'stream.online', 'stream.offline', 'poll', 'prediction', 'custom', 'minecraft',
    ]);
    expect(eventKindLabel('subscription')).toBe('Suscripción');
    expect(eventKindLabel('raid')).toBe('raid');
  });

  it('repeats the core defaults', () => {
    expect(defaultSnapshot.preferences).toEqual({ accent: '#A393E8', notifications: false, close_to_tray: true });
    expect(Object.keys(defaultSnapshot.voice)).toHaveLength(23);
    expect(defaultSnapshot.overlay_port).toBe(19765);
    expect(defaultSnapshot).not.toHaveProperty('chat_messages');
  });
});
