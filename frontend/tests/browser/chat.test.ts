// @vitest-environment node
// The chat screen in a real Chromium, as the desktop window shows it: Twitch chat and a test event
// in one log, markup shown as text, emoji drawn in colour, the voice preview played, the bot's
// commands saved, and a burst of chat that keeps the page responsive. With SCREENSHOT_DIR set,
// the screen and its dialogs are also saved there as pictures.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktopPage, saveScreenshots, useHarness } from './harness';
import { studioSnapshot } from './fixtures';

const harness = useHarness();

const start = Date.UTC(2026, 11, 30, 21, 14, 3);
type ChatEvent = Record<string, unknown>;

/** 0.3 s of a 440 Hz tone as a 16-bit mono WAV, in Base64. */
function toneWav(): string {
  const rate = 8000;
  const samples = Math.round(rate * 0.3);
  const bytes = Buffer.alloc(44 + samples * 2);
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(36 + samples * 2, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * 2, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) bytes.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return bytes.toString('base64');
}

/**
 * The native side of a connected Twitch channel: chat arrives as the core would announce it (the
 * event is stored in the chat history, newest first, at most 200, and published on the bus), and
 * the screen's ops answer as the core's do.
 */
function channel() {
  const snapshot = studioSnapshot() as Record<string, unknown> & { chat_messages: ChatEvent[]; [key: string]: any };
  snapshot.twitch = { state: 'connected', error: null, login: 'lunaplays', user_id: '41', scopes: ['user:write:chat'], subscriptions: [] };
  snapshot.permissions = { 'chat.send': true };
  snapshot.chat_messages = [];
  const renders: Array<Record<string, unknown>> = [];
  const sent: string[] = [];
  let serial = 0;
  const chat = (user: string, message: string, changes: ChatEvent = {}): ChatEvent => ({
    id: `chat-${++serial}`, source: 'twitch', kind: 'chat', user, message, value: null, at: start + serial * 1000,
    simulated: false, historical: false, actor_id: `a${serial}`, reward_id: '', ...changes,
  });
  const store = (event: ChatEvent) => {
    snapshot.chat_messages = [event, ...snapshot.chat_messages].slice(0, 200);
    return { type: 'event', event };
  };
  const handle = (command: string, args: unknown) => {
    if (command !== 'app_command') throw `Comando desconocido: ${command}`;
    const { op, input } = args as { op: string; input: Record<string, any> };
    switch (op) {
      case 'snapshot':
        return snapshot;
      case 'account.status':
        return { state: 'signed_out' };
      case 'event.simulate':
        pendingBus.push(store(chat('Streamer', 'Mensaje de prueba de vornalith', { source: 'manual', simulated: true, kind: input.kind })));
        return { ok: true };
      case 'twitch.send':
        sent.push(input.message);
        return { data: [{ message_id: 'm1', is_sent: true }] };
      case 'voice.catalog':
        if (catalogFails) throw 'No se pudo iniciar el motor de voz';
        return { voices: [{ id: 'es-ES/jorge', name: 'Jorge', lang: 'es-ES' }], native: true };
      case 'voice.render':
        renders.push(input);
        if (input.engine === 'windows' && localVoiceMissing) throw 'La voz o el idioma elegido no están instalados. Selecciona una voz disponible o el motor Bot Voice online.';
        return { mime: 'audio/wav', audio: toneWav(), voice: 'Jorge', lang: input.lang };
      case 'voice.save':
        snapshot.voice = input;
        return { ok: true };
      case 'bot.save':
        snapshot.bot = input;
        return { ok: true };
      default:
        throw `Operación desconocida: ${op}`;
    }
  };
  const pendingBus: unknown[] = [];
  let localVoiceMissing = false;
  const loseLocalVoice = () => (localVoiceMissing = true);
  let catalogFails = false;
  const failCatalog = () => (catalogFails = true);
  return { snapshot, handle, chat, store, renders, sent, pendingBus, loseLocalVoice, failCatalog };
}

const go = async (page: Page, label: string) => {
  await page.getByRole('navigation', { name: 'Principal' }).getByText(label, { exact: true }).click();
  await expect.poll(() => page.locator('h1').textContent()).toBe(label);
};

