// The chat bot and the interactions in the real application against a loopback Twitch: the
// streamer signs in with a device code, a chat command is answered through Helix once and then
// held by its cooldown, "!vote 2" counts in the open poll, chatters earn points on the
// leaderboard, and a manual entry and the finish are made from the interactions screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { chatMessageEvent, startTwitch, twitch as streamer } from '../twitch/fake-twitch.mjs';

let twitch, home, child, browser, page;

before(async () => {
  twitch = await startTwitch();
  ({ home, child, browser, page } = await launchApp(twitch.env));
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
  await twitch?.close();
});

async function ok(op, input) {
  const reply = await callOp(page, op, input);
  assert.ok(reply.ok, `${op}: ${reply.error}`);
  return reply.value;
}

async function toastSaying(text) {
  const toast = page.locator('.toast', { hasText: text });
  await toast.waitFor({ timeout: 20000 }).catch(async (err) => {
    const shown = await page.locator('.toast').allTextContents();
    throw new Error(`no toast "${text}" (on screen: ${JSON.stringify(shown)}): ${err.message}`);
  });
  await toast.getByRole('button', { name: 'Cerrar notificación' }).click();
}

const card = (name) => page.locator('section.interaction-card').filter({ has: page.getByRole('heading', { name, exact: true }) });
const sentTexts = () => twitch.state.chat.map((message) => message.message);
// A chat message from the viewer `user` (id `userId`) on the open EventSub sessions.
const chat = (user, userId, text) => twitch.notify('channel.chat.message', chatMessageEvent(randomUUID(), text, user, userId));

test('the bot answers once per cooldown and chat votes, points and the screen meet in the poll', async () => {
  // Sign-in with a device code; the session subscribes on Twitch's welcome.
  const device = await ok('twitch.authorize', { client_id: streamer.clientId, features: ['chat', 'chat.write'] });
  assert.equal(device.user_code, streamer.userCode);
  await until(async () => (await ok('snapshot')).twitch.state === 'connected' && twitch.state.subscriptions.length >= 1,
    'a connected Twitch session', 60000);

  await ok('permission.set', { capability: 'chat.send', granted: true });
  await ok('bot.save', {
    enabled: true,
    commands: [
      { trigger: '!hola', response: '¡Hola, {user}! Bienvenida', cooldown_secs: 60 },
      { trigger: '!reglas', response: 'Normas para {user}', cooldown_secs: 30 },
    ],
  });

  // A poll made on the screen from its template.
  await page.getByRole('navigation', { name: 'Principal' }).getByText('Interacciones', { exact: true }).click();
  await page.getByRole('button', { name: 'Personalizar La comunidad decide' }).click();
  await page.getByRole('dialog', { name: 'Crear votación' }).getByRole('button', { name: 'Crear interacción' }).click();
  await toastSaying('Interacción creada');
  const poll = card('La comunidad decide');
  await poll.waitFor();

  chat('Ana', '42', '!HOLA a todos');
  await until(() => twitch.state.chat.length >= 1, 'the reply to !hola');
  assert.deepEqual(twitch.state.chat[0], { broadcaster_id: streamer.userId, message: '¡Hola, Ana! Bienvenida', sender_id: streamer.userId });

  // The same command within its cooldown gets no reply; the streamer's own message none either;
  // another viewer's command does, after them.
  chat('Bea', '43', '!hola');
  chat('Ana', '42', '!vote 2');
  chat('LunaPlays', streamer.userId, '!reglas');
  chat('Bea', '43', '!reglas');
  await until(() => sentTexts().includes('Normas para Bea'), 'the reply to !reglas');
  assert.deepEqual(sentTexts(), ['¡Hola, Ana! Bienvenida', 'Normas para Bea']);

  // "!vote 2" counts for the second option, and every chatter holds a point.
  const charla = poll.locator('li', { hasText: '2. Charla' });
  await until(async () => (await charla.textContent()).endsWith('1 voto'), 'the chat vote on the screen');
  const leaderboard = page.locator('section.leaderboard-card');
  await until(async () => (await leaderboard.textContent()).includes('Primeros 3 de 3'), 'the chatters on the leaderboard');
  assert.match(await leaderboard.locator('li', { hasText: 'Ana' }).textContent(), /1 pt$/);
  assert.match(await leaderboard.locator('li', { hasText: 'Bea' }).textContent(), /1 pt$/);
  const board = (await ok('snapshot')).leaderboard.map((row) => `${row.id}:${row.name}:${row.balance}`).sort();
  assert.deepEqual(board, [`twitch:${streamer.userId}:LunaPlays:1`, 'twitch:42:Ana:1', 'twitch:43:Bea:1']);

  // A manual entry for the third option, then the finish: a tie between the two voted options.
  await poll.getByLabel('Participante manual').fill('Caro');
  await poll.getByLabel('Voto manual').selectOption({ label: 'Reto' });
  await poll.getByRole('button', { name: 'Añadir participación' }).click();
  await toastSaying('Participación manual guardada');
  await until(async () => (await poll.locator('li', { hasText: '3. Reto' }).textContent()).endsWith('1 voto'), 'the manual vote');
  await poll.getByRole('button', { name: 'Finalizar' }).click();
  await toastSaying('Resultado guardado');
  await until(async () => (await poll.textContent()).includes('Resultado: Charla · empate · Reto'), 'the result on the card');
  assert.equal(await poll.getByText('Finalizada').count(), 1);
  assert.equal(await poll.getByRole('button', { name: 'Finalizar' }).count(), 0);

  // A vote after the finish is refused and counts nowhere.
  const late = await callOp(page, 'interaction.enter', { id: (await ok('snapshot')).interactions[0].id, user: 'Dani', choice: 0 });
  assert.deepEqual(late, { ok: false, error: 'La interacción ha terminado' });
  assert.deepEqual(sentTexts(), ['¡Hola, Ana! Bienvenida', 'Normas para Bea']);
  const executions = (await ok('snapshot')).executions.filter((row) => row.rule_id === 'bot').map((row) => `${row.status}:${row.detail}`);
  assert.deepEqual(executions.sort(), ['success:!hola', 'success:!reglas']);
});
