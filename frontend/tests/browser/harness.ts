// Serves a build of the page over loopback and opens it in Debian's chromium with a fake web
// channel in place of the desktop shell's: the page's commands are answered by handlers in this
// process and native events are pushed from here.
import { createServer, type Server } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

export type CommandHandler = (command: string, args: unknown) => unknown;

const types: Record<string, string> = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

export interface Harness {
  url: string;
  browser: Browser;
  close(): Promise<void>;
}

function findChromium(): string {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const path = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (path) return path;
    } catch {
      /* try the next name */
    }
  }
  throw new Error('chromium not found on PATH (scripts/setup installs it)');
}

export async function startHarness(): Promise<Harness> {
  const out = mkdtempSync(join(tmpdir(), 'vornalith-fe-browser-'));
  // The build the desktop shell embeds: under the test runner NODE_ENV is "test", which would
  // give React's development build (several times slower, and not what ships).
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({ root: fileURLToPath(new URL('../..', import.meta.url)), logLevel: 'silent', build: { outDir: out, emptyOutDir: true } });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  const server: Server = createServer((req, res) => {
    const path = normalize(decodeURIComponent((req.url ?? '/').split('?')[0]));
    const file = join(out, path === '/' ? 'index.html' : path);
    if (!file.startsWith(out + '/') || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(out, { recursive: true, force: true });
    },
  };
}

// One harness for a test file: started before its tests, closed after them. Its fields are read
// once the file's tests run.
export function useHarness(): Harness {
  let started: Harness | undefined;
  beforeAll(async () => {
    started = await startHarness();
  }, 90_000);
  afterAll(async () => {
    await started?.close();
  });
  const current = (): Harness => {
    if (!started) throw new Error('the browser harness has not started');
    return started;
  };
  return {
    get url() {
      return current().url;
    },
    get browser() {
      return current().browser;
    },
    close: () => current().close(),
  };
}

export interface DesktopPage {
  page: Page;
  context: BrowserContext;
  calls: Array<{ command: string; args: unknown }>;
  emit(name: string, payload: unknown): Promise<void>;
}

/** Opens the page as the desktop application would show it, with `handle` answering commands. */
export async function openDesktopPage(
  harness: Harness,
  handle: CommandHandler,
  options: {
    width?: number;
    height?: number;
    reducedMotion?: 'reduce' | 'no-preference';
    /** Runs on the new context before the page loads (init scripts of the test's own). */
    beforeLoad?: (context: BrowserContext) => Promise<unknown>;
    /**
     * Results of `app_command` ops that the page's stand-in for the native side answers itself,
     * on the next task, instead of through the round trip to this process: what the desktop
     * answers in a few milliseconds stays that quick however loaded the test machine is. These
     * calls are not in `calls`.
     */
    answeredInPage?: Record<string, unknown>;
  } = {},
): Promise<DesktopPage> {
  const context = await harness.browser.newContext({
    viewport: { width: options.width ?? 1380, height: options.height ?? 900 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  const calls: DesktopPage['calls'] = [];
  await context.exposeBinding('__vornalithInvoke', async (_source, command: string, argsJson: string) => {
    const args = JSON.parse(argsJson);
    calls.push({ command, args });
    try {
      return { ok: true, json: JSON.stringify((await handle(command, args)) ?? null) };
    } catch (err) {
      return { ok: false, json: JSON.stringify(String(err)) };
    }
  });
  const inPage = Object.fromEntries(Object.entries(options.answeredInPage ?? {}).map(([op, result]) => [op, JSON.stringify(result)]));
  await context.addInitScript((answers: Record<string, string>) => {
    type Cb = (...args: never[]) => void;
    const replyHandlers: Cb[] = [];
    const eventHandlers: Cb[] = [];
    const bridge = {
      invoke(callId: string, command: string, argsJson: string) {
        const op = command === 'app_command' ? (JSON.parse(argsJson) as { op?: string }).op : undefined;
        if (op !== undefined && Object.prototype.hasOwnProperty.call(answers, op)) {
          setTimeout(() => replyHandlers.forEach((h) => (h as (...a: unknown[]) => void)(callId, true, answers[op])), 0);
          return;
        }
        const call = (window as unknown as { __vornalithInvoke: (c: string, a: string) => Promise<{ ok: boolean; json: string }> })
          .__vornalithInvoke;
        void call(command, argsJson).then((r) => replyHandlers.forEach((h) => (h as (...a: unknown[]) => void)(callId, r.ok, r.json)));
      },
      reply: { connect: (cb: Cb) => replyHandlers.push(cb) },
      event: { connect: (cb: Cb) => eventHandlers.push(cb) },
    };
    const w = window as unknown as Record<string, unknown>;
    w.qt = { webChannelTransport: {} };
    w.QWebChannel = function (_transport: unknown, ready: (channel: unknown) => void) {
      setTimeout(() => ready({ objects: { bridge } }), 0);
    };
    w.__vornalithEmit = (name: string, json: string) => eventHandlers.forEach((h) => (h as (...a: unknown[]) => void)(name, json));
  }, inPage);
  await options.beforeLoad?.(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(harness.url);
  await page.waitForSelector('.app-shell');
  return {
    page,
    context,
    calls,
    emit: (name, payload) =>
      page.evaluate(([n, j]) => (window as unknown as { __vornalithEmit: (n: string, j: string) => void }).__vornalithEmit(n, j), [
        name,
        JSON.stringify(payload),
      ] as const),
  };
}

/**
 * With SCREENSHOT_DIR set, saves the page at the window's size, one picture per screenful from
 * the top, as `<name>-<part>.png`; without it, does nothing.
 */
export async function saveScreenshots(page: Page, name: string): Promise<void> {
  const dir = process.env.SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  for (let top = 0, part = 1; top < height; top += 820, part++) {
    await page.evaluate((y) => window.scrollTo(0, y), top);
    await page.screenshot({ path: join(dir, `${name}-${part}.png`) });
  }
  await page.evaluate(() => window.scrollTo(0, 0));
}

/**
 * Moves the focus with Tab, as a keyboard user does, until it reaches the button whose text is
 * `name`; fails when it does not within `limit` presses.
 */
export async function tabToButton(page: Page, name: string, limit = 80): Promise<void> {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      return element ? { tag: element.tagName, text: element.textContent?.trim() ?? '' } : null;
    });
    if (focused?.text === name && focused.tag === 'BUTTON') return;
  }
  throw new Error(`Tab never reached the button «${name}»`);
}

/** From the focused button, Enter opens the system's file chooser, which gets `file`. */
export async function chooseWithEnter(page: Page, file: { name: string; mimeType: string; buffer: Buffer }): Promise<void> {
  const chosen = page.waitForEvent('filechooser');
  // Waiting turns the browser's interception of choosers on; a round trip to the page lets that
  // settle before the key opens one.
  await page.evaluate(() => undefined);
  await page.keyboard.press('Enter');
  await (await chosen).setFiles(file);
}
