// Drawing of the layers: placement, scaling, the content of every layer kind, placeholders,
// counter and progress values, countdowns.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  launch, session, layer, overlay, streamEvent, publish, update, layerText, screenshot, uuid, waitFor,
} from './lib/harness.mjs';
import { makePng } from './lib/fake-feed.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const T0 = Date.UTC(2026, 11, 31, 12, 0, 0);

function box(page, id) {
  return page.evaluate((i) => {
    const node = document.querySelector(`[data-layer="${i}"]`);
    const s = getComputedStyle(node);
    return {
      className: node.className, left: node.style.left, top: node.style.top, width: node.style.width,
      height: node.style.height, color: s.color, background: s.backgroundColor, fontSize: s.fontSize,
    };
  }, id);
}

test('every layer kind is drawn in its place, later layers over earlier ones', async (t) => {
  const image = uuid();
  const layers = [
    layer('text', { x: 40, y: 40, width: 600, text: 'Bienvenido a mi directo', animation: 'fade', color: '#ffcc00' }),
    layer('counter', { x: 40, y: 200, text: 'Seguidores', value: 12, animation: 'pulse' }),
    layer('progress', { x: 40, y: 360, width: 600, height: 140, text: 'Objetivo de la comunidad', value: 30, goal: 40, color: '#33dd88', animation: 'slide' }),
    layer('timer', { x: 40, y: 540, duration_secs: 90, background: '#102030' }),
    layer('image', { x: 700, y: 40, width: 300, height: 300, asset_id: image }),
    layer('image', { x: 1040, y: 40, width: 300, height: 300 }),
    layer('chat', { x: 1380, y: 40, width: 500, height: 700, goal: 8 }),
    layer('alert', { x: 700, y: 400, width: 620, height: 240, background: '#ff0000' }),
  ];
  const model = overlay(layers);
  const { feed, page } = await session(t, browser, model, { clock: T0, assets: [[image, 'image/png', await makePng()]] });

  const order = await page.evaluate(() => [...document.querySelectorAll('#stage > .layer')].map((n) => n.dataset.layer));
  assert.deepEqual(order, layers.map((l) => l.id));

  assert.deepEqual(await box(page, layers[0].id), {
    className: 'layer fade', left: '40px', top: '40px', width: '600px', height: '120px',
    color: 'rgb(255, 204, 0)', background: 'rgb(36, 32, 48)', fontSize: '36px',
  });
  assert.equal((await box(page, layers[1].id)).className, 'layer pulse');
  assert.equal((await box(page, layers[6].id)).className, 'layer none chat');
  // the alert zone is never painted, whatever its background says
  assert.equal((await box(page, layers[7].id)).background, 'rgba(0, 0, 0, 0)');

  assert.equal(await layerText(page, layers[0].id), 'Bienvenido a mi directo');
  assert.equal(await layerText(page, layers[1].id), 'Seguidores 12');
  assert.equal(await layerText(page, layers[3].id), '01:30');
  const img = await page.evaluate((i) => {
    const n = document.querySelector(`[data-layer="${i}"] img`);
    return { src: n.getAttribute('src'), alt: n.getAttribute('alt'), loaded: n.complete && n.naturalWidth > 0 };
  }, layers[4].id);
  assert.deepEqual(img, { src: `/o/${model.id}/${feed.overlays.get(model.id).key}/assets/${image}`, alt: '', loaded: true });
  assert.equal(await page.evaluate((i) => document.querySelector(`[data-layer="${i}"]`).childNodes.length, layers[5].id), 0);
  assert.equal(await layerText(page, layers[7].id), '');

  const body = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(body, 'rgba(0, 0, 0, 0)');
  await publish(feed, page,
    { type: 'event', event: streamEvent({ user: 'Ana', message: '¡Hola a todos! 👋' }) },
    { type: 'event', event: streamEvent({ user: 'Beto', message: 'un mensaje bastante más largo que ocupa varias líneas en la capa de chat' }) },
    { type: 'alert', alert: { id: uuid(), text: '¡Gracias por seguirnos, Ana!', color: '#c5b3ff', duration_ms: 30000, priority: 5, volume: 0, sound_id: null, image_id: image } });
  await screenshot(page, 'layers');
  assert.deepEqual(page.errors, []);
});

test('the stage is scaled to the window from its top left corner and follows resizes', async (t) => {
  const model = overlay([layer('text', { x: 0, y: 0, width: 1920, height: 1080 })]);
  const { page } = await session(t, browser, model, { viewport: { width: 960, height: 720 } });
  const rect = () => page.evaluate(() => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  assert.equal(await page.evaluate(() => document.getElementById('stage').style.transform), 'scale(0.5)');
  assert.deepEqual(await rect(), [0, 0, 960, 540]);
  const stageIs = (expected) => waitFor(page, (e) => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return JSON.stringify([r.left, r.top, r.width, r.height]) === JSON.stringify(e);
  }, expected, `the stage at ${expected}`);
  await page.setViewportSize({ width: 3840, height: 2160 });
  await stageIs([0, 0, 3840, 2160]);
  await page.setViewportSize({ width: 1920, height: 540 });
  await stageIs([0, 0, 960, 540]);
});

