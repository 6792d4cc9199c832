// The overlay page as served: its template, the model it carries, and a script that stays inside
// the page's security policy and leaves nothing behind in the page's globals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  launch, session, layer, overlay, publish, alertMessage, layerText, uuid,
} from './lib/harness.mjs';
import { pageTemplatePath, rendererPath, overlayJson, fillPage, makePng, makeWav } from './lib/fake-feed.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the page template has one placeholder between 173 and 76 bytes of fixed text', () => {
  const template = fs.readFileSync(pageTemplatePath);
  const at = template.indexOf('{}');
  assert.equal(at, 173);
  assert.equal(template.length - at - 2, 76);
  assert.equal(template.indexOf('{}', at + 1), -1);
  assert.equal(fillPage('QUJD'), template.toString().replace('{}', 'QUJD'));
  assert.match(template.toString(), /<body data-model="\{\}"><main id="stage"><\/main><script src="\/renderer.js"><\/script><\/body><\/html>$/);
});

test('the script is one self-contained function that starts with its isolation note', () => {
  const script = fs.readFileSync(rendererPath, 'utf8');
  assert.equal(script.split('\n')[0], '// Isolated localhost Browser Source. No provider credentials or executable HTML.');
  assert.doesNotMatch(script, /innerHTML|outerHTML|insertAdjacentHTML|document\.write|eval\(|new Function/);
});

test('the model in the page is read as UTF-8; a broken byte becomes U+FFFD', async (t) => {
  const text = layer('text', { text: '¡Hola, Ñandú! 日本語 ✓' });
  const broken = layer('text', { y: 300, text: 'A_B' });
  const model = overlay([text, broken], { name: 'Señal ñ' });
  const bytes = Buffer.from(overlayJson(model), 'utf8');
  bytes[bytes.indexOf('A_B') + 1] = 0xff; // not UTF-8
  // the feed refuses the page, so what shows is what the page itself carried
  const { page } = await session(t, browser, model, { page: bytes.toString('base64'), wait: false, refuse: true });
  assert.equal(await layerText(page, text.id), '¡Hola, Ñandú! 日本語 ✓');
  assert.equal(await layerText(page, broken.id), 'A\uFFFDB');
});

test('a page whose model cannot be read stays empty and transparent and opens no feed', async (t) => {
  const cases = [
    ['empty', ''],
    ['not Base64', '!!!'],
    ['not JSON', Buffer.from('{"id":', 'utf8').toString('base64')],
    ['not an overlay', Buffer.from('null', 'utf8').toString('base64')],
    ['no layer list', Buffer.from('{"id":"x","width":1920,"height":1080}', 'utf8').toString('base64')],
  ];
  for (const [what, data] of cases) {
    const model = overlay([layer('text', { text: 'no debe verse' })]);
    const { feed, page } = await session(t, browser, model, { page: data, wait: false });
    await page.waitForLoadState('load');
    const state = await page.evaluate(() => ({
      stage: document.getElementById('stage').childNodes.length,
      styled: document.head.querySelectorAll('style').length,
      background: getComputedStyle(document.body).backgroundColor,
      sockets: window.__probe.feed.attempts,
    }));
    assert.deepEqual(state, { stage: 0, styled: 1, background: 'rgba(0, 0, 0, 0)', sockets: 0 }, what);
    assert.equal(feed.upgrades, 0, what);
  }
});

test('drawing, alerts, sounds and the feed stay within the page policy and leave no globals', async (t) => {
  const image = uuid();
  const sound = uuid();
  const model = overlay([layer('image', { asset_id: image }), layer('alert', { y: 300 }), layer('text', { y: 700, text: 'x' })]);
  const { feed, page } = await session(t, browser, model, {
    assets: [[image, 'image/png', await makePng()], [sound, 'audio/wav', makeWav(0.1)]],
  });
  await publish(feed, page, alertMessage({ image_id: image, sound_id: sound }), { type: 'sound', asset_id: sound, volume: 1 });
  const result = await page.evaluate(() => {
    const before = new Set(window.__probe.globals);
    return { csp: window.__probe.csp, extra: Object.keys(window).filter((k) => !before.has(k)) };
  });
  assert.deepEqual(result, { csp: [], extra: [] });
  assert.ok(feed.assetRequests.includes(image) && feed.assetRequests.includes(sound));
  assert.deepEqual(page.errors, []);
});
