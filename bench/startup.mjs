// Start-up of the desktop application: the time from exec to the page's bridge answering its
// first operation, median of 3 fresh starts, and the PSS of the whole process tree once a fourth
// start without the debugging port has sat idle for 10 s.
//
//   node bench/startup.mjs [BUILD_DIR]       (default build/; needs tests/e2e/desktop-shell's packages)
import { rmSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { appEnvironment, startApp } from '../tests/e2e/desktop-shell/helpers.mjs';
import { treeFigures } from '../tests/soak/process-tree.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Playwright comes from the desktop shell suite's packages.
const { chromium } = createRequire(join(here, '../tests/e2e/desktop-shell/package.json'))('playwright-core');
const build = resolve(process.argv[2] ?? process.env.VORNALITH_BUILD ?? join(here, '../build'));
const app = join(build, 'desktop', 'vornalith');
const RUNS = 3;
const IDLE_MS = 10_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls the debugging port, then the page, tightly: the figure is dominated by the app, not by
// the polling (a few ms).
async function untilTrue(check) {
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
    } catch {}
    await sleep(5);
  }
}

async function oneStart() {
  const { home, port, env } = await appEnvironment('vornalith-startup-');
  const started = performance.now();
  const child = startApp(app, env);
  const cdp = `http://127.0.0.1:${port}`;
  await untilTrue(async () => (await fetch(`${cdp}/json/version`)).ok);
  const port_ms = performance.now() - started;
  const browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  const page = await untilTrue(() => browser.contexts()[0]?.pages()[0]);
  const page_ms = performance.now() - started;
  await untilTrue(() =>
    page.evaluate(() =>
      typeof window.vornalith?.invoke === 'function'
        ? window.vornalith.invoke('app_command', { op: 'snapshot', input: {} }).then(() => true, () => true)
        : false,
    ),
  );
  const ms = performance.now() - started;
  if (process.env.STARTUP_PHASES) console.log(`  debugging port ${port_ms.toFixed(0)} ms, page ${page_ms.toFixed(0)} ms, bridge ${ms.toFixed(0)} ms`);
  return { ms, child, browser, home };
}

async function stop({ child, browser, home }) {
  await browser?.close().catch(() => {});
  child.kill('SIGTERM');
  await Promise.race([child.exited, sleep(5000)]);
  if (child.exitCode === null && !child.signalCode) child.kill('SIGKILL');
  await child.exited;
  rmSync(home, { recursive: true, force: true });
}

const times = [];
let pss;
for (let i = 0; i < RUNS; ++i) {
  const run = await oneStart();
  times.push(run.ms);
  await stop(run);
  await sleep(2000);  // the ended instance's processes and sockets are gone before the next start
}
// The idle figure comes from one more start without the debugging port, as a user runs the app:
// the DevTools server and its agents cost several megabytes. The page has loaded long before.
{
  const { home, env } = await appEnvironment('vornalith-startup-');
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  const child = startApp(app, env);
  await sleep(IDLE_MS);
  pss = treeFigures(child.pid);
  await stop({ child, home });
}
times.sort((a, b) => a - b);
console.log(`start-up to the page's bridge: median ${times[1].toFixed(0)} ms of ${times.map((t) => t.toFixed(0)).join(', ')} ms (goal <= 400)`);
console.log(`idle PSS of the process tree: ${pss.pssMb.toFixed(1)} MB in ${pss.processes} processes (goal <= 200)`);
process.exit(0);
