// Starting the desktop application with its own home under offscreen Qt and connecting to its
// page through the remote-debugging port.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.VORNALITH_BUILD ?? resolve(here, '../../../build');
export const appPath = (name = 'vornalith') => join(buildDir, 'desktop', name);

export function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

export async function waitFor(check, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const v = await Promise.race([check(), new Promise((r) => setTimeout(() => r(false), 2000))]);
      if (v) return v;
    } catch {}
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// `args` are the program's arguments; `as` ({uid, gid}) runs it as another user.
export function startApp(app, env, { args = [], as } = {}) {
  const child = spawn(app, args, { env, stdio: ['ignore', 'pipe', 'pipe'], uid: as?.uid, gid: as?.gid });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));
  return child;
}


// Writes settings (key to JSON-encodable value) into the database of a data folder through the
// store's own code (the seed_settings program of the build), before an app starts on it.
export function seedSettings(dataDir, settings) {
  const program = join(buildDir, 'core', 'seed_settings');
  assert.ok(existsSync(program), `the settings seeder is built at ${program}`);
  execFileSync(program, [dataDir, ...Object.entries(settings).flatMap(([key, value]) => [key, JSON.stringify(value)])]);
}

// A fresh home for one application (its own runtime, data, config and cache folders), offscreen
// Qt on one screen of `screen` pixels (offscreen Qt's own is 800 x 800, too small for the window),
// a free remote-debugging port, and a free overlay port stored as the app's "overlay.port", so
// apps of several suites and checkouts run side by side.
export async function appEnvironment(prefix, { screen = { width: 1920, height: 1080 } } = {}) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const runtime = join(home, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const screens = join(home, 'offscreen-screens.json');
  writeFileSync(screens, JSON.stringify({ screens: [{ name: 'screen', x: 0, y: 0, ...screen }] }));
  const port = await freePort();
  let overlayPort;
  do overlayPort = await freePort();
  while (overlayPort === port);
  const dataHome = join(home, 'data');
  seedSettings(join(dataHome, 'app.vornalith.desktop'), { 'overlay.port': overlayPort });
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    TMPDIR: home,
    QT_QPA_PLATFORM: `offscreen:configfile=${screens}`,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  return { home, port, overlayPort, env };
}

// A fresh home for one application, its environment, and the app started in it; `options` as
// for appEnvironment.
export async function launch(name, options) {
  const app = appPath(name);
  assert.ok(existsSync(app), `the application is built at ${app}`);
  const { home, port, overlayPort, env } = await appEnvironment('vornalith-e2e-', options);
  const child = startApp(app, env);
  const { browser, page } = await connect(port);
  return { app, home, overlayPort, env, port, child, browser, page };
}

// The application's page through its debugging port, once it has loaded.
export async function connect(port) {
  const cdp = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${cdp}/json/version`)).ok, 'the debugging port');
  const browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  const page = await waitFor(() => browser.contexts()[0]?.pages()[0], 'the app page');
  await waitFor(
    () => page.url() === 'app://localhost/index.html' && page.evaluate(() => document.readyState === 'complete'),
    'the first load',
  );
  return { browser, page };
}

// The ids of the processes that `pid` started (the web engine's among them).
export function childProcesses(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').map(Number);
  } catch {
    return [];  // none
  }
}

// One call straight through the web channel, as the page-side module makes it: a channel of
// its own on the page's transport, opened after the page's own checks have run.
export async function bridgeCall(page, command, args) {
  return page.evaluate(
    async ([command, args]) => {
      if (!window.__testBridge) {
        if (typeof QWebChannel === 'undefined') {
          await new Promise((res, rej) => {
            const s = document.createElement('script');
            s.src = '/qwebchannel.js';
            s.onload = res;
            s.onerror = rej;
            document.head.append(s);
          });
        }
        window.__testBridge = await new Promise((res) => new QWebChannel(qt.webChannelTransport, (ch) => res(ch.objects.bridge)));
        window.__testReplies = new Map();
        window.__testEvents = [];
        window.__testBridge.reply.connect((id, ok, json) => window.__testReplies.get(id)?.({ ok, json }));
        window.__testBridge.event.connect((name, json) => window.__testEvents.push([name, json]));
      }
      const id = `t${Math.random()}`;
      const done = new Promise((res) => window.__testReplies.set(id, res));
      window.__testBridge.invoke(id, command, args);
      return done;
    },
    [command, args],
  );
}
