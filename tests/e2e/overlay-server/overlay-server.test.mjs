// Overlay pages in chromium, served by the real overlay server: the layers of a stored overlay, an
// alert and a counter change pushed through the bus, the reconnection after the server restarts,
// and what the browser meets when it is refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { OverlayServer } from './lib/server.mjs';
import { launch, openPage, waitFor, until, layerText, layer, overlay, makePng, uuid } from './lib/browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function startServer(t) {
  const server = await OverlayServer.start();
  t.after(async () => {
    await server.stop().catch(() => {});
    server.removeData();
  });
  return server;
}

async function closeAfter(t, page) {
  t.after(() => page.context().close().catch(() => {}));
  return page;
}

const feedOpens = (page) => page.evaluate(() => window.__probe.feed.opens);

test('a stored overlay shows its layers; an alert and a counter change arrive through the bus', async (t) => {
  const server = await startServer(t);
  const imageId = await server.asset('logo.png', makePng());
  const text = layer('text', { text: 'Hola {user}' });
  const counter = layer('counter', { y: 240, text: 'Seguidores', value: 12 });
  const image = layer('image', { y: 400, width: 200, height: 200, asset_id: imageId });
  const zone = layer('alert', { y: 650, width: 800, height: 300 });
  const model = overlay([text, counter, image, zone]);
  const url = await server.save(model);
  assert.match(url, new RegExp(`^http://127\\.0\\.0\\.1:${server.port}/o/${model.id}/[0-9a-f]{64}$`));

  const page = await closeAfter(t, await openPage(browser, url));
  assert.equal(page.response.status(), 200);
  assert.equal(page.response.headers()['content-security-policy'].length, 159);
  await waitFor(page, () => window.__probe.feed.opens === 1 && window.__probe.feed.messages >= 1, null, 'the feed');
  assert.equal(await page.locator('[data-layer]').count(), 4);
  assert.equal(await layerText(page, text.id), 'Hola ');
  assert.equal(await layerText(page, counter.id), 'Seguidores 12');
  await waitFor(page, (i) => {
    const img = document.querySelector(`[data-layer="${i}"] img`);
    return img && img.complete && img.naturalWidth === 32;
  }, image.id, 'the image asset');
  assert.equal(await server.clients(), 1);

  await server.publish({
    type: 'event',
    event: { id: uuid(), source: 'twitch', kind: 'follow', user: 'Ana', message: '', value: 0, at: 1767139200000,
      simulated: false, historical: false, actor_id: '', reward_id: '' },
  });
  await waitFor(page, (i) => document.querySelector(`[data-layer="${i}"]`).textContent === 'Hola Ana', text.id, 'the event');

  await server.publish({
    type: 'alert',
    alert: { id: uuid(), text: '¡Gracias por seguirnos, Ana!', color: '#c5b3ff', duration_ms: 3000, priority: 5,
      volume: 0.6, sound_id: null, image_id: imageId },
  });
  await waitFor(page, () => document.querySelector('.alert-box strong')?.textContent === '¡Gracias por seguirnos, Ana!',
    null, 'the alert');
  await waitFor(page, () => document.querySelector('.alert-box img')?.naturalWidth === 32, null, 'the alert image');

  // A counter change is a stored overlay with a new value and its "overlay.updated" on the bus.
  const counted = { ...model, elements: model.elements.map((e) => (e.id === counter.id ? { ...e, value: 13 } : e)) };
  await server.save(counted);
  await waitFor(page, (i) => document.querySelector(`[data-layer="${i}"]`).textContent === 'Seguidores 13',
    counter.id, 'the new count');
  await page.screenshot({ path: 'screenshots/served-overlay.png' });

  assert.deepEqual(await page.evaluate(() => window.__probe.csp), []);
  assert.deepEqual(page.errors, []);
  assert.equal(await feedOpens(page), 1);
});

test('the page reconnects after the server restarts and shows what changed meanwhile', async (t) => {
  const first = await OverlayServer.start();
  let server = first;
  t.after(async () => {
    await server.stop().catch(() => {});
    first.removeData();
  });
  const text = layer('text', { text: 'Antes' });
  const model = overlay([text]);
  const url = await server.save(model);
  const page = await closeAfter(t, await openPage(browser, url));
  await waitFor(page, () => window.__probe.feed.opens === 1, null, 'the feed');

  await server.kill();
  await waitFor(page, () => window.__probe.feed.closes >= 1, null, 'the feed to drop');
  assert.equal(await layerText(page, text.id), 'Antes');

  server = await OverlayServer.start(first.dataDir, first.port);
  await server.save({ ...model, elements: [{ ...text, text: 'Después' }] });
  await waitFor(page, () => window.__probe.feed.opens >= 2, null, 'the page to reconnect');
  await waitFor(page, (i) => document.querySelector(`[data-layer="${i}"]`)?.textContent === 'Después', text.id,
    'the model of the restarted server');
  assert.equal(await server.clients(), 1);
  assert.deepEqual(page.errors, []);
});

test('a ninth page is refused while eight are connected and gets in once one leaves', async (t) => {
  const server = await startServer(t);
  const model = overlay([layer('text', { text: 'x' })]);
  const url = await server.save(model);
  const pages = [];
  for (let i = 0; i < 8; i++) {
    const page = await closeAfter(t, await openPage(browser, url, { width: 640, height: 360 }));
    await waitFor(page, () => window.__probe.feed.opens === 1, null, `page ${i}`);
    pages.push(page);
  }
  assert.equal(await server.clients(), 8);

  const ninth = await closeAfter(t, await openPage(browser, url, { width: 640, height: 360 }));
  assert.equal(ninth.response.status(), 200, 'the page itself is served');
  await waitFor(ninth, () => window.__probe.feed.closes >= 1, null, 'the refused attempt');
  assert.equal(await ninth.evaluate(() => window.__probe.feed.opens), 0);
  assert.equal(await server.clients(), 8);
  for (const page of pages) assert.equal(await page.evaluate(() => window.__probe.feed.closes), 0);

  await pages[0].context().close();
  await waitFor(ninth, () => window.__probe.feed.opens === 1, null, 'the ninth page to get in');
  await until(async () => (await server.clients()) === 8, 'eight pages again');
});

test('a wrong key, another host form or a rotated key keep the browser out', async (t) => {
  const server = await startServer(t);
  const model = overlay([layer('text', { text: 'x' })]);
  const url = await server.save(model);

  // The localhost form is served too, and its page's feed passes the origin check.
  const local = await closeAfter(t, await openPage(browser, url.replace('127.0.0.1', 'localhost')));
  assert.equal(local.response.status(), 200);
  await waitFor(local, () => window.__probe.feed.opens === 1, null, 'the feed of the localhost form');
  // Refusals have empty bodies, which chromium will not show as a page: ask through the page's context.
  const wrongKey = url.slice(0, -1) + (url.endsWith('0') ? '1' : '0');
  assert.equal((await local.request.get(wrongKey)).status(), 404);
  assert.equal((await local.request.get(url, { headers: { Origin: 'http://localhost:' + server.port } })).status(), 403);

  await server.rotate(model.id);
  await server.publish({ type: 'data.changed' });
  await waitFor(local, () => window.__probe.feed.closes >= 1, null, 'the session to end after the rotation');
  assert.equal((await local.request.get(url)).status(), 404);
  assert.equal(await server.clients(), 0);
});
