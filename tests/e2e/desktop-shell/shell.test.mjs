// The real desktop application under offscreen Qt, driven through its remote-debugging port.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const app = process.env.VORNALITH_APP ?? resolve(here, '../../../build/desktop/vornalith');

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

async function waitFor(check, what, ms = 30000) {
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

function startApp(env) {
  const child = spawn(app, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));
  return child;
}

let home, env, first, browser, page;
const consoleLines = [];

before(async () => {
  assert.ok(existsSync(app), `the application is built at ${app}`);
  home = mkdtempSync(join(tmpdir(), 'vornalith-e2e-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const port = await freePort();
  env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    TMPDIR: home,
    QT_QPA_PLATFORM: 'offscreen',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  first = startApp(env);
  const cdp = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${cdp}/json/version`)).ok, 'the debugging port');
  browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  page = await waitFor(() => browser.contexts()[0]?.pages()[0], 'the app page');
  await waitFor(
    () => page.url() === 'app://localhost/index.html' && page.evaluate(() => document.readyState === 'complete'),
    'the first load',
  );
  // Log.enable replays what the page logged before we connected, so the load is covered too.
  const cdpSession = await page.context().newCDPSession(page);
  cdpSession.on('Log.entryAdded', ({ entry }) => consoleLines.push(`${entry.level}: ${entry.text}`));
  cdpSession.on('Runtime.consoleAPICalled', ({ type, args }) =>
    consoleLines.push(`${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`));
  await cdpSession.send('Log.enable');
  await cdpSession.send('Runtime.enable');
});

after(async () => {
  await browser?.close().catch(() => {});
  if (first && first.exitCode === null) first.kill('SIGKILL');
  await first?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
});

// One call straight through the web channel, as the page-side module makes it. Runs in its own
// channel on the page's transport, after the page's own checks.
async function bridgeCall(command, args) {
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
        window.__testBridge.reply.connect((id, ok, json) => window.__testReplies.get(id)?.({ ok, json }));
      }
      const id = `t${Math.random()}`;
      const done = new Promise((res) => window.__testReplies.set(id, res));
      window.__testBridge.invoke(id, command, args);
      return done;
    },
    [command, args],
  );
}

test('the page comes from the embedded table on the app origin under its policy', async () => {
  assert.equal(await page.evaluate(() => location.origin), 'app://localhost');
  const policy = await page.evaluate(
    () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
  );
  assert.match(policy, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')*; style-src 'self' 'unsafe-inline'; /);
  assert.match(policy, /connect-src 'none'; object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'$/);
  assert.equal(await page.evaluate(() => typeof qt.webChannelTransport), 'object');
  const violations = consoleLines.filter((l) => /Content Security Policy|Refused to/.test(l));
  assert.deepEqual(violations, []);
});

test('the page-side module reaches the stub core, which refuses every operation', async () => {
  const hasModule = await page.evaluate(() => typeof window.vornalith?.invoke === 'function');
  if (!hasModule) return;  // a front end without the module: the channel test below covers it
  const outcome = await page.evaluate(() =>
    window.vornalith.invoke('app_command', { op: 'no.such.op', input: {} }).then(
      (v) => ({ ok: true, v }),
      (e) => ({ ok: false, e: typeof e === 'string' ? e : e?.message ?? String(e) }),
    ),
  );
  assert.deepEqual(outcome, { ok: false, e: 'Operación no permitida' });
});

test('the bridge answers every call through the channel', async () => {
  const cases = [
    ['app_command', '{"op":"no.such.op","input":{}}', false, 'Operación no permitida'],
    ['app_command', '{"input":{}}', false, 'Argumentos inválidos para app_command: falta o es incorrecto «op»'],
    ['app_command', '{"op":5,"input":{}}', false, 'Argumentos inválidos para app_command: falta o es incorrecto «op»'],
    ['App_command', '{}', false, 'Comando no reconocido: App_command'],
    ['app_command ', '{}', false, 'Comando no reconocido: app_command '],
    ['plugin:dialog|open', '{}', false, 'Comando no reconocido: plugin:dialog|open'],
    ['open_external', '{"url":"not a url"}', false, 'URL inválida'],
    ['open_external', '{"url":"http://accounts.google.com/o/oauth2/v2/auth"}', false, 'Destino no autorizado'],
    ['open_external', '{}', false, 'Argumentos inválidos para open_external: falta o es incorrecto «url»'],
    ['update_install', '{}', false, 'Primero comprueba las actualizaciones'],
    ['event|listen', '{"event":"vornalith:event"}', true, null],
    ['notification|is_permission_granted', '{}', true, true],
  ];
  for (const [command, args, ok, value] of cases) {
    const r = await bridgeCall(command, args);
    assert.deepEqual({ command, ok: r.ok, value: JSON.parse(r.json) }, { command, ok, value });
  }
});

test('the page cannot run inline script or leave the app origin', async () => {
  const blocked = await page.evaluate(async () => {
    const violation = new Promise((res) => document.addEventListener('securitypolicyviolation', (e) => res(e.violatedDirective), { once: true }));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.append(s);
    return { ran: window.__inlineRan === true, directive: await violation };
  });
  assert.equal(blocked.ran, false);
  assert.match(blocked.directive, /^script-src/);

  for (const target of ['file:///etc/hostname', 'https://example.com/', 'app://other/index.html']) {
    await page.evaluate((t) => setTimeout(() => { location.href = t; }, 10), target);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => location.href), 'app://localhost/index.html', target);
  }
});

test('a second start hands over to the running instance and starts nothing itself', async () => {
  const second = startApp(env);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
  assert.doesNotMatch(second.output, /DevTools listening/);
  assert.equal(first.exitCode, null, 'the first instance still runs');
  assert.equal(await page.evaluate(() => location.origin), 'app://localhost');
});
