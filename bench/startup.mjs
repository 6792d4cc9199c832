// Start-up and idle memory of the desktop application against its floor, the bare Qt WebEngine
// window of bench/bare_window.cpp (one view, one page from a custom scheme, one web channel slot),
// both started the same way in one run and interleaved, so a change of machine load falls on both:
//
// - start-up: the time from exec to the page's bridge answering its first call, median of RUNS
//   fresh starts each (a fresh home, the same environment, the same probe through the debugging
//   port);
// - idle PSS of the whole process tree after IDLE_MS, started without the debugging port (the
//   DevTools server and its agents cost several megabytes), median of IDLE_RUNS starts each.
//
// Run as root, it measures both again as a normal user (created if absent) with the web engine's
// sandbox, which changes the processes and their memory: as root the sandbox is off.
//
//   node bench/startup.mjs [BUILD_DIR] [--runs N] [--idle-runs N] [--phases] [--decompose]
//
// BUILD_DIR defaults to build/; the packages come from tests/e2e/desktop-shell. --phases prints
// each start's page timeline (ms from exec): navigation start, document received, DOMContentLoaded
// (the deferred bundle has run), first paint, first contentful paint, the bridge's answer.
// --decompose also measures two steps between the two: the bare window with a profile on disk as
// the application's, and the bare window showing the application's front end (frontend/dist)
// without the core behind it; bench/startup_phases.mjs times the native steps.
import { chownSync, readdirSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { appEnvironment, startApp } from '../tests/e2e/desktop-shell/helpers.mjs';
import { treeFigures } from '../tests/soak/process-tree.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Playwright comes from the desktop shell suite's packages.
const { chromium } = createRequire(join(here, '../tests/e2e/desktop-shell/package.json'))('playwright-core');

function options(argv) {
  const out = { build: process.env.VORNALITH_BUILD ?? join(here, '../build'), runs: 5, idleRuns: 2, phases: false, decompose: false };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--runs') out.runs = Number(argv[++i]);
    else if (argv[i] === '--idle-runs') out.idleRuns = Number(argv[++i]);
    else if (argv[i] === '--phases') out.phases = true;
    else if (argv[i] === '--decompose') out.decompose = true;
    else out.build = argv[i];
  }
  out.build = resolve(out.build);
  return out;
}
const opts = options(process.argv.slice(2));
const IDLE_MS = 10_000;
const BENCH_USER = 'vornalith-bench';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const epochNow = () => performance.timeOrigin + performance.now();

const bareWindow = join(opts.build, 'bench', 'bench_bare_window');
// `args` gives a program's arguments for the fresh home it starts in.
const programs = [
  { name: 'vornalith', path: join(opts.build, 'desktop', 'vornalith'), args: () => [] },
  { name: 'bare window', path: bareWindow, args: () => [] },
];
if (opts.decompose) {
  programs.push({ name: 'bare + disk profile', path: bareWindow, args: (home) => ['--profile', join(home, 'profile')] });
  programs.push({ name: 'bare + app page', path: bareWindow, args: () => ['--root', join(here, '../frontend/dist')] });
}

// The normal user the sandboxed runs use, made once on this machine.
function benchUser() {
  const ids = () => ({
    uid: Number(execFileSync('id', ['-u', BENCH_USER], { stdio: ['ignore', 'pipe', 'ignore'] }).toString()),
    gid: Number(execFileSync('id', ['-g', BENCH_USER], { stdio: ['ignore', 'pipe', 'ignore'] }).toString()),
  });
  try {
    return ids();
  } catch {
    // Absent: made once, a system user without a home or a login.
    execFileSync('useradd', ['--system', '--user-group', '--no-create-home', '--home-dir', '/nonexistent',
      '--shell', '/usr/sbin/nologin', BENCH_USER]);
    return ids();
  }
}

// Hands the fresh home (and its runtime folder) to the user the program runs as.
function chownTree(dir, as) {
  chownSync(dir, as.uid, as.gid);
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) chownTree(path, as);
    else chownSync(path, as.uid, as.gid);
  }
}

async function freshStart(program, as, { debugging }) {
  const { home, port, env } = await appEnvironment('vornalith-startup-');
  if (!debugging) delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  if (as) chownTree(home, as);
  const started = epochNow();
  const child = startApp(program.path, env, { args: program.args(home), as });
  return { home, port, child, started };
}

// Polls the debugging port, then the page, tightly: the figure is dominated by the program, not
// by the polling (a few ms).
async function untilTrue(check, child) {
  for (;;) {
    if (child.exitCode !== null || child.signalCode) throw new Error(`the program ended early:\n${child.output}`);
    try {
      const v = await check();
      if (v) return v;
    } catch {}
    await sleep(5);
  }
}

