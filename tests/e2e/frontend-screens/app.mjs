// The desktop application with its own home under offscreen Qt, reached through its
// remote-debugging port, with the shim below in every execution context of its page.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
// Starting the app and waiting on it the way the desktop shell's suite does.
import { appEnvironment, startApp, waitFor } from '../desktop-shell/helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.VORNALITH_BUILD ?? resolve(here, '../../../build');

// Qt WebEngine 6.4 is Chromium 102, which has no Element.checkVisibility; Playwright's locators
// call it, in the page's world and in Playwright's own utility world. Hidden means: not in the
// document, display none on the element or an ancestor (across shadow hosts), inside a closed
// <details>, or, when asked, opacity 0 or a visibility other than visible.
const checkVisibilityShim = `
if (typeof Element.prototype.checkVisibility !== 'function') {
  Element.prototype.checkVisibility = function (options) {
    const o = options || {};
    if (!this.isConnected) return false;
    for (let el = this; el; el = el.parentElement || (el.getRootNode() && el.getRootNode().host) || null) {
      const style = getComputedStyle(el);
      if (style.display === 'none') return false;
      if ((o.checkOpacity || o.opacityProperty) && style.opacity === '0') return false;
      const parent = el.parentElement;
      if (parent && parent.nodeName === 'DETAILS' && !parent.open && el.nodeName !== 'SUMMARY') return false;
    }
    if ((o.checkVisibilityCSS || o.visibilityProperty) && getComputedStyle(this).visibility !== 'visible') return false;
    return true;
  };
}`;

export { waitFor as until };

// `extraEnv` adds variables to the app's environment (a backend's address, an extra CA file).
export async function launchApp(extraEnv = {}) {
  const app = join(buildDir, 'desktop', 'vornalith');
  assert.ok(existsSync(app), `the application is built at ${app}`);
  const { home, port, overlayPort, env } = await appEnvironment('vornalith-screens-');
  Object.assign(env, extraEnv);
  // The secret store is the Secret Service of the session bus the suite runs in.
  if (process.env.DBUS_SESSION_BUS_ADDRESS) env.DBUS_SESSION_BUS_ADDRESS = process.env.DBUS_SESSION_BUS_ADDRESS;
  const child = startApp(app, env);
  const cdp = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${cdp}/json/version`)).ok, 'the debugging port');
  const browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  const page = await waitFor(() => browser.contexts()[0]?.pages()[0], 'the app page');
  await waitFor(() => page.url() === 'app://localhost/index.html', 'the first load');
  await installVisibilityShim(page);
  return { home, overlayPort, child, browser, page };
}

/**
 * Puts the shim into every execution context of the app page as it is created, Playwright's
 * included, so that its locators work; returns once the page's shell stands with it.
 */
export async function installVisibilityShim(page) {
  // The first locator call makes Playwright create its utility world, and enabling the runtime
  // replays the contexts that exist already.
  const session = await page.context().newCDPSession(page);
  session.on('Runtime.executionContextCreated', ({ context }) =>
    session.send('Runtime.evaluate', { expression: checkVisibilityShim, contextId: context.id }).catch(() => {}),
  );
  await page.locator('body').textContent();
  await session.send('Runtime.enable');
  await waitFor(
    () => page.evaluate(() => document.readyState === 'complete' && !!document.querySelector('.app-shell') && typeof Element.prototype.checkVisibility === 'function'),
    'the page with the shim',
  );
}

/** One op straight through the page's bridge: {ok, value} or {ok: false, error}. */
export function callOp(page, op, input = {}) {
  return page.evaluate(
    ([op, input]) =>
      window.vornalith.invoke('app_command', { op, input }).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error: typeof error === 'string' ? error : String(error) }),
      ),
    [op, input],
  );
}

/** Whether the build answers an op (a handler that is not wired yet refuses every call alike). */
export async function answers(page, op, input = {}) {
  const outcome = await callOp(page, op, input);
  return outcome.ok || outcome.error !== 'Operación no permitida';
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const path = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (path) return path;
    } catch {}
  }
  throw new Error('chromium not found on PATH (scripts/setup installs it)');
}

/** Debian's chromium, as OBS's browser source would be, for the overlay pages. */
export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The window's form and navigation helpers for a suite whose page is opened later: `getPage`
// returns the app page once it is there.
export function screenHelpers(getPage) {
  /** The control of a form field by its label text (the label also holds hints and the value). */
  const field = (label) =>
    getPage().locator('label.field').filter({ has: getPage().locator(':scope > span', { hasText: new RegExp(`^${label}$`) }) }).locator('input, select').first();

  async function go(label) {
    const page = getPage();
    await page.getByRole('navigation', { name: 'Principal' }).getByText(label, { exact: true }).click();
    await waitFor(async () => (await page.locator('h1').textContent()) === label, `the ${label} page`);
  }

  /** The toast on screen once it reads `text`; returns whether it is an error toast. */
  async function toastSaying(text) {
    const page = getPage();
    const toast = page.locator('.toast', { hasText: text });
    await toast.waitFor({ timeout: 15000 }).catch(async (err) => {
      const shown = await page.locator('.toast').allTextContents();
      throw new Error(`no toast "${text}" (on screen: ${JSON.stringify(shown)}): ${err.message}`);
    });
    const isError = await toast.evaluate((el) => el.classList.contains('toast-error'));
    await toast.getByRole('button', { name: 'Cerrar notificación' }).click();
    return isError;
  }

  return { field, go, toastSaying };
}
