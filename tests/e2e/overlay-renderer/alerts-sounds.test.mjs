// Alerts (queue, order, display) and sounds (volume, the limit of players at once).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, session, layer, overlay, alertMessage, publish, update, waitFor, screenshot, uuid,
} from './lib/harness.mjs';
import { makePng, makeWav } from './lib/fake-feed.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const T0 = Date.UTC(2026, 11, 31, 12, 0, 0);

// What every alert layer shows now: the alert's text, or '' when empty.
function alertZones(page, ids) {
  return page.evaluate((list) => list.map((i) => {
    const box = document.querySelector(`[data-layer="${i}"] .alert-box`);
    return box ? box.querySelector('strong').textContent : '';
  }), ids);
}

function plays(page) {
  return page.evaluate(() => window.__probe.media.plays.map((p) => ({ asset: p.src.split('/').pop(), volume: p.volume })));
}

test('an alert shows in the alert zone with its colour and image, then leaves', async (t) => {
  const image = uuid();
  const zone = layer('alert', { x: 600, y: 300, width: 620, height: 400, background: '#ff0000' });
  const { feed, page } = await session(t, browser, overlay([zone]), { assets: [[image, 'image/png', await makePng()]] });
  await publish(feed, page, alertMessage({ text: '¡Gracias por el apoyo, Ana!', color: '#00ff88', image_id: image, duration_ms: 1500 }));
  const box = await page.evaluate((i) => {
    const b = document.querySelector(`[data-layer="${i}"] > .alert-box`);
    const img = b.querySelector('img');
    return {
      colour: getComputedStyle(b).color, children: [...b.children].map((c) => c.tagName),
      src: img.getAttribute('src').split('/').pop(), alt: img.getAttribute('alt'), text: b.textContent,
    };
  }, zone.id);
  assert.deepEqual(box, { colour: 'rgb(0, 255, 136)', children: ['IMG', 'STRONG'], src: image, alt: '', text: '¡Gracias por el apoyo, Ana!' });
  await screenshot(page, 'alert');
  await waitFor(page, (i) => document.querySelector(`[data-layer="${i}"]`).childNodes.length === 0, zone.id, 'the alert to leave');
});

test('alerts wait their turn, highest priority first, and the one shown is never cut short', async (t) => {
  const zones = [layer('alert', { x: 0, y: 0, width: 600, height: 300 }), layer('alert', { x: 700, y: 0, width: 600, height: 300 })];
  const ids = zones.map((z) => z.id);
  const { feed, page } = await session(t, browser, overlay([layer('text', { y: 400 }), ...zones]), { clock: T0 });
  const a = (text, priority, duration_ms = 1000) => alertMessage({ text, priority, duration_ms });

  await publish(feed, page, a('actual', 0, 3000));
  assert.deepEqual(await alertZones(page, ids), ['actual', 'actual']);
  await publish(feed, page, a('uno', 1), a('cinco-a', 5), a('cinco-b', 5), a('diez', 10, 500));
  await page.clock.runFor(2999);
  assert.deepEqual(await alertZones(page, ids), ['actual', 'actual']);

  const expected = [[1, 'diez'], [500, 'cinco-a'], [1000, 'cinco-b'], [1000, 'uno'], [1000, '']];
  for (const [ms, text] of expected) {
    await page.clock.runFor(ms);
    assert.deepEqual(await alertZones(page, ids), [text, text], text);
  }
});

test('at most 50 alerts wait; a 51st is dropped', async (t) => {
  const zone = layer('alert');
  const { feed, page } = await session(t, browser, overlay([zone]), { clock: T0 });
  await publish(feed, page, alertMessage({ text: 'actual', duration_ms: 1000 }));
  await publish(feed, page, ...Array.from({ length: 51 }, (_, i) => alertMessage({ text: `q${i + 1}`, duration_ms: 1000 })));
  for (let i = 1; i <= 50; i++) {
    await page.clock.runFor(1000);
    assert.deepEqual(await alertZones(page, [zone.id]), [`q${i}`]);
  }
  await page.clock.runFor(1000);
  assert.deepEqual(await alertZones(page, [zone.id]), ['']);
});

test('without an alert zone alerts are dropped, but those already queued still run out with their sounds', async (t) => {
  const sound = uuid();
  const zone = layer('alert');
  const text = layer('text', { y: 400, text: 'texto' });
  const model = overlay([zone, text]);
  const { feed, page } = await session(t, browser, model, { clock: T0, assets: [[sound, 'audio/wav', makeWav(0.2)]] });
  const other = uuid();

  await publish(feed, page,
    alertMessage({ text: 'primera', duration_ms: 1000 }),
    alertMessage({ text: 'segunda', duration_ms: 1000, sound_id: sound, volume: 0.4 }));
  await update(feed, page, { ...model, elements: [text] });
  await page.clock.runFor(1000);
  assert.deepEqual(await plays(page), [{ asset: sound, volume: 0.4 }]);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.alert-box').length), 0);

  await publish(feed, page, alertMessage({ text: 'tercera', duration_ms: 1000, sound_id: other }));
  await page.clock.runFor(5000);
  await update(feed, page, model);
  assert.deepEqual(await alertZones(page, [zone.id]), ['']);
  assert.equal((await plays(page)).length, 1);

  await publish(feed, page, alertMessage({ text: 'cuarta' }));
  assert.deepEqual(await alertZones(page, [zone.id]), ['cuarta']);
});

test('sounds play at their volume limited to 0..1; nothing plays without an asset', async (t) => {
  const sound = uuid();
  const { feed, page } = await session(t, browser, overlay([layer('text')]), { assets: [[sound, 'audio/wav', makeWav(0.1)]] });
  await publish(feed, page,
    { type: 'sound', asset_id: sound, volume: 1.7 },
    { type: 'sound', asset_id: sound, volume: -0.5 },
    { type: 'sound', asset_id: sound, volume: 0.25 },
    { type: 'sound', asset_id: null, volume: 1 },
    { type: 'sound', asset_id: '', volume: 1 });
  assert.deepEqual(await plays(page), [1, 0, 0.25].map((volume) => ({ asset: sound, volume })));
  const src = await page.evaluate(() => window.__probe.media.plays[0].src);
  assert.equal(new URL(src).pathname, `${new URL(page.url()).pathname}/assets/${sound}`);
});

test('at most 8 sounds play at once; a sound that ends or fails to load makes room', async (t) => {
  const long = uuid();
  const short = uuid();
  const missing = 'no existe/ni esto';
  const { feed, page } = await session(t, browser, overlay([layer('text')]), {
    assets: [[long, 'audio/wav', makeWav(30)], [short, 'audio/wav', makeWav(0.2)]],
  });
  const sound = (asset_id) => ({ type: 'sound', asset_id, volume: 0.5 });

  // eight that fail to load leave at once
  await publish(feed, page, ...Array(8).fill(sound(missing)));
  await waitFor(page, () => window.__probe.media.errors >= 8, null, 'eight failed loads');
  assert.ok(feed.assetRequests.includes(missing));
  // eight short ones end by themselves
  await publish(feed, page, ...Array(8).fill(sound(short)));
  await waitFor(page, () => window.__probe.media.ended >= 8, null, 'eight sounds to end');
  // eight long ones fill every player; the ninth is not heard
  await publish(feed, page, ...Array(9).fill(sound(long)));
  const heard = (await plays(page)).map((p) => p.asset);
  assert.deepEqual(heard, [...Array(8).fill('no%20existe%2Fni%20esto'), ...Array(8).fill(short), ...Array(8).fill(long)]);
  assert.equal(await page.evaluate(() => window.__probe.media.errors), 8);
});
