// The bridges through the real page: the shell around a scripted core publishes bus messages
// and OBS statuses, and the page must receive every one, in order, exactly as published.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { launch, waitFor, bridgeCall as call } from './helpers.mjs';

let home, child, browser, page;

before(async () => {
  ({ home, child, browser, page } = await launch('vornalith_probe'));
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
});

const published = (n) => `{"type":"event","n":${n},"big":9223372036854775807,"f":1.50,"text":"ñ \\u2028 \\"q\\""}`;

// First, while the page's own channel is the only one on its transport.
test('the page-side module hears the events it listens to', async () => {
  const hasModule = await page.evaluate(() => typeof window.vornalith?.listen === 'function');
  if (!hasModule) return;
  await page.evaluate(() => {
    window.__heard = [];
    window.vornalith.listen('vornalith:event', (e) => window.__heard.push(e?.payload ?? e));
  });
  await page.evaluate(() => window.vornalith.invoke('app_command', { op: 'probe.publish', input: { count: 2 } }));
  const heard = await waitFor(
    () => page.evaluate(() => (window.__heard.length === 2 ? window.__heard : null)),
    'the listened events',
  );
  assert.deepEqual(heard.map((p) => p.n), [0, 1]);
});

test('every bus message reaches the page as vornalith:event, in order and unchanged', async () => {
  const reply = await call(page, 'app_command', '{"op":"probe.publish","input":{"count":200}}');
  assert.deepEqual(reply, { ok: true, json: '{"ok":true}' });
  // The messages were queued before the reply, so they are all there already.
  const events = await page.evaluate(() => window.__testEvents.splice(0));
  assert.equal(events.length, 200);
  events.forEach(([name, json], n) => {
    assert.equal(name, 'vornalith:event');
    assert.equal(json, published(n));
  });
});

test('OBS statuses reach the page as vornalith:obs with their members in order', async () => {
  await call(page, 'app_command', '{"op":"probe.publish","input":{"count":3,"obs":true}}');
  const events = await page.evaluate(() => window.__testEvents.splice(0));
  assert.deepEqual(
    events.map(([name, json]) => [name, json]),
    [0, 1, 2].map((n) => [
      'vornalith:obs',
      `{"state":"connected","error":null,"live":false,"recording":false,"scene":"S${n}","stats":{}}`,
    ]),
  );
});

test('a refused call never reaches the core', async () => {
  await page.evaluate(() => window.__testEvents.splice(0));
  const before = JSON.parse((await call(page, 'app_command', '{"op":"probe.calls","input":{}}')).json).calls;
  for (const [command, args] of [
    ['App_command', '{"op":"probe.publish","input":{}}'],
    ['app_command', '{"op":"probe.publish"}'],
    ['app_command', '{"op":7,"input":{}}'],
    ['app_command', 'not json'],
    ['event|emit', '{"event":"vornalith:event","payload":{}}'],
  ]) {
    const r = await call(page, command, args);
    assert.equal(r.ok, false, command);
  }
  const after = JSON.parse((await call(page, 'app_command', '{"op":"probe.calls","input":{}}')).json).calls;
  assert.equal(after, before + 1);
  assert.deepEqual(await page.evaluate(() => window.__testEvents.splice(0)), []);
});