/** Counts every clip the page plays, and every one that played to its end. */
async function countClips(page: Page): Promise<() => Promise<{ played: number; ended: number }>> {
  await page.evaluate(() => {
    const w = window as unknown as { clips: { played: number; ended: number } };
    w.clips = { played: 0, ended: 0 };
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      w.clips.played++;
      this.addEventListener('ended', () => w.clips.ended++, { once: true });
      return play.call(this);
    };
  });
  return () => page.evaluate(() => (window as unknown as { clips: { played: number; ended: number } }).clips);
}

const logRows = (page: Page) => page.getByRole('log', { name: 'Mensajes de chat' }).locator('.chat-message');

/** The pixels of a box of the page, read back through a canvas of a blank page. */
async function pixelsOf(page: Page, box: { x: number; y: number; width: number; height: number }): Promise<number[]> {
  const png = await page.screenshot({ clip: box });
  const blank = await page.context().newPage();
  try {
    return await blank.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(0, 0, image.width, image.height).data);
    }, png.toString('base64'));
  } finally {
    await blank.close();
  }
}

describe('the chat screen in Chromium', () => {
  it('shows Twitch chat and a test event in one log, filtered and searched, markup as text and emoji in colour', { timeout: 30_000 }, async () => {
    const side = channel();
    const { page, context, emit } = await openDesktopPage(harness, side.handle);
    await go(page, 'Chat');
    await page.getByText('Aquí empieza la conversación').waitFor();

    await emit('vornalith:event', side.store(side.chat('ana_stream', '¡Hola a todos! 🎉')));
    await emit('vornalith:event', side.store(side.chat('<img src=x onerror=alert(1)>', '<script>window.hacked = 1</script><b>negrita</b> https://example.com')));
    await page.getByRole('button', { name: 'Probar evento' }).click();
    await page.getByRole('combobox', { name: 'Tipo de evento' }).selectOption('chat');
    await page.getByRole('button', { name: 'Enviar prueba' }).click();
    await page.getByText('Evento de prueba enviado').waitFor();
    for (const message of side.pendingBus.splice(0)) await emit('vornalith:event', message);
    await page.keyboard.press('Escape');
    await expect.poll(() => logRows(page).count()).toBe(3);
    expect(await logRows(page).locator('.chat-source').allTextContents()).toEqual(['twitch', 'twitch', 'manual · prueba']);

    // Markup arrives as text: no element is made of it and nothing runs.
    const log = page.getByRole('log', { name: 'Mensajes de chat' });
    expect(await log.locator('img, script, b, a').count()).toBe(0);
    expect(await logRows(page).nth(1).textContent()).toContain('<script>window.hacked = 1</script><b>negrita</b> https://example.com');
    expect(await page.evaluate(() => 'hacked' in window)).toBe(false);

    await page.getByRole('combobox', { name: 'Filtrar plataforma' }).selectOption('manual');
    await expect.poll(() => logRows(page).allTextContents()).toEqual([expect.stringContaining('Mensaje de prueba de vornalith')]);
    await page.getByRole('combobox', { name: 'Filtrar plataforma' }).selectOption('all');
    await page.getByRole('searchbox', { name: 'Buscar mensaje' }).fill('ANA');
    await expect.poll(() => logRows(page).count()).toBe(1);
    await page.getByRole('searchbox', { name: 'Buscar mensaje' }).fill('');

    // The emoji is drawn by the colour font: its glyph holds strongly coloured pixels.
    await logRows(page).first().scrollIntoViewIfNeeded();
    const box = await logRows(page).first().locator('.chat-text').evaluate((element) => {
      const text = [...element.childNodes].find((node) => node.nodeType === Node.TEXT_NODE && node.textContent!.includes('🎉'))!;
      const range = document.createRange();
      const offset = text.textContent!.indexOf('🎉');
      range.setStart(text, offset);
      range.setEnd(text, offset + 2);
      const rect = range.getBoundingClientRect();
      return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
    });
    expect(box.width).toBeGreaterThan(4);
    const pixels = await pixelsOf(page, box);
    let coloured = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (Math.max(r, g, b) - Math.min(r, g, b) > 100) coloured++;
    }
    expect(coloured).toBeGreaterThan(20);

    // A message to Twitch from the bot card.
    await page.getByRole('textbox', { name: 'Mensaje para Twitch' }).fill('¡Gracias por venir!');
    await page.getByRole('button', { name: 'Enviar' }).click();
    await page.getByText('Mensaje enviado').waitFor();
    expect(side.sent).toEqual(['¡Gracias por venir!']);
    await saveScreenshots(page, 'chat');
    await context.close();
  });

  it('plays the voice preview of the unsaved draft and saves the bot’s commands', { timeout: 30_000 }, async () => {
    const side = channel();
    const { page, context } = await openDesktopPage(harness, side.handle);
    await go(page, 'Chat');
    await page.getByRole('button', { name: 'Configurar lector' }).click();
    const reader = page.getByRole('dialog', { name: 'Configurar lector de voz' });
    await reader.getByRole('combobox', { name: 'Voz de espeak-ng instalada' }).selectOption('es-ES/jorge');
    await reader.getByRole('tab', { name: 'Filtros' }).click();
    await reader.getByLabel('Prefijo del nombre').fill('cuenta:');
    await saveScreenshots(page, 'chat-reader-filters');
    await reader.getByRole('tab', { name: 'Voz' }).click();
    await saveScreenshots(page, 'chat-reader-voice');
    const clips = await countClips(page);
    await reader.getByRole('button', { name: 'Probar voz' }).click();
    // The clip is rendered with the draft's voice and played to its end; the queue is idle again.
    await expect.poll(() => side.renders.length).toBe(1);
    expect(side.renders[0]).toEqual({ text: 'vornalith está listo para leer el chat de tu comunidad.', lang: 'es-ES', engine: 'windows', voice_id: 'es-ES/jorge' });
    await expect.poll(clips, { timeout: 10_000 }).toEqual({ played: 1, ended: 1 });
    await reader.getByText('Motor: Jorge · es-ES · espeak-ng local').waitFor();
    await reader.getByRole('tab', { name: 'Cola' }).click();
    await reader.getByRole('status').filter({ hasText: 'En espera · 0/10 pendientes' }).waitFor();
    expect(await page.locator('.toast-error').count()).toBe(0);
    await reader.getByRole('button', { name: 'Volver al chat' }).click();

    await page.getByRole('button', { name: 'Configurar bot' }).click();
    const bot = page.getByRole('dialog', { name: 'Configurar bot de Twitch' });
    await bot.getByRole('button', { name: 'Personalizar Directo de juegos' }).click();
    // A new row is scrolled into the dialog's view with its trigger focused; its fields are named.
    await bot.getByRole('button', { name: 'Añadir comando' }).click();
    const trigger = bot.getByRole('textbox', { name: 'Comando 3' });
    await expect.poll(() => trigger.evaluate((el) => el === document.activeElement)).toBe(true);
    const row = bot.locator('.command-row').nth(2);
    const body = bot.getByRole('region', { name: 'Contenido de Configurar bot de Twitch' });
    const [rowBox, bodyBox] = [await row.boundingBox(), await body.boundingBox()];
    expect(rowBox!.y).toBeGreaterThanOrEqual(bodyBox!.y);
    expect(rowBox!.y + rowBox!.height).toBeLessThanOrEqual(bodyBox!.y + bodyBox!.height + 1);
    expect(await body.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    for (const name of ['Respuesta 3', 'Cooldown de !comando3 (segundos) 3']) expect(await bot.getByLabel(name, { exact: true }).count()).toBe(1);
    await bot.getByRole('button', { name: 'Eliminar comando 3' }).click();
    await bot.getByRole('switch', { name: 'Responder automáticamente a comandos' }).check({ force: true });
    await saveScreenshots(page, 'chat-bot');
    await bot.getByRole('button', { name: 'Guardar bot' }).click();
    await page.getByText('Comandos guardados').waitFor();
    await expect.poll(() => bot.count()).toBe(0);
    expect(side.snapshot.bot).toEqual({
      enabled: true,
      commands: [
        { trigger: '!juego', response: 'El juego de hoy aparece en el título del directo.', cooldown_secs: 30 },
        { trigger: '!participar', response: 'Escribe !join cuando abramos el sorteo.', cooldown_secs: 20 },
      ],
    });
    await page.getByText('Bot activado en ajustes').waitFor();
    await expect.poll(() => page.getByText('Cambios sin guardar').count()).toBe(1);
    await context.close();
  });

  it('names the local engine, empties the voices on a failed refresh, and after a local error saves the online voice and plays the test', { timeout: 30_000 }, async () => {
    const side = channel();
    side.loseLocalVoice();
    const { page, context } = await openDesktopPage(harness, side.handle);
    await go(page, 'Chat');
    await page.getByText('espeak-ng · es-ES').waitFor();
    await page.getByRole('button', { name: 'Configurar lector' }).click();
    const reader = page.getByRole('dialog', { name: 'Configurar lector de voz' });
    const engines = await reader.getByRole('combobox', { name: 'Motor de voz' }).locator('option').allTextContents();
    expect(engines).toEqual(['espeak-ng · voces instaladas · sin Internet', 'Bot Voice · Google Translate · online']);
    await reader.getByText(/^Solo se muestran voces que espeak-ng tiene instaladas\./).waitFor();
    expect(await page.getByText(/Windows/).count()).toBe(0);
    // A failed refresh of the installed voices leaves no list, not the last good one.
    const voices = reader.getByRole('combobox', { name: 'Voz de espeak-ng instalada' }).locator('option');
    await expect.poll(() => voices.allTextContents()).toEqual(['Automática según idioma', 'Jorge · es-ES']);
    side.failCatalog();
    await reader.getByRole('button', { name: 'Actualizar voces instaladas' }).click();
    await reader.getByText('No se pudo iniciar el motor de voz').waitFor();
    expect(await voices.allTextContents()).toEqual(['Automática según idioma']);
    const clips = await countClips(page);
    await reader.getByRole('button', { name: 'Probar voz' }).click();
    await reader.getByRole('alert').filter({ hasText: 'La voz o el idioma elegido no están instalados' }).waitFor();
    await reader.getByRole('button', { name: 'Usar Bot Voice online y probar' }).click();
    await page.getByText('Bot Voice online guardado').waitFor();
    await expect.poll(clips, { timeout: 10_000 }).toEqual({ played: 1, ended: 1 });
    expect(side.renders.at(-1)).toMatchObject({ engine: 'bot_voice', voice_id: '', lang: 'es-ES' });
    expect(side.snapshot.voice).toMatchObject({ engine: 'bot_voice' });
    await context.close();
  });

  it('takes a burst of 200 chat messages in 10 s with no main-thread task of 50 ms or more', { timeout: 40_000 }, async () => {
    const side = channel();
    for (let i = 0; i < 20; i++) side.store(side.chat(`viewer${i}`, `mensaje inicial ${i} 😀`));
    const { page, context, emit } = await openDesktopPage(harness, side.handle);
    await go(page, 'Chat');
    await expect.poll(() => logRows(page).count()).toBe(20);
    await page.evaluate(() => {
      const w = window as unknown as { longTasks: number[] };
      w.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.longTasks.push(entry.duration);
      }).observe({ type: 'longtask' });
    });
    for (let i = 0; i < 200; i++) {
      await emit('vornalith:event', side.store(side.chat(`fan_${i % 37}`, `Mensaje ${i} del directo, ¡vamos! 🔥 ${'texto '.repeat(i % 12)}`)));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await expect.poll(() => logRows(page).last().textContent(), { timeout: 10_000 }).toContain('Mensaje 199 del directo');
    expect(await logRows(page).count()).toBe(200);
    const longTasks = await page.evaluate(() => (window as unknown as { longTasks: number[] }).longTasks);
    expect(longTasks.filter((duration) => duration >= 50)).toEqual([]);
    await context.close();
  });
});
