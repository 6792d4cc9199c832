// Browser side of the suite: Debian's chromium through playwright-core, pages instrumented so a
// test can see what the renderer did with its feed, its sounds and the page's security policy.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const screenshotsDir = path.resolve(here, '../screenshots');

export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

// Runs in the page before any of its scripts. The renderer leaves no globals; these counters are
// the test's own window onto it.
function probe() {
  const feed = { attempts: 0, opens: 0, closes: 0, handled: 0, urls: [] };
  const media = { plays: [], ended: 0, errors: 0, pauses: 0 };
  const csp = [];
  window.__probe = { feed, media, csp };
  window.__probe.globals = Object.keys(window);
  const Native = window.WebSocket;
  class ProbeSocket extends Native {
    constructor(url, protocols) {
      super(url, protocols);
      feed.attempts += 1;
      feed.urls.push(String(url));
      this.addEventListener('open', () => { feed.opens += 1; });
      this.addEventListener('close', () => { feed.closes += 1; });
    }
    get onmessage() { return super.onmessage; }
    set onmessage(fn) {
      super.onmessage = fn && ((e) => {
        try { return fn.call(this, e); } finally { feed.handled += 1; }
      });
    }
  }
  window.WebSocket = ProbeSocket;
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    media.plays.push({ src: this.src, volume: this.volume });
    this.addEventListener('ended', () => { media.ended += 1; });
    this.addEventListener('error', () => { media.errors += 1; });
    return play.call(this);
  };
  const pause = HTMLMediaElement.prototype.pause;
  HTMLMediaElement.prototype.pause = function () {
    media.pauses += 1;
    return pause.call(this);
  };
  document.addEventListener('securitypolicyviolation', (e) => {
    csp.push(e.violatedDirective + ' ' + e.blockedURI);
  });
}

export async function openPage(browser, feed, id, options = {}) {
  const { query = '', viewport = { width: 1920, height: 1080 }, clock = null, wait = true } = options;
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e));
    if (clock !== null) {
      // the installed clock runs until paused; pause it well ahead so a slow start cannot pass it
      await page.clock.install({ time: clock });
      await page.clock.pauseAt(clock + 60000);
    }
    await page.addInitScript(probe);
    await page.goto(feed.url(id, query));
    if (wait) await waitFor(page, () => window.__probe.feed.handled >= 1, null, 'the first model');
    return page;
  } catch (e) {
    await context.close().catch(() => {});
    throw e;
  }
}

export async function closePage(page) {
  await page.context().close();
}

// Polls a page condition from here, so it works whether or not the page's timers are faked.
export async function waitFor(page, fn, arg = null, what = 'page condition', ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export function handled(page) {
  return page.evaluate(() => window.__probe.feed.handled);
}

// Publishes messages on the feed and waits until the page has handled every one of them.
export async function publish(feed, page, ...messages) {
  const before = await handled(page);
  for (const m of messages) {
    if (typeof m === 'string') feed.sendRaw(m);
    else feed.send(m);
  }
  await waitFor(page, (n) => window.__probe.feed.handled >= n, before + messages.length, 'messages handled');
}

export async function update(feed, page, model) {
  const before = await handled(page);
  feed.update(model);
  await waitFor(page, (n) => window.__probe.feed.handled >= n, before + 1, 'the new model');
}

export function layerText(page, id) {
  return page.evaluate((i) => {
    const node = document.querySelector(`[data-layer="${i}"]`);
    return node ? node.textContent : null;
  }, id);
}

export async function screenshot(page, name) {
  fs.mkdirSync(screenshotsDir, { recursive: true });
  const file = path.join(screenshotsDir, name + '.png');
  // let entry animations finish so the picture shows the settled page
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
    .map((a) => a.finished)));
  await page.screenshot({ path: file });
  return file;
}

export const uuid = () => crypto.randomUUID();

// One layer with every field of the document, as the front end builds a new one.
export function layer(kind, over = {}) {
  return {
    id: uuid(), kind, x: 80, y: 80, width: 480, height: 120, text: '', color: '#d9cfff',
    background: '#242030', font_size: 36, value: 0, goal: 100, asset_id: null, animation: 'none',
    duration_secs: 300, ...over,
  };
}

export function overlay(elements, over = {}) {
  return { id: uuid(), name: 'Escena principal', width: 1920, height: 1080, elements, ...over };
}

export function streamEvent(over = {}) {
  return {
    id: uuid(), source: 'twitch', kind: 'chat', user: 'Ana', message: 'hola', value: 0, at: 1767139200000,
    simulated: false, historical: false, actor_id: '', reward_id: '', ...over,
  };
}

export function alertMessage(over = {}) {
  return {
    type: 'alert',
    alert: {
      id: uuid(), text: '¡Gracias por seguirnos, Ana!', color: '#c5b3ff', duration_ms: 5000, priority: 5,
      volume: 0.6, sound_id: null, image_id: null, ...over,
    },
  };
}

// One fake server with one overlay and one page showing it; cleaned up when the test ends.
export async function session(t, browser, model, options = {}) {
  const { FakeFeed } = await import('./fake-feed.mjs');
  const feed = new FakeFeed();
  await feed.start();
  feed.addOverlay(model);
  if (options.assets) for (const [id, mime, body] of options.assets) feed.addAsset(id, mime, body);
  if (options.page !== undefined) feed.overlays.get(model.id).page = options.page;
  if (options.refuse) feed.refuse = true;
  let page = null;
  t.after(async () => {
    if (page) await closePage(page).catch(() => {});
    await feed.stop().catch(() => {});
  });
  page = await openPage(browser, feed, model.id, options);
  return { feed, page };
}
