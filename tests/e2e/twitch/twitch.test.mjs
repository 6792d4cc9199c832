// The Twitch connector in the real application against a stand-in Twitch: sign-in with a device
// code, the subscriptions of the chosen features, a follow, a chat message and a cheer reaching the
// events and the chat history (and a shared-chat line from another channel not reaching them), chat sending refused without the permission and delivered with it,
// a query, the disconnect revoking the token, and no credential anywhere under the app's folders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { chatMessageEvent, followEvent, startTwitch, twitch } from './fake-twitch.mjs';

let fake, home, child, browser, page, opener;

before(async () => {
  fake = await startTwitch();
  // Should the shell open the activation page, the system browser is a script that does nothing.
  opener = mkdtempSync(join(tmpdir(), 'vornalith-twitch-browser-'));
  const script = join(opener, 'browser');
  writeFileSync(script, '#!/bin/sh\nexit 0\n');
  chmodSync(script, 0o755);
  ({ home, child, browser, page } = await launchApp({ ...fake.env, BROWSER: script, DEFAULT_BROWSER: script }));
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
  if (opener) rmSync(opener, { recursive: true, force: true });
  await fake?.close();
});

async function go(label) {
  await page.getByRole('navigation', { name: 'Principal' }).getByText(label, { exact: true }).click();
}

async function snapshot() {
  const reply = await callOp(page, 'snapshot');
  assert.ok(reply.ok, reply.error);
  return reply.value;
}

// Every file under `dir`, its bytes.
function* filesUnder(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* filesUnder(path);
    else if (entry.isFile()) yield [path, readFileSync(path)];
  }
}

test('sign in with a device code and follow the channel', async () => {
  await go('Integraciones');
  const card = page.locator('.platform-card', { hasText: 'Twitch' }).first();
  await card.getByText('Configuración avanzada de Twitch').click();
  await card.getByPlaceholder('Client ID de tu aplicación').fill(twitch.clientId);
  for (const label of ['Seguidores', 'Cheers', 'Lectura del chat', 'Enviar mensajes / bot']) {
    const toggle = card.locator('label.toggle-row', { hasText: label }).locator('input');
    if (!(await toggle.isChecked())) await toggle.check({ force: true });
  }
  await card.getByRole('button', { name: 'Iniciar sesión con Twitch' }).click();
  await card.locator('.device-code', { hasText: twitch.userCode }).waitFor({ timeout: 20000 }).catch(() => {});
  await until(async () => (await snapshot()).twitch.state === 'connected', 'the connected status');
  const status = (await snapshot()).twitch;
  assert.equal(status.login, twitch.login);
  assert.equal(status.user_id, twitch.userId);

  const device = fake.state.requests.find((r) => r.path === '/oauth2/device');
  const scopes = new URLSearchParams(device.body).get('scopes').split(' ');
  assert.ok(scopes.includes('user:read:chat') && scopes.includes('moderator:read:followers') && scopes.includes('bits:read'));
  assert.ok(scopes.includes('user:write:chat'));
  const types = fake.state.subscriptions.map((s) => s.type);
  assert.deepEqual(types, ['stream.online', 'stream.offline', 'channel.follow', 'channel.cheer', 'channel.chat.message']);
  for (const s of fake.state.subscriptions) assert.equal(s.transport.session_id, 'e2e-session');
  assert.deepEqual(status.subscriptions, types);

  // Leaving the screen keeps the Client ID of the sign-in in the field.
  await go('Chat');
  await go('Integraciones');
  const field = page.locator('.platform-card', { hasText: 'Twitch' }).first().getByPlaceholder('Client ID de tu aplicación');
  assert.equal(await field.inputValue(), twitch.clientId);
});

test('a follow, a chat message and a cheer become events and chat history', async () => {
  fake.notify('channel.follow', followEvent());
  // A line that a shared-chat session brings from another channel is not this channel's chat.
  fake.notify('channel.chat.message', {
    ...chatMessageEvent('e03f6d5d-8ec8-4c63-b473-9e5fe61e289b', 'Hola desde otro canal', 'guest_viewer', '7777'),
    source_broadcaster_user_id: '112233', source_broadcaster_user_login: 'streamer33',
    source_broadcaster_user_name: 'streamer33', source_message_id: 'e03f6d5d-8ec8-4c63-b473-9e5fe61e289b',
    source_badges: [],
  });
  fake.notify('channel.chat.message', chatMessageEvent('cc106a89-1814-919d-454c-f4f2f970aae7', 'Hola chat'));
  fake.notify('channel.cheer', {
    is_anonymous: false, user_id: '9001', user_login: 'bits_fan', user_name: 'Bits_Fan', broadcaster_user_id: twitch.userId,
    broadcaster_user_login: twitch.login, broadcaster_user_name: 'Streamer_E2E', message: 'Cheer100', bits: 100,
  });
  await until(async () => (await snapshot()).events.filter((e) => e.source === 'twitch').length === 3, 'three Twitch events');
  const state = await snapshot();
  const kinds = Object.fromEntries(state.events.filter((e) => e.source === 'twitch').map((e) => [e.kind, e]));
  assert.equal(kinds.follow.user, 'Cool_User');
  assert.equal(kinds.cheer.value, 100);
  assert.equal(kinds.cheer.message, 'Cheer100');
  assert.equal(kinds.chat.message, 'Hola chat');
  assert.ok(state.chat_messages.some((e) => e.source === 'twitch' && e.message === 'Hola chat' && e.user === 'viewer32'));
  assert.ok(!state.chat_messages.some((e) => e.user === 'guest_viewer'));
});

test('chat sending needs the permission, and a query answers', async () => {
  const refused = await callOp(page, 'twitch.send', { message: 'hola desde vornalith' });
  assert.deepEqual(refused, { ok: false, error: 'Activa el permiso de enviar mensajes en Configuración' });
  assert.equal(fake.state.chat.length, 0);
  const granted = await callOp(page, 'permission.set', { capability: 'chat.send', granted: true });
  assert.ok(granted.ok, granted.error);
  const sent = await callOp(page, 'twitch.send', { message: 'hola desde vornalith' });
  assert.ok(sent.ok, sent.error);
  assert.equal(sent.value.data[0].is_sent, true);
  assert.deepEqual(fake.state.chat, [{ broadcaster_id: twitch.userId, message: 'hola desde vornalith', sender_id: twitch.userId }]);

  const channel = await callOp(page, 'twitch.query', { resource: 'channels' });
  assert.ok(channel.ok, channel.error);
  assert.equal(channel.value.data[0].title, 'Directo de prueba');
  const query = fake.state.requests.find((r) => r.path === '/helix/channels');
  assert.equal(query.query, `?broadcaster_id=${twitch.userId}`);
});

test('disconnect revokes the token, and no credential is under the app folders', async () => {
  const done = await callOp(page, 'twitch.disconnect');
  assert.deepEqual(done, { ok: true, value: { ok: true } });
  assert.deepEqual(fake.state.revoked, [twitch.accessToken]);
  const status = (await snapshot()).twitch;
  assert.equal(status.state, 'disconnected');
  assert.equal(status.user_id, '');
  for (const [path, bytes] of filesUnder(home)) {
    for (const secret of [twitch.accessToken, twitch.refreshToken, twitch.deviceCode])
      assert.equal(bytes.indexOf(secret), -1, `${secret} found in ${path}`);
  }
  for (const secret of [twitch.accessToken, twitch.refreshToken, twitch.deviceCode])
    assert.equal(child.output.indexOf(secret), -1, `${secret} in the app's output`);
});