test('?view=content crops the view to the layers; without layers the whole canvas shows', async (t) => {
  const a = layer('text', { x: 100.5, y: 40, width: 200, height: 100 });
  const b = layer('text', { x: 500, y: 150, width: 200.2, height: 150 });
  const model = overlay([a, b]);
  const { feed, page } = await session(t, browser, model, { query: '?view=content', viewport: { width: 601, height: 260 } });
  const stage = () => page.evaluate(() => {
    const s = document.getElementById('stage').style;
    return [s.width, s.height, s.transform];
  });
  assert.deepEqual(await stage(), ['601px', '260px', 'scale(1)']);
  const feedUrl = new URL(await page.evaluate(() => window.__probe.feed.urls[0]));
  assert.deepEqual([feedUrl.pathname, feedUrl.search], [new URL(page.url()).pathname + '/ws', '']);
  assert.deepEqual((await box(page, a.id)).left, '0.5px');
  assert.deepEqual([(await box(page, b.id)).left, (await box(page, b.id)).top], ['400px', '110px']);

  await update(feed, page, { ...model, elements: [] });
  const [width, height, transform] = await stage();
  assert.deepEqual([width, height], ['1920px', '1080px']);
  assert.ok(Math.abs(parseFloat(transform.slice(6)) - 260 / 1080) < 1e-5, transform);
});

// The framing choices of the page's URL panel, with the browser-source size and URL it tells for
// each; the front end's tests check that the panel tells exactly these.
const framing = JSON.parse(fs.readFileSync(new URL('./framing-cases.json', import.meta.url), 'utf8'));

test('at the size the URL panel tells, every framing choice shows each layer where the editor put it', async (t) => {
  const model = framing.overlay;
  for (const choice of framing.choices) {
    const { framing: fit, resolution, density: d, origin, obs } = choice;
    await t.test(`${fit} · ${resolution}: ${obs.width} × ${obs.height}`, async (st) => {
      const { page } = await session(st, browser, model, { query: choice.url_suffix, viewport: obs });
      const drawn = await page.evaluate(() => {
        const rect = (node) => {
          const r = node.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];
        };
        return {
          stage: rect(document.getElementById('stage')),
          layers: [...document.querySelectorAll('#stage > .layer')].map((node) => [node.dataset.layer, rect(node)]),
        };
      });
      // the stage fills the source exactly: nothing cut off, no empty band
      assert.deepEqual(drawn.stage, [0, 0, obs.width, obs.height]);
      assert.deepEqual(drawn.layers.map(([id]) => id), model.elements.map((l) => l.id));
      for (const [i, l] of model.elements.entries()) {
        const expected = [(l.x - origin.x) * d, (l.y - origin.y) * d, l.width * d, l.height * d];
        const got = drawn.layers[i][1];
        // layout rounds to 1/64 px before the stage is scaled
        assert.ok(got.every((v, k) => Math.abs(v - expected[k]) <= d / 64), `${l.kind} at ${got}, editor says ${expected}`);
      }
      assert.deepEqual(page.errors, []);
    });
  }
});

test('placeholders are filled from the last event, in the order user, value, message', async (t) => {
  const cases = [
    { text: '{user} {value}', before: ' 0', event: { user: 'Ana', value: 5 }, after: 'Ana 5' },
    { text: '{message}!{message}', before: '!', event: { message: 'hola' }, after: 'hola!hola' },
    { text: 'v={value}', before: 'v=0', event: { value: -2.5 }, after: 'v=-2.5' },
    // a later pass fills what an earlier one put in; nothing is read as a replacement pattern
    { text: '{user}', before: '', event: { user: '{message} $& $1', message: 'm' }, after: 'm $& $1' },
    { text: 'sin variables', before: 'sin variables', event: {}, after: 'sin variables' },
  ];
  const layers = cases.map((c, i) => layer('text', { y: 10 + i * 130, text: c.text }));
  const model = overlay(layers);
  const { feed, page } = await session(t, browser, model);
  for (const [i, c] of cases.entries()) assert.equal(await layerText(page, layers[i].id), c.before, c.text);

  for (const [i, c] of cases.entries()) {
    await publish(feed, page, { type: 'event', event: streamEvent({ kind: 'follow', user: '', message: '', ...c.event }) });
    assert.equal(await layerText(page, layers[i].id), c.after, c.text);
  }

  // a historical event still becomes the last event
  await publish(feed, page, { type: 'event', event: streamEvent({ historical: true, user: 'Beto', value: 7 }) });
  assert.equal(await layerText(page, layers[0].id), 'Beto 7');
});

