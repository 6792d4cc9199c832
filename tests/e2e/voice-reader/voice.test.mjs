// The voice reader of the real application: the installed espeak-ng voices in the catalogue, a
// clip of the local voice playing in the page right after a fresh start, and a preview of the
// page's own speech player. Everything in the page is evaluated through a raw DevTools session
// without a user gesture (a test driver's own evaluate would count as one and hide a refusal).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { appEnvironment, appPath, startApp, waitFor } from '../desktop-shell/helpers.mjs';
import { installVisibilityShim } from '../frontend-screens/app.mjs';

let home, child, browser, page, devtools;

async function evaluate(expression) {
  const { result, exceptionDetails } = await devtools.send('Runtime.evaluate', {
    expression,
    awaitPromise: true,
    returnByValue: true,
    userGesture: false,
  });
  if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
  return result.value;
}

const pageReady = () => evaluate("document.readyState === 'complete' && !!window.vornalith && !!document.querySelector('.app-shell')");

before(async () => {
  const app = appPath('vornalith');
  assert.ok(existsSync(app), `the application is built at ${app}`);
  let port, env;
  ({ home, port, env } = await appEnvironment('vornalith-voice-'));
  child = startApp(app, env);
  const cdp = `http://127.0.0.1:${port}`;
  // A loaded machine may take a while to start the web engine.
  await waitFor(async () => (await fetch(`${cdp}/json/version`)).ok, 'the debugging port', 90000);
  browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  page = await waitFor(() => browser.contexts()[0]?.pages()[0], 'the app page');
  devtools = await page.context().newCDPSession(page);
  await waitFor(() => page.url() === 'app://localhost/index.html', 'the first load');
  await waitFor(pageReady, 'the page and its bridge', 90000);
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
});

// First, while nobody has touched the window.
test('a clip of the local voice plays after a fresh start without a user gesture', async () => {
  const outcome = await evaluate(`(async () => {
    const activated = navigator.userActivation.hasBeenActive;
    const clip = await window.vornalith.invoke('app_command', {
      op: 'voice.render', input: { text: 'Hola, bienvenidos al directo', lang: 'es-ES' } });
    const bytes = Uint8Array.from(atob(clip.audio), (c) => c.charCodeAt(0));
    const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: clip.mime })));
    const playing = new Promise((res) => audio.addEventListener('playing', () => res('playing'), { once: true }));
    let state;
    try {
      await audio.play();
      state = await Promise.race([playing, new Promise((res) => setTimeout(() => res('no playing event'), 15000))]);
    } catch (err) {
      state = err.name;
    }
    audio.pause();
    return { activated, mime: clip.mime, voice: clip.voice, state };
  })()`);
  assert.deepEqual(outcome, { activated: false, mime: 'audio/wav', voice: 'Spanish (Spain)', state: 'playing' });
});

test('the catalogue lists the installed espeak-ng voices', async () => {
  const catalog = await evaluate("window.vornalith.invoke('app_command', { op: 'voice.catalog', input: {} })");
  assert.equal(catalog.native, true);
  assert.ok(catalog.voices.length > 20, `${catalog.voices.length} voices`);
  assert.ok(catalog.voices.some((v) => v.id === 'roa/es' && v.lang === 'es' && v.name === 'Spanish (Spain)'));
  assert.ok(catalog.voices.some((v) => v.id === 'gmw/en-US' && v.lang === 'en-US'));
});

// Reaches the page's one speech player the way React's developer tools reach components: from the
// fiber React keeps on the root element, the player is the value of the shell's ref that has
// `preview` and `feed`. Audio elements the page makes from then on are recorded.
const instrumentation = `(() => {
  const root = document.getElementById('root');
  const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
  let player = null;
  const stack = [root[key]];
  while (stack.length && !player) {
    const fiber = stack.pop();
    if (!fiber) continue;
    for (let hook = fiber.memoizedState; hook && typeof hook === 'object' && 'next' in hook; hook = hook.next) {
      const value = hook.memoizedState?.current;
      if (value && typeof value.preview === 'function' && typeof value.feed === 'function') player = value;
    }
    stack.push(fiber.child, fiber.sibling);
  }
  window.__player = player;
  window.__audios = [];
  const NativeAudio = window.Audio;
  window.Audio = function (url) {
    const audio = new NativeAudio(url);
    audio.addEventListener('playing', () => { audio.__played = true; });
    window.__audios.push(audio);
    return audio;
  };
  return !!player;
})()`;

test("a preview of the page's speech player renders and plays", async () => {
  assert.equal(await evaluate(instrumentation), true, 'the speech player is mounted');
  const activated = await evaluate(`(() => {
    window.__player.preview(undefined, 'Hola, esto es una prueba de la voz');
    return navigator.userActivation.hasBeenActive;
  })()`);
  assert.equal(activated, false);
  await waitFor(() => evaluate('window.__audios.some((a) => a.__played)'), 'the preview playing', 30000);
  const played = await evaluate('window.__audios.map((a) => ({ volume: a.volume, rate: a.playbackRate, blob: a.src.startsWith("blob:") }))');
  assert.deepEqual(played, [{ volume: 0.8, rate: 1, blob: true }]);
  const toast = await evaluate("document.querySelector('.toast')?.textContent ?? null");
  assert.equal(toast, null, 'no error was reported');
});

// Last: clicking counts as a user gesture, which the tests above must not have had.
test('the reader dialog names espeak-ng and counts its Spanish voice for es-ES', async () => {
  await installVisibilityShim(page);
  await page.getByRole('navigation', { name: 'Principal' }).getByText('Chat', { exact: true }).click();
  await page.getByText('espeak-ng · es-ES').waitFor();
  await page.getByRole('button', { name: 'Configurar lector' }).click();
  const reader = page.getByRole('dialog', { name: 'Configurar lector de voz' });
  const engines = await reader.getByRole('combobox', { name: 'Motor de voz' }).locator('option').allTextContents();
  assert.deepEqual(engines, ['espeak-ng · voces instaladas · sin Internet', 'Bot Voice · Google Translate · online']);
  const voices = reader.getByRole('combobox', { name: 'Voz de espeak-ng instalada' }).locator('option');
  await waitFor(async () => (await voices.count()) > 20, 'the installed voices');
  assert.ok((await voices.allTextContents()).includes('Spanish (Spain) · es'));
  // The stored language es-ES is spoken by the voice "es": it is offered, not "no instalado".
  const first = reader.getByRole('combobox', { name: 'Idioma de voz' }).locator('option').first();
  assert.deepEqual(await first.evaluate((o) => [o.value, o.textContent, o.disabled]), ['es-ES', 'es-ES', false]);
  await reader.getByText(/^Solo se muestran voces que espeak-ng tiene instaladas\./).waitFor();
  assert.equal(await page.getByText(/Windows/).count(), 0);
});
