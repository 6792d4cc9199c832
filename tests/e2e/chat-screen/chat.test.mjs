// The chat screen of the real application with Twitch connected to a stand-in Twitch: Twitch chat
// and a test event in one log, the filter and the search, markup in chat shown as text with no
// element made of it, an emoji drawn in colour by the window's own Chromium, the voice preview
// playing through the page's speech player, a Twitch chat message read aloud, the bot's commands
// saved, and a burst of 200 chat messages in 10 s with no main-thread task of 50 ms or more.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { chatMessageEvent, startTwitch, twitch } from '../twitch/fake-twitch.mjs';

let fake, home, child, browser, page;
let serial = 0;

before(async () => {
  fake = await startTwitch();
  ({ home, child, browser, page } = await launchApp(fake.env));
  const authorized = await callOp(page, 'twitch.authorize', { client_id: twitch.clientId, features: ['chat', 'chat.write'] });
  assert.ok(authorized.ok, authorized.error);
  await until(async () => (await snapshot()).twitch.state === 'connected', 'the connected status');
  await until(() => fake.state.subscriptions.some((s) => s.type === 'channel.chat.message'), 'the chat subscription');
  const granted = await callOp(page, 'permission.set', { capability: 'chat.send', granted: true });
  assert.ok(granted.ok, granted.error);
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
  await fake?.close();
});

async function snapshot() {
  const reply = await callOp(page, 'snapshot');
  assert.ok(reply.ok, reply.error);
  return reply.value;
}

/** One chat message from a viewer, as Twitch's EventSub sends it. */
function chat(user, text) {
  serial += 1;
  fake.notify('channel.chat.message', chatMessageEvent(`00000000-0000-4000-8000-${String(serial).padStart(12, '0')}`, text, user, `${9000 + serial}`));
}

const log = () => page.getByRole('log', { name: 'Mensajes de chat' });
const rows = () => log().locator('.chat-message');

async function go(label) {
  await page.getByRole('navigation', { name: 'Principal' }).getByText(label, { exact: true }).click();
  await until(async () => (await page.locator('h1').textContent()) === label, `the ${label} screen`);
}

test('Twitch chat and a test event share the log; markup stays text and emoji are in colour', async () => {
  await go('Chat');
  chat('ana_stream', '¡Hola a todos! 🎉');
  chat('<img src=x onerror=alert(1)>', '<script>window.hacked = 1</script><b>negrita</b> https://example.com');
  await until(async () => (await rows().count()) === 2, 'two Twitch messages in the log');

  await page.getByRole('button', { name: 'Probar evento' }).click();
  await page.getByRole('combobox', { name: 'Tipo de evento' }).selectOption('chat');
  await page.getByRole('button', { name: 'Enviar prueba' }).click();
  await page.keyboard.press('Escape');
  await until(async () => (await rows().count()) === 3, 'the test event in the log');
  assert.deepEqual(await rows().locator('.chat-source').allTextContents(), ['twitch', 'twitch', 'manual · prueba']);

  assert.equal(await log().locator('img, script, b, a').count(), 0);
  assert.match(await rows().nth(1).textContent(), /<script>window\.hacked = 1<\/script><b>negrita<\/b> https:\/\/example\.com$/);
  assert.equal(await page.evaluate(() => 'hacked' in window), false);

  const filter = page.getByRole('combobox', { name: 'Filtrar plataforma' });
  await filter.selectOption('manual');
  await until(async () => (await rows().count()) === 1, 'only the test event');
  await filter.selectOption('all');
  await page.getByRole('searchbox', { name: 'Buscar mensaje' }).fill('ANA');
  await until(async () => (await rows().count()) === 1, 'only ana_stream');
  assert.match(await rows().first().textContent(), /ana_stream/);
  await page.getByRole('searchbox', { name: 'Buscar mensaje' }).fill('');

  // The emoji's glyph, captured from the window and read back through a canvas of the page.
  await rows().first().scrollIntoViewIfNeeded();
  const box = await rows().first().locator('.chat-text').evaluate((element) => {
    const text = [...element.childNodes].find((node) => node.nodeType === Node.TEXT_NODE && node.textContent.includes('🎉'));
    const range = document.createRange();
    const offset = text.textContent.indexOf('🎉');
    range.setStart(text, offset);
    range.setEnd(text, offset + 2);
    const rect = range.getBoundingClientRect();
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
  });
  assert.ok(box.width > 4, `the emoji has a width (${box.width})`);
  const png = await page.screenshot({ clip: box });
  const coloured = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (Math.max(pixels[i], pixels[i + 1], pixels[i + 2]) - Math.min(pixels[i], pixels[i + 1], pixels[i + 2]) > 100) count++;
    }
    return count;
  }, png.toString('base64'));
  assert.ok(coloured > 20, `the emoji is drawn in colour (${coloured} coloured pixels)`);

  // A message to Twitch from the bot card reaches Helix.
  await page.getByRole('textbox', { name: 'Mensaje para Twitch' }).fill('¡Gracias por venir!');
  await page.getByRole('button', { name: 'Enviar' }).click();
  await page.getByText('Mensaje enviado').waitFor();
  assert.deepEqual(fake.state.chat.at(-1), { broadcaster_id: twitch.userId, message: '¡Gracias por venir!', sender_id: twitch.userId });
});