test('outside text is shown as text, never as markup', async (t) => {
  const text = layer('text', { text: '<b>{user}</b>' });
  const chat = layer('chat', { x: 700, y: 80, height: 600 });
  const alert = layer('alert', { x: 80, y: 300, width: 600, height: 300 });
  const { feed, page } = await session(t, browser, overlay([text, chat, alert]));
  const hostile = '<img src=x onerror="document.title=\'pwned\'">';
  await publish(feed, page,
    { type: 'event', event: streamEvent({ user: hostile, message: '<script>document.title="pwned"</script>' }) },
    { type: 'alert', alert: { id: uuid(), text: hostile, color: '#ffffff', duration_ms: 5000, priority: 1, volume: 0, sound_id: null, image_id: null } });
  assert.equal(await layerText(page, text.id), `<b>${hostile}</b>`);
  assert.equal(await layerText(page, chat.id), `${hostile}: <script>document.title="pwned"</script>`);
  assert.equal(await layerText(page, alert.id), hostile);
  const injected = await page.evaluate(() => document.querySelectorAll('#stage b, #stage script, #stage img').length);
  assert.equal(injected, 0);
  assert.notEqual(await page.title(), 'pwned');
});

test('counter and progress layers show their values; a counter change arrives as a new model', async (t) => {
  const counter = layer('counter', { text: 'Seguidores', value: 12 });
  const progress = [
    { value: 30, goal: 40, caption: 'Meta · 30 / 40', fill: '75%' },
    { value: 5, goal: 0, caption: 'Meta · 5 / 0', fill: '0%' },
    { value: 50, goal: 40, caption: 'Meta · 50 / 40', fill: '100%' },
    { value: -3, goal: 40, caption: 'Meta · -3 / 40', fill: '0%' },
    { value: 2.5, goal: 10, caption: 'Meta · 2.5 / 10', fill: '25%' },
  ].map((c, i) => ({ ...c, layer: layer('progress', { y: 220 + i * 150, height: 140, text: 'Meta', value: c.value, goal: c.goal, color: '#33dd88' }) }));
  const model = overlay([counter, ...progress.map((p) => p.layer)]);
  const { feed, page } = await session(t, browser, model);

  assert.equal(await layerText(page, counter.id), 'Seguidores 12');
  for (const p of progress) {
    const drawn = await page.evaluate((i) => {
      const node = document.querySelector(`[data-layer="${i}"]`);
      const fill = node.querySelector('.bar > .fill');
      return { caption: node.textContent, fill: fill.style.width, colour: getComputedStyle(fill).backgroundColor };
    }, p.layer.id);
    assert.deepEqual(drawn, { caption: p.caption, fill: p.fill, colour: 'rgb(51, 221, 136)' }, p.caption);
  }
  await screenshot(page, 'counter-progress');

  const changed = { ...model, elements: model.elements.map((e) => (e.id === counter.id ? { ...e, value: 13 } : e)) };
  await update(feed, page, changed);
  assert.equal(await layerText(page, counter.id), 'Seguidores 13');
});

test('a countdown runs down to 00:00 and stays; a new model restarts it only when its length changes', async (t) => {
  const timer = layer('timer', { duration_secs: 90 });
  const long = layer('timer', { y: 300, duration_secs: 5400 });
  const model = overlay([timer, long]);
  const { feed, page } = await session(t, browser, model, { clock: T0 });
  assert.equal(await layerText(page, timer.id), '01:30');
  assert.equal(await layerText(page, long.id), '90:00');

  await page.clock.runFor(500);
  assert.equal(await layerText(page, timer.id), '01:30'); // 89.5 s left rounds up
  await page.clock.runFor(29500);
  assert.equal(await layerText(page, timer.id), '01:00');

  await update(feed, page, { ...model, name: 'Otro nombre' });
  assert.equal(await layerText(page, timer.id), '01:00');

  await page.clock.runFor(60000);
  assert.equal(await layerText(page, timer.id), '00:00');
  await page.clock.runFor(120000);
  assert.equal(await layerText(page, timer.id), '00:00');
  assert.equal(await layerText(page, long.id), '86:30'); // 210 s gone

  await update(feed, page, { ...model, elements: [{ ...timer, duration_secs: 120 }, long] });
  assert.equal(await layerText(page, timer.id), '02:00');

  // a layer that leaves and comes back starts over
  await update(feed, page, { ...model, elements: [timer] });
  await update(feed, page, { ...model, elements: [timer, long] });
  assert.equal(await layerText(page, long.id), '90:00');
});
