// The app is killed with SIGKILL at least 20 times while simulated events and document saves
// stream in through its page, and started again on the same data folder each time. Every event
// the page heard published (the store records an event before it is published) and every save
// the page had answered must be in the database after the restart, the overlay saved again and
// again must hold its last answered version or a later one, and PRAGMA integrity_check must say ok.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { appEnvironment, appPath, startApp, waitFor } from '../desktop-shell/helpers.mjs';

// Playwright comes from the desktop shell suite's packages.
const { chromium } = createRequire(new URL('../desktop-shell/package.json', import.meta.url))('playwright-core');
const KILLS = 20;
const OVERLAY_ID = '3f6b2a1c-4d5e-4f70-8a9b-0c1d2e3f4a5b';
let home, child, browser;

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null && !child.signalCode) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
});

async function open(env, port) {
  child = startApp(appPath(), env);
  const cdp = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${cdp}/json/version`)).ok, 'the debugging port');
  browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  const page = await waitFor(() => browser.contexts()[0]?.pages()[0], 'the app page');
  await waitFor(() => page.evaluate(() => typeof window.vornalith?.invoke === 'function'), 'the page bridge');
  await page.evaluate(() => {
    window.__heard = [];
    window.vornalith.listen('vornalith:event', (e) => {
      const m = e?.payload ?? e;
      if (m?.type === 'event' && typeof m.event?.id === 'string') window.__heard.push(m.event.id);
    });
  });
  return page;
}

const op = (page, name, input) =>
  page.evaluate(([name, input]) => window.vornalith.invoke('app_command', { op: name, input }).then(() => true, () => false), [name, input]);

function query(db, sql) {
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
}

test(`every acknowledged event and save survives ${KILLS} kills`, { timeout: 20 * 60_000 }, async () => {
  let port, env;
  ({ home, port, env } = await appEnvironment('vornalith-kill-'));
  const db = join(home, 'data', 'app.vornalith.desktop', 'vornalith.db');
  const events = new Set();
  const rules = new Set();
  let overlayVersion = -1;  // the last answered save of the overlay
  let nextVersion = 0;
  const overlay = (v) => ({ id: OVERLAY_ID, name: `v${v}`, width: 1920, height: 1080, elements: [] });
  const rule = (id) => ({ id, name: 'Regla', enabled: true, kind: 'follow', priority: 1, cooldown_secs: 0, conditions: [], actions: [{ type: 'log', message: 'hola' }] });

  const check = () => {
    assert.equal(query(db, 'PRAGMA integrity_check'), 'ok');
    const storedEvents = new Set(query(db, 'SELECT id FROM events').split('\n').filter(Boolean));
    for (const id of events) assert.ok(storedEvents.has(id), `the heard event ${id} is stored`);
    const storedRules = new Set(query(db, "SELECT id FROM documents WHERE bucket='rules'").split('\n').filter(Boolean));
    for (const id of rules) assert.ok(storedRules.has(id), `the saved rule ${id} is stored`);
    if (overlayVersion >= 0) {
      const name = query(db, `SELECT json_extract(body,'$.name') FROM documents WHERE bucket='overlays' AND id='${OVERLAY_ID}'`);
      assert.ok(Number(name.slice(1)) >= overlayVersion, `the overlay holds v${overlayVersion} or later, not ${name}`);
    }
  };

  for (let kill = 0; kill <= KILLS; ++kill) {
    const page = await open(env, port);
    // The app opened the file again after the kill: nothing answered before it is missing.
    if (existsSync(db)) check();
    if (kill === KILLS) break;
    // The stream: until the kill cuts it, one simulated event and two saves at a time.
    let stop = false;
    const stream = (async () => {
      while (!stop) {
        try {
          if (await op(page, 'event.simulate', { kind: 'chat' })) {
            for (const id of await page.evaluate(() => window.__heard.splice(0))) events.add(id);
          }
          const id = randomUUID();
          if (await op(page, 'document.save', { bucket: 'rules', document: rule(id) })) rules.add(id);
          const v = nextVersion++;
          if (await op(page, 'document.save', { bucket: 'overlays', document: overlay(v) })) overlayVersion = Math.max(overlayVersion, v);
        } catch {
          return;  // the page went with the app
        }
      }
    })();
    await new Promise((r) => setTimeout(r, 300 + Math.random() * 1200));
    child.kill('SIGKILL');
    stop = true;
    const ended = await child.exited;
    assert.equal(ended.signal, 'SIGKILL');
    await stream;
    await browser.close().catch(() => {});
  }
  assert.ok(events.size > KILLS, `events were acknowledged (${events.size})`);
  assert.ok(rules.size > KILLS, `saves were acknowledged (${rules.size})`);
  console.log(`# ${KILLS} kills: ${events.size} events and ${rules.size} rules acknowledged, overlay at v${overlayVersion}, all stored`);
});
