// The real desktop application under offscreen Qt, driven through its remote-debugging port.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { launch, connect, childProcesses, startApp, waitFor, bridgeCall as call } from './helpers.mjs';

let home, env, port, first, browser, page, app;
const consoleLines = [];

before(async () => {
  ({ app, home, env, port, child: first, browser, page } = await launch('vornalith'));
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
    const r = await call(page, command, args);
    assert.deepEqual({ command, ok: r.ok, value: JSON.parse(r.json) }, { command, ok, value });
  }
});

test('the page cannot delete the bridge', async () => {
  await call(page, 'event|listen', '{}');
  await page.evaluate(() => window.__testBridge.deleteLater());
  const r = await call(page, 'app_command', '{"op":"no.such.op","input":{}}');
  assert.deepEqual(r, { ok: false, json: '"Operación no permitida"' });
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
  const second = startApp(app, env);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
  assert.doesNotMatch(second.output, /DevTools listening/);
  assert.equal(first.exitCode, null, 'the first instance still runs');
  assert.equal(await page.evaluate(() => location.origin), 'app://localhost');
});

// The program's memory settings of the engine are command-line flags that the engine must hand on
// to the page's renderer, where they act; one it stopped handing on would be lost without a sign.
test("the page's renderer runs with the program's engine flags", () => {
  const renderer = childProcesses(first.pid).find((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'));
  assert.ok(renderer, 'the page has a renderer process');
  const args = readFileSync(`/proc/${renderer}/cmdline`, 'utf8').split('\0');
  for (const flag of ['--js-flags=--interrupt-budget=540672', '--default-tile-width=256', '--default-tile-height=128'])
    assert.ok(args.includes(flag), `${flag} in ${args.join(' ')}`);
});

// The engine keeps parsed stylesheets for later documents of the same renderer; a kept one with
// cascade layers hung the reloaded page before it could open its channel. (The page's own module
// is used after each load: a test channel opened on the same transport takes its replies.)
test('after reloads and a renderer restart the page comes back and its bridge answers', async () => {
  const loaded = () => waitFor(() => page.evaluate(() => typeof window.vornalith?.invoke === 'function'), 'the page');
  const snapshot = () =>
    page.evaluate(() => window.vornalith.invoke('app_command', { op: 'snapshot', input: {} }).then(
      (v) => ({ ok: true, keys: Object.keys(v).sort() }),
      (e) => ({ ok: false, e }),
    ));
  const answers = [];
  for (let i = 0; i < 2; ++i) {
    await page.reload();
    await loaded();
    answers.push(await snapshot());
  }
  assert.equal(answers[0].ok, true, JSON.stringify(answers[0]));
  assert.deepEqual(answers[1], answers[0]);

  const isRenderer = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  const renderer = childProcesses(first.pid).find(isRenderer);
  assert.ok(renderer, 'the page has a renderer process');
  process.kill(renderer, 'SIGKILL');
  // The shell loads the page again in a new renderer; the old page object went with the old one.
  await waitFor(() => childProcesses(first.pid).some((pid) => pid !== renderer && isRenderer(pid)), 'a new renderer');
  await browser.close().catch(() => {});
  ({ browser, page } = await connect(port));
  await loaded();
  assert.deepEqual(await snapshot(), answers[0]);
});