test('the voice dialog previews the unsaved draft through the speech player', async () => {
  // Every clip the page plays, and every one that played to its end.
  await page.evaluate(() => {
    window.__clips = { played: 0, ended: 0 };
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      window.__clips.played++;
      this.addEventListener('ended', () => window.__clips.ended++, { once: true });
      return play.call(this);
    };
  });
  await page.getByRole('button', { name: 'Configurar lector' }).click();
  const reader = page.getByRole('dialog', { name: 'Configurar lector de voz' });
  // The installed espeak-ng voices: the first Spanish one.
  const voice = reader.getByRole('combobox', { name: 'Voz de espeak-ng instalada' });
  await until(async () => (await voice.locator('option').count()) > 1, 'the installed voices');
  await reader.getByRole('tab', { name: 'Filtros' }).click();
  await reader.getByLabel('Prefijo del nombre').fill('cuenta:');
  await reader.getByRole('button', { name: 'Probar voz' }).click();
  await until(async () => {
    const clips = await page.evaluate(() => window.__clips);
    return clips.played === 1 && clips.ended === 1;
  }, 'the preview played to its end');
  await reader.getByRole('tab', { name: 'Voz' }).click();
  await reader.getByText(/^Motor: .+ · espeak-ng local$/).waitFor();
  assert.equal(await page.locator('.toast-error').count(), 0);
  // Nothing was saved: the draft is still unsaved.
  assert.equal((await snapshot()).voice.prefix, 'dice:');
  await reader.getByRole('button', { name: 'Volver al chat' }).click();
});

test('with the reader on, a Twitch chat message is read aloud through the speech player', async () => {
  const before = await page.evaluate(() => window.__clips.played);
  const voice = (await snapshot()).voice;
  const saved = await callOp(page, 'voice.save', { ...voice, enabled: true, cooldown_secs: 0, only_mention: false, ignore_commands: true });
  assert.ok(saved.ok, saved.error);
  await until(async () => (await snapshot()).voice.enabled === true, 'the reader on');
  chat('lectora', 'Este mensaje se lee en voz alta');
  await until(async () => {
    const clips = await page.evaluate(() => window.__clips);
    return clips.played === before + 1 && clips.ended === before + 1;
  }, 'the chat message read to its end');
  const off = await callOp(page, 'voice.save', { ...voice, enabled: false });
  assert.ok(off.ok, off.error);
});

test('the bot dialog saves a command set', async () => {
  await page.getByRole('button', { name: 'Configurar bot' }).click();
  const bot = page.getByRole('dialog', { name: 'Configurar bot de Twitch' });
  await bot.getByRole('button', { name: 'Personalizar Directo de juegos' }).click();
  await bot.getByRole('switch', { name: 'Responder automáticamente a comandos' }).check({ force: true });
  await bot.getByRole('button', { name: 'Guardar bot' }).click();
  await page.getByText('Comandos guardados').waitFor();
  await until(async () => (await bot.count()) === 0, 'the dialog closed');
  assert.deepEqual((await snapshot()).bot, {
    commands: [
      { cooldown_secs: 30, response: 'El juego de hoy aparece en el título del directo.', trigger: '!juego' },
      { cooldown_secs: 20, response: 'Escribe !join cuando abramos el sorteo.', trigger: '!participar' },
    ],
    enabled: true,
  });
  await page.getByText('Bot activado en ajustes').waitFor();
});

test('a burst of 200 chat messages in 10 s leaves no main-thread task of 50 ms or more', async () => {
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push(Math.round(entry.duration));
    }).observe({ type: 'longtask' });
  });
  for (let i = 0; i < 200; i++) {
    chat(`fan_${i % 37}`, `Mensaje ${i} del directo, ¡vamos! 🔥 ${'texto '.repeat(i % 12)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await until(async () => ((await rows().last().textContent()) ?? '').includes('Mensaje 199 del directo'), 'the last message in the log');
  assert.equal(await rows().count(), 200);
  const longTasks = await page.evaluate(() => window.__longTasks);
  assert.deepEqual(longTasks.filter((duration) => duration >= 50), []);
});
