// With every secret the app holds set to a known marker (the OBS password, and the Twitch access
// and refresh tokens a stand-in Twitch hands out), the main flows run: OBS connected after a
// refused password, documents saved, events simulated, an alert tested, an OBS request, the
// Twitch sign-in with a follow and a chat message arriving, a restart that reconnects with the
// stored secrets, and the Twitch disconnect. No marker (nor its Base64 form) may appear in any
// file under the app's folders (the database, its WAL and the log among them) while it runs and
// after it ends, in its output, in a bus message the page heard, in an operation's answer or in
// the snapshot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { chatMessageEvent, followEvent, startTwitch, twitch } from '../twitch/fake-twitch.mjs';

const OBS_PASSWORD = process.env.OBS_PEER_PASSWORD;
const WRONG_PASSWORD = 'audit-wrong-marker-9Vt3pL6c';
const markers = [OBS_PASSWORD, WRONG_PASSWORD, twitch.accessToken, twitch.refreshToken];
const forms = markers.flatMap((m) => [m, Buffer.from(m).toString('base64')]);

let fake, opener, app;
const seen = { replies: [], bus: [], output: '' };

before(async () => {
  assert.ok(OBS_PASSWORD, 'the OBS peer gives its password');
  fake = await startTwitch();
  opener = mkdtempSync(join(tmpdir(), 'vornalith-audit-browser-'));
  const script = join(opener, 'browser');
  writeFileSync(script, '#!/bin/sh\nexit 0\n');
  chmodSync(script, 0o755);
});

after(async () => {
  await stop();
  if (app?.home) rmSync(app.home, { recursive: true, force: true });
  if (opener) rmSync(opener, { recursive: true, force: true });
  await fake?.close();
});

// A fresh home, or (`home`) the folders of the run before.
async function start(home) {
  const folders = home
    ? { HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), TMPDIR: home }
    : {};
  app = await launchApp({ ...fake.env, BROWSER: join(opener, 'browser'), DEFAULT_BROWSER: join(opener, 'browser'), ...folders });
  if (home) {
    rmSync(app.home, { recursive: true, force: true });  // the fresh one, unused
    app.home = home;
  }
  // Every message the page's bridge hears, as its text.
  await app.page.evaluate(() => {
    window.__audit = [];
    for (const name of ['vornalith:event', 'vornalith:obs'])
      window.vornalith.listen(name, (e) => window.__audit.push(`${name} ${JSON.stringify(e)}`));
  });
}

async function stop() {
  if (!app?.child) return;
  try {
    seen.bus.push(...(await app.page.evaluate(() => window.__audit.splice(0))));
  } catch {}
  await app.browser?.close().catch(() => {});
  if (app.child.exitCode === null && !app.child.signalCode) app.child.kill('SIGTERM');
  const ended = await Promise.race([app.child.exited, new Promise((r) => setTimeout(() => r(null), 15000))]);
  if (!ended) app.child.kill('SIGKILL');
  await app.child.exited;
  seen.output += app.child.output;
  app.child = null;
}

async function op(name, input = {}) {
  const reply = await callOp(app.page, name, input);
  seen.replies.push(`${name} ${JSON.stringify(reply)}`);
  return reply;
}

function* filesUnder(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* filesUnder(path);
    else if (entry.isFile()) {
      try {
        yield [path, readFileSync(path)];
      } catch {}
    }
  }
}

function assertNoMarkerIn(what, text) {
  for (const form of forms) assert.ok(!text.includes(form), `${what} holds the marker ${form}`);
}

function assertNoMarkerInFiles(when) {
  let files = 0;
  for (const [path, bytes] of filesUnder(app.home)) {
    files += 1;
    for (const form of forms) assert.equal(bytes.indexOf(form), -1, `${path} (${when}) holds the marker ${form}`);
  }
  return files;
}

