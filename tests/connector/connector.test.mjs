// connector/connector.mjs, unchanged, on the real tiktok-live-connector library: its network entry
// points answered by fake-tiktok.mjs through the library's route registry, the room's push server a
// loopback WebSocket sending frames encoded with the library's own protobuf types. Each case reads
// the connector's standard output, the line protocol that vornalith's core decodes.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ControlAction, MessageType, chat, control, frame, gift, like, social, subNotify, superFanJoin, user } from './frames.mjs';
import { connectorScript, WebSocketServer } from './library.mjs';

const preload = fileURLToPath(new URL('fake-tiktok.mjs', import.meta.url));
const ROOM_ID = '7301000000000000001';
const PATIENCE_MS = 15000;

const ana = user({ id: '6900000000000000001', nickname: 'Ana 🌸', displayId: 'ana.tt' });
const noNickname = user({ id: '6900000000000000002', displayId: 'sin_apodo' });
const bea = user({ id: '6900000000000000003', nickname: 'Bea', displayId: 'bea' });

// One run of the connector for @streamer against a fresh loopback push server.
async function connector(t, env = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await once(server, 'listening');
  const sockets = [];
  server.on('connection', (socket) => sockets.push(socket));
  const child = spawn(process.execPath, ['--import', preload, connectorScript, 'streamer'], {
    env: { ...process.env, FAKE_TIKTOK_PUSH_URL: `ws://127.0.0.1:${server.address().port}/webcast/im/push/v2/`, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const exited = once(child, 'exit');
  let errors = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (errors += chunk));
  const lines = [];
  let wake = () => {};
  const output = createInterface({ input: child.stdout });
  const outputEnded = once(output, 'close');
  output.on('line', (line) => {
    lines.push(JSON.parse(line));
    wake();
  });
  t.after(async () => {
    child.kill('SIGKILL');
    server.close();
    for (const socket of sockets) socket.terminate();
  });

  let read = 0;
  // The next line of the connector's output that `accept` takes; the lines before it must be
  // ones `skip` allows.
  async function next(accept, skip = () => false) {
    const deadline = Date.now() + PATIENCE_MS;
    for (;;) {
      while (read < lines.length) {
        const line = lines[read++];
        if (accept(line)) return line;
        assert.ok(skip(line), `unexpected line ${JSON.stringify(line)}; standard error: ${errors}`);
      }
      const left = deadline - Date.now();
      assert.ok(left > 0, `no awaited line; so far ${JSON.stringify(lines)}; standard error: ${errors}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
    }
  }
  const event = () => next((line) => line.type === 'event').then((line) => line.event);
  return {
    next,
    event,
    errors: () => errors,
    exitCode: async () => (await exited)[0],
    // What the connector wrote after the lines read so far, once its output has ended.
    rest: async () => {
      await outputEnded;
      return lines.slice(read);
    },
    async connected() {
      const status = await next((line) => line.type === 'status' && line.state === 'connected',
        (line) => line.type === 'status' && line.state === 'connecting');
      assert.equal(status.room_id, ROOM_ID);
      assert.equal(sockets.length, 1);
    },
    push: (...messages) => sockets[0].send(frame(messages)),
    drop: () => sockets[0].terminate(),
    closeInput: () => child.stdin.end(),
  };
}

test('chat with and without a nickname: the text, the nickname or else the handle, and the stable id', async (t) => {
  const run = await connector(t);
  await run.connected();
  run.push(chat({ msgId: '7400000000000000001', from: ana, content: 'hola a todos' }),
    chat({ msgId: '7400000000000000002', from: noNickname, content: '¿se oye?' }));
  const first = await run.event();
  assert.deepEqual({ ...first, at: 0 }, {
    id: 'tiktok:7400000000000000001', source: 'tiktok', kind: 'chat', user: 'Ana 🌸', message: 'hola a todos', value: 1,
    at: 0, simulated: false, historical: false, actor_id: '6900000000000000001', reward_id: '',
  });
  assert.ok(Math.abs(first.at - Date.now()) < 60000);
  const second = await run.event();
  assert.equal(second.user, 'sin_apodo');
  assert.equal(second.message, '¿se oye?');
  assert.equal(second.actor_id, '6900000000000000002');
  // vornalith went away: the connector ends with it.
  run.closeInput();
  assert.equal(await run.exitCode(), 0);
});

test('gifts, with the room gift list failing: a streak counts once when it ends, a single gift at once', async (t) => {
  const run = await connector(t);
  await run.connected();
  for (let tap = 1; tap <= 5; tap++) {
    run.push(gift({ msgId: `740000000000000010${tap}`, from: ana, name: 'Rosa', type: 1, diamondCount: 1, repeatCount: tap, repeatEnd: tap === 5 ? 1 : 0 }));
  }
  run.push(gift({ msgId: '7400000000000000200', from: bea, name: 'León', type: 2, diamondCount: 29999, repeatCount: 1 }),
    gift({ msgId: '7400000000000000201', from: bea, name: 'Dona', type: 2, diamondCount: 30, repeatCount: 2 }));
  const seen = [await run.event(), await run.event(), await run.event()].map(({ kind, user, message, value, actor_id }) => ({ kind, user, message, value, actor_id }));
  assert.deepEqual(seen, [
    { kind: 'gift', user: 'Ana 🌸', message: 'Rosa', value: 5, actor_id: '6900000000000000001' },
    { kind: 'gift', user: 'Bea', message: 'León', value: 29999, actor_id: '6900000000000000003' },
    { kind: 'gift', user: 'Bea', message: 'Dona', value: 60, actor_id: '6900000000000000003' },
  ]);
});

test('likes with their count, follows and shares', async (t) => {
  const run = await connector(t);
  await run.connected();
  run.push(like({ msgId: '7400000000000000301', from: ana, count: 15 }),
    social({ msgId: '7400000000000000302', from: bea, key: 'pm_main_follow_message_viewer_2' }),
    social({ msgId: '7400000000000000303', from: noNickname, key: 'pm_mt_guidance_share' }));
  const seen = [await run.event(), await run.event(), await run.event()].map(({ kind, user, message, value }) => ({ kind, user, message, value }));
  assert.deepEqual(seen, [
    { kind: 'custom', user: 'Ana 🌸', message: 'likes', value: 15 },
    { kind: 'follow', user: 'Bea', message: '', value: 1 },
    { kind: 'share', user: 'sin_apodo', message: '', value: 1 },
  ]);
});

test('subscriptions: a subNotify subscription and a super-fan join; other subNotify notices are not subscriptions', async (t) => {
  const run = await connector(t);
  await run.connected();
  run.push(subNotify({ msgId: '7400000000000000401', from: ana }),
    subNotify({ msgId: '7400000000000000402', from: bea, messageType: MessageType.ANCHOR_REMINDER }),
    superFanJoin({ msgId: '7400000000000000403', from: bea }));
  const seen = [await run.event(), await run.event()].map(({ kind, user, actor_id }) => ({ kind, user, actor_id }));
  assert.deepEqual(seen, [
    { kind: 'subscription', user: 'Ana 🌸', actor_id: '6900000000000000001' },
    { kind: 'subscription', user: 'Bea', actor_id: '6900000000000000003' },
  ]);
});

test('a message TikTok delivers twice becomes one event', async (t) => {
  const run = await connector(t);
  await run.connected();
  const twice = chat({ msgId: '7400000000000000501', from: ana, content: 'una vez' });
  run.push(twice);
  run.push(twice, chat({ msgId: '7400000000000000502', from: bea, content: 'después' }));
  assert.equal((await run.event()).message, 'una vez');
  assert.equal((await run.event()).message, 'después');
});

test('the end of the live is final: one Spanish error line, and the connector ends', async (t) => {
  for (const [action, text] of [
    [ControlAction.CONTROL_ACTION_STREAM_ENDED, 'El directo ha terminado. Conecta de nuevo cuando empieces otro directo.'],
    [ControlAction.CONTROL_ACTION_STREAM_SUSPENDED, 'TikTok ha suspendido el directo. Conecta de nuevo cuando vuelvas a estar en directo.'],
  ]) {
    const run = await connector(t);
    await run.connected();
    run.push(control({ msgId: '7400000000000000601', action }));
    assert.deepEqual(await run.next((line) => line.type === 'error'), { type: 'error', message: text, final: true });
    assert.equal(await run.exitCode(), 0);
    assert.deepEqual(await run.rest(), []);  // nothing after it, not even the socket's close
  }
});

test('a user who is not live is told so, for good, without a connection', async (t) => {
  const run = await connector(t, { FAKE_TIKTOK_LIVE: '0' });
  const error = await run.next((line) => line.type === 'error', (line) => line.type === 'status' && line.state === 'connecting');
  assert.deepEqual(error, { type: 'error', message: '@streamer no está en directo ahora. Conecta de nuevo cuando empiece el directo.', final: true });
  assert.equal(await run.exitCode(), 0);
});

test('a dropped socket ends the run with an error that is not final, so vornalith starts it again', async (t) => {
  const run = await connector(t);
  await run.connected();
  run.drop();
  const error = await run.next((line) => line.type === 'error');
  assert.equal(error.final, false);
  assert.match(error.message, /^Conexión cerrada/);
  assert.equal(await run.exitCode(), 1);
});

test('a runtime that cannot run the connector says so, naming the version found, for good', async (t) => {
  const old = await connector(t, { FAKE_TIKTOK_NODE_VERSION: '18.20.4' });
  assert.deepEqual(await old.next(() => true), {
    type: 'error',
    message: 'El conector de TikTok necesita Node.js 22 o posterior y encontró la versión 18.20.4. Instala la versión actualizada de vornalith.',
    final: true,
  });
  assert.equal(await old.exitCode(), 0);

  const broken = await connector(t, { FAKE_TIKTOK_BROKEN_LIBRARY: '1' });
  const error = await broken.next(() => true);
  assert.equal(error.final, true);
  assert.match(error.message, new RegExp(`^El conector de TikTok no pudo cargar sus módulos con Node\\.js ${process.versions.node.replace(/\./g, '\\.')} \\(Invalid regular expression flags\\)`));
  assert.equal(await broken.exitCode(), 0);
  assert.match(broken.errors(), /SyntaxError/);  // the whole cause goes to vornalith's log
});
