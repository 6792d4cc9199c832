// The feed connection: reconnection and its delays, what stays on screen meanwhile, messages that
// cannot be used, and the teardown when the page goes away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, session, layer, overlay, streamEvent, alertMessage, publish, waitFor, layerText, screenshot, uuid,
} from './lib/harness.mjs';
import { makeWav } from './lib/fake-feed.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const T0 = Date.UTC(2026, 11, 31, 12, 0, 0);
const feedState = (page) => page.evaluate(() => ({ ...window.__probe.feed, urls: undefined }));

test('the server going away and coming back: the page keeps its last picture, reconnects and redraws', async (t) => {
  const text = layer('text', { text: 'Antes {user}' });
  const timer = layer('timer', { y: 300, duration_secs: 600 });
  const model = overlay([text, timer]);
  const { feed, page } = await session(t, browser, model);
  const url = await page.evaluate(() => window.__probe.feed.urls[0]);
  assert.equal(url, page.url().replace(/^http:/, 'ws:') + '/ws');
  await publish(feed, page, { type: 'event', event: streamEvent({ user: 'Ana' }) });

  await feed.stop();
  await waitFor(page, () => window.__probe.feed.closes >= 1, null, 'the page to see the feed close');
  assert.equal(await layerText(page, text.id), 'Antes Ana');
  const before = await layerText(page, timer.id);
  await waitFor(page, ([i, b]) => document.querySelector(`[data-layer="${i}"]`).textContent !== b, [timer.id, before], 'the countdown to go on');

  const changed = { ...model, elements: [{ ...text, text: 'Después {user}', background: '#0a5c36' }, timer] };
  feed.overlays.get(model.id).model = changed;
  await feed.start(); // the same port
  await waitFor(page, () => window.__probe.feed.opens >= 2, null, 'the page to reconnect');
  await waitFor(page, (i) => document.querySelector(`[data-layer="${i}"]`).textContent === 'Después Ana', text.id, 'the new model');
  assert.equal(feed.fromPage.length, 0, 'the page sends nothing on the feed');
  await screenshot(page, 'reconnected');
  assert.deepEqual(page.errors, []);
});

test('reconnection waits 1, 2, 4, 8, 16 s, then 30 s for ever; one successful opening starts over at 1 s', async (t) => {
  const model = overlay([layer('text', { text: 'x' })]);
  const { feed, page } = await session(t, browser, model, { clock: T0 });
  const attempts = async () => (await feedState(page)).attempts;

  feed.refuse = true; // the server answers every new attempt as it does when all slots are taken
  feed.dropClients();
  await waitFor(page, () => window.__probe.feed.closes >= 1, null, 'the first close');
  for (const delay of [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]) {
    const n = await attempts();
    await page.clock.runFor(delay - 1);
    assert.equal(await attempts(), n, `no attempt before ${delay} ms`);
    await page.clock.runFor(1);
    assert.equal(await attempts(), n + 1, `an attempt after ${delay} ms`);
    await waitFor(page, (c) => window.__probe.feed.closes >= c, n + 1, 'the refused attempt to close');
  }

  feed.refuse = false;
  await page.clock.runFor(30000);
  await waitFor(page, () => window.__probe.feed.opens >= 2, null, 'a successful opening');
  const upgrades = feed.upgrades;
  const n = await attempts();
  feed.dropClients();
  await waitFor(page, (c) => window.__probe.feed.closes >= c, n, 'the close');
  await page.clock.runFor(999);
  assert.equal(await attempts(), n);
  await page.clock.runFor(1);
  assert.equal(await attempts(), n + 1);
  await feed.until(() => feed.upgrades === upgrades + 1, 'the attempt to reach the server');
});

test('while disconnected, countdowns keep running and queued alerts keep playing', async (t) => {
  const timer = layer('timer', { duration_secs: 60 });
  const zone = layer('alert', { y: 300 });
  const { feed, page } = await session(t, browser, overlay([timer, zone]), { clock: T0 });
  await publish(feed, page, alertMessage({ text: 'uno', duration_ms: 2000 }), alertMessage({ text: 'dos', duration_ms: 2000 }));
  feed.refuse = true;
  feed.dropClients();
  await waitFor(page, () => window.__probe.feed.closes >= 1, null, 'the close');
  await page.clock.runFor(2000);
  assert.equal(await layerText(page, zone.id), 'dos');
  assert.equal(await layerText(page, timer.id), '00:58');
  await page.clock.runFor(2000);
  assert.equal(await layerText(page, zone.id), '');
});

test('frames that cannot be used are ignored and the feed carries on', async (t) => {
  const text = layer('text', { text: 'Hola {user}' });
  const model = overlay([text]);
  const { feed, page } = await session(t, browser, model);
  await publish(feed, page,
    'esto no es JSON',
    'null',
    '42',
    '{"type":"overlay","model":{"id":"x","elements":5}}',
    '{"type":"overlay","model":{"id":"x","width":1920,"height":1080,"elements":[null]}}',
    '{"type":"overlay"}',
    { type: 'Alert', alert: {} },
    { type: 'execution', rule_id: 'r', status: 'success' },
    { type: 'overlay.updated', id: model.id },
    { type: 'alert', alert: 'no es un objeto' },
    { type: 'event', event: streamEvent({ user: 'Beto' }) });
  assert.equal(await layerText(page, text.id), 'Hola Beto');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#stage > .layer').length), 1);
  const state = await feedState(page);
  assert.equal(state.closes, 0);
  assert.equal(state.opens, 1);
  assert.equal(feed.clients.size, 1);
  assert.deepEqual(page.errors, []);
});

test('after pagehide nothing is drawn, played or connected any more', async (t) => {
  const sound = uuid();
  const text = layer('text', { text: '{user}' });
  const timer = layer('timer', { y: 300, duration_secs: 60 });
  const zone = layer('alert', { y: 500 });
  const { feed, page } = await session(t, browser, overlay([text, timer, zone]), {
    clock: T0, assets: [[sound, 'audio/wav', makeWav(30)]],
  });
  await publish(feed, page, { type: 'sound', asset_id: sound, volume: 0.5 }, alertMessage({ text: 'uno', duration_ms: 1000 }),
    alertMessage({ text: 'dos', duration_ms: 1000 }));

  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  await feed.until(() => feed.clients.size === 0, 'the feed connection to close');
  const paused = await page.evaluate(() => window.__probe.media.pauses);
  assert.ok(paused >= 1, 'the playing sound is stopped');

  await page.clock.runFor(120000);
  const state = await feedState(page);
  assert.equal(state.attempts, 1, 'no new connection');
  assert.equal(await layerText(page, zone.id), 'uno', 'the queue stops');
  assert.equal(await layerText(page, timer.id), '01:00', 'the countdown stops');
  assert.equal(feed.upgrades, 1);
});

test('a pagehide while waiting to reconnect ends the attempts', async (t) => {
  const { feed, page } = await session(t, browser, overlay([layer('text')]), { clock: T0 });
  feed.refuse = true;
  feed.dropClients();
  await waitFor(page, () => window.__probe.feed.closes >= 1, null, 'the close');
  await page.clock.runFor(1000);
  await waitFor(page, () => window.__probe.feed.closes >= 2, null, 'the refused attempt');
  await page.evaluate(() => {
    window.dispatchEvent(new PageTransitionEvent('pagehide'));
    window.dispatchEvent(new PageTransitionEvent('pagehide'));
  });
  await page.clock.runFor(600000);
  assert.equal((await feedState(page)).attempts, 2);
  assert.deepEqual(page.errors, []);
});
