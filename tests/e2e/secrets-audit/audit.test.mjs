// With every secret the app holds set to a known marker (the OBS password; the Twitch access and
// refresh tokens a stand-in Twitch hands out; the Google client secret, authorization code and
// tokens of a stand-in Google; the account password and the session tokens of a stand-in
// backend), the main flows run: OBS connected after a refused password, documents saved, events
// simulated, an alert tested, an OBS request, the Twitch sign-in with a follow and a chat message
// arriving, the Google sign-in with a broadcast list and a chat poll, the account sign-in with a
// backup, a restart that reconnects with the stored secrets, and every disconnect. No marker (nor
// its Base64 form) may appear in any file under the app's folders (the database, its WAL and the
// log among them) while it runs and after it ends, in its output, in a bus message the page
// heard, in an operation's answer or in the snapshot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request as httpsRequest } from 'node:https';
import { join } from 'node:path';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { chatMessageEvent, followEvent, startTwitch, twitch } from '../twitch/fake-twitch.mjs';
import { ACCESS as GOOGLE_ACCESS, CHAT_ID, REFRESH as GOOGLE_REFRESH, startFakeGoogle } from '../youtube-tiktok/fake-google.mjs';
import { startBackend } from '../account/backend.mjs';
import { makeCertificates } from '../lib/test-ca.mjs';

const OBS_PASSWORD = process.env.OBS_PEER_PASSWORD;
const WRONG_PASSWORD = 'audit-wrong-marker-9Vt3pL6c';
const GOOGLE_CLIENT_ID = 'audit-client.apps.googleusercontent.com';
const GOOGLE_CLIENT_SECRET = 'GOCSPX-audit-secret-marker-4Hs7';
const ACCOUNT = { email: 'ana@example.com', password: 'una-clave-muy-larga-E2E' };  // the backend's own

let fake, google, googleCertificates, backend, trust, opener, app;
const seen = { replies: [], bus: [], output: '' };

// Every marker the app was given or handed so far: the authorization codes and the session tokens
// are made while the test runs.
function markers() {
  const codes = google.requests.filter((r) => r.path === '/token' && r.form.get('code')).map((r) => r.form.get('code'));
  return [
    OBS_PASSWORD, WRONG_PASSWORD, twitch.accessToken, twitch.refreshToken,
    GOOGLE_CLIENT_SECRET, GOOGLE_ACCESS, GOOGLE_REFRESH, ...codes,
    ACCOUNT.password, ...backend.state.tokens,
  ];
}
const forms = () => markers().flatMap((m) => [m, Buffer.from(m).toString('base64')]);

before(async () => {
  assert.ok(OBS_PASSWORD, 'the OBS peer gives its password');
  fake = await startTwitch();
  googleCertificates = makeCertificates('google');
  google = await startFakeGoogle(googleCertificates.dir);
  backend = await startBackend();
  // One trust file for the three stand-ins, each with its own throwaway CA.
  opener = mkdtempSync(join(tmpdir(), 'vornalith-audit-browser-'));
  trust = join(opener, 'ca-bundle.pem');
  writeFileSync(trust, [fake.env.VORNALITH_TLS_CA_FILE, googleCertificates.caFile, backend.caFile].map((f) => readFileSync(f, 'utf8')).join('\n'));
  const script = join(opener, 'browser');
  writeFileSync(script, '#!/bin/sh\nexit 0\n');
  chmodSync(script, 0o755);
});

after(async () => {
  await stop();
  if (app?.home) rmSync(app.home, { recursive: true, force: true });
  if (opener) rmSync(opener, { recursive: true, force: true });
  await fake?.close();
  await google?.close();
  if (googleCertificates) rmSync(googleCertificates.dir, { recursive: true, force: true });
  await backend?.close();
});

// A fresh home, or (`home`) the folders of the run before.
async function start(home) {
  const folders = home
    ? { HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), TMPDIR: home }
    : {};
  app = await launchApp({
    ...fake.env,
    VORNALITH_TLS_CA_FILE: trust,
    VORNALITH_GOOGLE_AUTH_ORIGIN: google.origin,
    VORNALITH_GOOGLE_TOKEN_ORIGIN: google.origin,
    VORNALITH_GOOGLE_API_ORIGIN: google.origin,
    VORNALITH_ACCOUNT_ORIGIN: backend.origin,
    BROWSER: join(opener, 'browser'),
    DEFAULT_BROWSER: join(opener, 'browser'),
    ...folders,
  });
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

// The system browser's visit to Google's authorization page: it answers with the redirect back
// to the app's loopback listener.
function visitGoogle(url) {
  return new Promise((resolve, reject) => {
    httpsRequest(url, { ca: readFileSync(googleCertificates.caFile) }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 302 ? resolve(res.headers.location) : reject(new Error(`Google answered ${res.statusCode}`))));
    })
      .on('error', reject)
      .end();
  });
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
  for (const form of forms()) assert.ok(!text.includes(form), `${what} holds the marker ${form}`);
}

function assertNoMarkerInFiles(when) {
  let files = 0;
  const all = forms();
  for (const [path, bytes] of filesUnder(app.home)) {
    files += 1;
    for (const form of all) assert.equal(bytes.indexOf(form), -1, `${path} (${when}) holds the marker ${form}`);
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

  // Google: the sign-in (the test follows the authorization page as the system browser would),
  // the broadcasts and one chat poll.
  const authorized = await op('youtube.authorize', { client_id: GOOGLE_CLIENT_ID, client_secret: GOOGLE_CLIENT_SECRET });
  assert.ok(authorized.ok, authorized.error);
  const consent = await visitGoogle(authorized.value.authorization_url);
  assert.equal((await fetch(consent)).status, 200);
  await until(async () => (await op('snapshot')).value?.youtube?.state === 'authorized', 'YouTube signed in', 20000);
  assert.ok((await op('youtube.broadcasts')).ok);
  assert.ok((await op('youtube.messages', { chat_id: CHAT_ID })).ok);

  // The account: a sign-in, the status and a cloud backup of the templates.
  const signedIn = await op('account.login', { email: ACCOUNT.email, password: ACCOUNT.password });
  assert.ok(signedIn.ok, signedIn.error);
  assert.equal((await op('account.status')).value?.state, 'signed_in');
  assert.ok((await op('account.backup', { name: 'Auditoría' })).ok);
  assert.ok((await op('account.backups')).ok);

  // The app used the marker secrets (so their absence below means something).
  assert.ok(fake.state.requests.some((r) => r.headers.authorization === `Bearer ${twitch.accessToken}`), 'the app called Twitch with the marker token');
  assert.ok(google.requests.some((r) => r.form.get('client_secret') === GOOGLE_CLIENT_SECRET), 'the app sent Google the marker client secret');
  assert.ok(google.requests.some((r) => r.headers.authorization === `Bearer ${GOOGLE_ACCESS}`), 'the app called YouTube with the marker token');
  assert.ok(backend.state.requests.some((r) => r.headers.authorization === `Bearer ${backend.state.token}`), 'the app used its session');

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
  // The Google session and the account session come back from the keyring as well.
  assert.ok((await op('youtube.broadcasts')).ok, 'YouTube answers with the stored session');
  assert.equal((await op('account.status')).value?.state, 'signed_in');
  assert.ok((await op('account.logout')).ok);
  assert.ok((await op('youtube.disconnect')).ok);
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
