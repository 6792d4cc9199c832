// Debian's chromium through playwright-core, with a probe in every page that counts feed
// connections and collects security-policy violations (the renderer itself leaves no globals).
import crypto from 'node:crypto';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

function probe() {
  const feed = { attempts: 0, opens: 0, closes: 0, messages: 0 };
  const csp = [];
  window.__probe = { feed, csp };
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(url, protocols) {
      super(url, protocols);
      feed.attempts += 1;
      this.addEventListener('open', () => { feed.opens += 1; });
      this.addEventListener('close', () => { feed.closes += 1; });
      this.addEventListener('message', () => { feed.messages += 1; });
    }
  };
  document.addEventListener('securitypolicyviolation', (e) => csp.push(e.violatedDirective + ' ' + e.blockedURI));
}

export async function openPage(browser, url, viewport = { width: 1920, height: 1080 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  await page.addInitScript(probe);
  page.response = await page.goto(url);
  return page;
}

export async function waitFor(page, fn, arg = null, what = 'page condition', ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export async function until(check, what = 'condition', ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function layerText(page, id) {
  return page.evaluate((i) => document.querySelector(`[data-layer="${i}"]`)?.textContent ?? null, id);
}

export const uuid = () => crypto.randomUUID();

export function layer(kind, over = {}) {
  return {
    id: uuid(), kind, x: 80, y: 80, width: 480, height: 120, text: '', color: '#d9cfff', background: '#242030',
    font_size: 36, value: 0, goal: 100, asset_id: null, animation: 'none', duration_secs: 300, ...over,
  };
}

export function overlay(elements, over = {}) {
  return { id: uuid(), name: 'Escena principal', width: 1920, height: 1080, elements, ...over };
}

// A small PNG, made here so nothing binary is committed.
export function makePng(size = 32) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3, 0);
    for (let x = 0; x < size; x++) row[1 + x * 3] = 255;
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}