test('no secret marker reaches a file, the log, the bus, an answer or the snapshot', { timeout: 5 * 60_000 }, async () => {
  await start();
  const { page } = app;
  const obsConfig = { host: process.env.OBS_PEER_HOST, port: Number(process.env.OBS_PEER_PORT) };

  // OBS: a refused password, then the right one.
  await op('obs.connect', { config: obsConfig, password: WRONG_PASSWORD });
  await until(async () => (await op('snapshot')).value?.obs?.state !== 'connecting', 'the refused attempt to end', 20000).catch(() => {});
  const connected = await op('obs.connect', { config: obsConfig, password: OBS_PASSWORD });
  assert.ok(connected.ok, connected.error);
  await until(async () => (await op('snapshot')).value?.obs?.state === 'connected', 'OBS connected', 20000);

  // Documents, events, an alert and an OBS request.
  assert.ok((await op('permission.set', { capability: 'automation.obs', granted: true })).ok);
  const ids = { overlay: '1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d', alert: '2b3c4d5e-6f7a-4b2c-9d3e-4f5a6b7c8d9e', rule: '3c4d5e6f-7a8b-4c3d-8e4f-5a6b7c8d9e0f' };
  for (const [bucket, document] of [
    ['overlays', { id: ids.overlay, name: 'Auditoría', width: 1920, height: 1080, elements: [] }],
    ['alerts', { id: ids.alert, name: 'Seguidor', enabled: true, kind: 'follow', text: '¡Gracias {user}!', color: '#7b3fe4', duration_ms: 1000, cooldown_secs: 0, priority: 1, volume: 0.5, sound_id: null, image_id: null, min_value: 0 }],
    ['rules', { id: ids.rule, name: 'Escena B', enabled: true, kind: 'follow', priority: 1, cooldown_secs: 0, conditions: [], actions: [{ type: 'obs_scene', scene: 'Scene B' }, { type: 'alert', template_id: ids.alert }] }],
  ]) {
    const saved = await op('document.save', { bucket, document });
    assert.ok(saved.ok, saved.error);
  }
  for (const kind of ['follow', 'chat']) assert.ok((await op('event.simulate', { kind })).ok);
  await op('alert.test', { id: ids.alert });
  assert.ok((await op('obs.request', { request: 'GetSceneList', data: {} })).ok);
  await op('overlay.url', { id: ids.overlay });

  // Twitch: the device-code sign-in, then a follow and a chat message from the stand-in.
  await page.getByRole('navigation', { name: 'Principal' }).getByText('Integraciones', { exact: true }).click();
  const card = page.locator('.platform-card', { hasText: 'Twitch' }).first();
  await card.getByText('Configuración avanzada de Twitch').click();
  await card.getByPlaceholder('Client ID de tu aplicación').fill(twitch.clientId);
  for (const label of ['Seguidores', 'Lectura del chat']) {
    const toggle = card.locator('label.toggle-row', { hasText: label }).locator('input');
    if (!(await toggle.isChecked())) await toggle.check({ force: true });
  }
  await card.getByRole('button', { name: 'Iniciar sesión con Twitch' }).click();
  await until(async () => (await op('snapshot')).value?.twitch?.state === 'connected', 'Twitch connected', 30000);
  fake.notify('channel.follow', followEvent());
  fake.notify('channel.chat.message', chatMessageEvent('bb106a89-1814-919d-454c-f4f2f970aae7', 'Hola auditoría'));
  await until(async () => (await op('snapshot')).value?.events?.some((e) => e.source === 'twitch' && e.kind === 'chat'), 'the Twitch chat event', 20000);

  // The app used the marker tokens (so their absence below means something).
  assert.ok(fake.state.requests.some((r) => r.headers.authorization === `Bearer ${twitch.accessToken}`), 'the app called Twitch with the marker token');

  // The running app: its files (the WAL still holds the latest writes), then a restart with the
  // stored secrets, which reconnects Twitch from the keyring.
  assert.ok(assertNoMarkerInFiles('while running') > 0);
  const home = app.home;
  await stop();
  assertNoMarkerInFiles('after the end');
  await start(home);
  await until(async () => (await op('snapshot')).value?.twitch?.state === 'connected', 'Twitch reconnected from the keyring', 30000);
  await op('obs.connect', { config: obsConfig });
  await op('snapshot');
  assert.ok((await op('twitch.disconnect')).ok);
  await op('obs.disconnect');
  assertNoMarkerInFiles('after the restart');
  await stop();
  assertNoMarkerInFiles('at the end');

  assert.ok(seen.bus.length > 0, 'the page heard bus messages');
  assertNoMarkerIn('a bus message', seen.bus.join('\n'));
  assertNoMarkerIn("an operation's answer or the snapshot", seen.replies.join('\n'));
  assertNoMarkerIn("the app's output", seen.output);
  console.log(`# markers absent from ${seen.bus.length} bus messages, ${seen.replies.length} answers and the app's files and output`);
});