async function timedStart(program, as) {
  const run = await freshStart(program, as, { debugging: true });
  const cdp = `http://127.0.0.1:${run.port}`;
  await untilTrue(async () => (await fetch(`${cdp}/json/version`)).ok, run.child);
  run.browser = await chromium.connectOverCDP(cdp, { noDefaults: true });
  const page = await untilTrue(() => run.browser.contexts()[0]?.pages()[0], run.child);
  await untilTrue(
    () =>
      page.evaluate(() =>
        typeof window.vornalith?.invoke === 'function'
          ? window.vornalith.invoke('app_command', { op: 'snapshot', input: {} }).then(() => true, () => true)
          : false,
      ),
    run.child,
  );
  run.ms = epochNow() - run.started;
  if (opts.phases) {
    // The paints may come after the bridge's answer: they are waited for, up to a second.
    const painted = () => page.evaluate(() => performance.getEntriesByType('paint').length >= 2);
    for (let waited = 0; waited < 1000 && !(await painted()); waited += 50) await sleep(50);
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = (name) => performance.getEntriesByType('paint').find((p) => p.name === name)?.startTime ?? NaN;
      return { origin: performance.timeOrigin, document: nav.responseEnd, dcl: nav.domContentLoadedEventEnd,
        fp: paint('first-paint'), fcp: paint('first-contentful-paint') };
    });
    const at = (ms) => (t.origin + ms - run.started).toFixed(0).padStart(5);
    run.phases = `navigation ${at(0)}  document ${at(t.document)}  DOMContentLoaded ${at(t.dcl)}  ` +
      `first paint ${at(t.fp)}  first contentful paint ${at(t.fcp)}  bridge ${run.ms.toFixed(0).padStart(5)}`;
  }
  return run;
}

async function stop({ child, browser, home }) {
  await browser?.close().catch(() => {});
  child.kill('SIGTERM');
  await Promise.race([child.exited, sleep(5000)]);
  if (child.exitCode === null && !child.signalCode) child.kill('SIGKILL');
  await child.exited;
  rmSync(home, { recursive: true, force: true });
  await sleep(2000);  // the ended instance's processes and sockets are gone before the next start
}

// One user's measurements: the programs take turns, the order flipping every round.
async function measure(label, as) {
  const times = new Map(programs.map((p) => [p.name, []]));
  const idle = new Map(programs.map((p) => [p.name, []]));
  const turn = (i) => (i % 2 ? [...programs].reverse() : programs);
  for (let i = 0; i < opts.runs; ++i) {
    for (const program of turn(i)) {
      const run = await timedStart(program, as);
      times.get(program.name).push(run.ms);
      if (run.phases) console.log(`  ${label}, ${program.name.padEnd(19)} ${run.phases}`);
      await stop(run);
    }
  }
  for (let i = 0; i < opts.idleRuns; ++i) {
    for (const program of turn(i)) {
      const run = await freshStart(program, as, { debugging: false });
      await sleep(IDLE_MS);
      idle.get(program.name).push(treeFigures(run.child.pid));
      await stop(run);
    }
  }
  const [app, bare] = programs.map((p) => p.name);
  const ms = (name) => median(times.get(name));
  const list = (name) => times.get(name).map((t) => t.toFixed(0)).join(', ');
  const pss = (name) => median(idle.get(name).map((f) => f.pssMb));
  const count = (name) => median(idle.get(name).map((f) => f.processes));
  console.log(`${label}: start-up to the page's bridge: ${app} median ${ms(app).toFixed(0)} ms (${list(app)}; goal <= 400), ` +
    `${bare} ${ms(bare).toFixed(0)} ms (${list(bare)}); ratio ${(ms(app) / ms(bare)).toFixed(2)} (goal <= 1.30)`);
  console.log(`${label}: idle PSS of the process tree: ${app} ${pss(app).toFixed(1)} MB in ${count(app)} processes (goal <= 200), ` +
    `${bare} ${pss(bare).toFixed(1)} MB in ${count(bare)} processes; ratio ${(pss(app) / pss(bare)).toFixed(2)} (goal <= 1.15)`);
  for (const { name } of programs.slice(2))
    console.log(`${label}: ${name}: start-up median ${ms(name).toFixed(0)} ms (${list(name)}), idle PSS ${pss(name).toFixed(1)} MB in ${count(name)} processes`);
}

const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
console.log(`load average at the start: ${load()}`);
if (process.getuid() === 0) {
  await measure('as root, no sandbox', undefined);
  await measure(`as ${BENCH_USER}, sandbox`, benchUser());
} else {
  await measure('sandbox', undefined);
}
console.log(`load average at the end: ${load()}`);
process.exit(0);
