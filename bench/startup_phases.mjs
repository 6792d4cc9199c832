// Where the start-up time of the application and of the bare window (bench/bare_window.cpp) goes:
// uprobes on the steps of the shell, the core and Qt WebEngine, recorded by perf for RUNS fresh
// starts of each (interleaved, started as bench/startup.mjs starts them, without the debugging
// port), and the median time of each step in ms from exec. Needs root and perf; the probes are
// removed at the end. The page's own timeline (navigation, bundle, paint) is
// `node bench/startup.mjs --phases`.
//
//   node bench/startup_phases.mjs [BUILD_DIR] [--runs N]
import { execFileSync, spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { appEnvironment } from '../tests/e2e/desktop-shell/helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
let build = join(here, '../build');
let runs = 5;
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--runs') runs = Number(process.argv[++i]);
  else build = process.argv[i];
}
build = resolve(build);
const app = join(build, 'desktop', 'vornalith');
const bare = join(build, 'bench', 'bench_bare_window');
const lib = (name) => `/usr/lib/x86_64-linux-gnu/lib${name}.so.6`;
const GROUP = 'vstart';
// How long each start is recorded: the page has answered long before.
const RECORD_S = 4;

// The mangled name of the one function symbol of `binary` whose name holds `pattern`.
const symbols = new Map();
function symbol(binary, pattern) {
  if (!symbols.has(binary)) {
    const args = binary.includes('.so') ? ['-D', binary] : [binary];
    symbols.set(binary, execFileSync('nm', args, { maxBuffer: 1 << 28 }).toString().split('\n')
      .filter((l) => / [Tt] /.test(l)).map((l) => l.trim().split(/\s+/)[2].replace(/@.*/, '')));
  }
  const names = symbols.get(binary);
  const found = names.includes(pattern) ? [pattern] : names.filter((name) => name.startsWith(pattern) && !name.includes('.'));
  if (found.length !== 1) throw new Error(`${found.length} symbols match ${pattern} in ${binary}`);
  return found[0];
}

// [event, binary, the start of the function's mangled name]; an event ending in `_ret`
// probes the function's return.
const steps = [
  ['main', app, 'main'],
  ['core_backend', app, '_ZN9vornalith11CoreBackendC2'],
  ['runtime', app, '_ZN9vornalith7RuntimeC2ENS0_7OptionsE'],
  ['runtime_ret', app, '_ZN9vornalith7RuntimeC2ENS0_7OptionsE'],
  ['core_backend_ret', app, '_ZN9vornalith11CoreBackendC2'],
  ['run_app', app, '_ZN9vornalith7run_app'],
  ['claim', app, '_ZN9vornalith14SingleInstance5claimEv'],
  ['claim_ret', app, '_ZN9vornalith14SingleInstance5claimEv'],
  ['start_services', app, '_ZN9vornalith12_GLOBAL__N_114start_services'],
  ['core_start', app, '_ZN9vornalith11CoreBackend5start'],
  ['open_store', app, '_ZN9vornalith10open_storeERK'],
  ['open_store_ret', app, '_ZN9vornalith10open_storeERK'],
  ['start_obs', app, '_ZN9vornalith9start_obsE'],
  ['bind_overlay', app, '_ZN9vornalith21bind_overlay_listener'],
  ['twitch_service', app, '_ZN9vornalith18new_twitch_service'],
  ['youtube_service', app, '_ZN9vornalith19new_youtube_service'],
  ['restore_connections', app, '_ZN9vornalith25restore_saved_connectionsERNS_7Runtime'],
  ['core_start_ret', app, '_ZN9vornalith11CoreBackend5start'],
  ['build_tray', app, '_ZN9vornalith10build_tray'],
  ['notifications', app, '_ZN9vornalith20DesktopNotificationsC2ESt8function'],
  ['main_window', app, '_ZN9vornalith10MainWindowC2'],
  ['main_window_ret', app, '_ZN9vornalith10MainWindowC2'],
  ['start_services_ret', app, '_ZN9vornalith12_GLOBAL__N_114start_services'],
  ['scheme_request', app, '_ZN9vornalith16AppSchemeHandler14requestStarted'],
  ['scheme_request_ret', app, '_ZN9vornalith16AppSchemeHandler14requestStarted'],
  ['bridge_invoke', app, '_ZN9vornalith6Bridge6invoke'],
  ['bridge_reply', app, '_ZN9vornalith6Bridge5reply'],
  ['bare_main', bare, 'main'],
  ['bare_scheme_request', bare, '_ZN12_GLOBAL__N_113SchemeHandler14requestStarted'],
  ['bare_bridge_invoke', bare, '_ZN12_GLOBAL__N_16Bridge6invoke'],
  // Both programs pass through these.
  ['qapplication', lib('Qt6Widgets'), '_ZN12QApplicationC1ERiPPci'],
  ['qapplication_ret', lib('Qt6Widgets'), '_ZN12QApplicationC1ERiPPci'],
  ['profile', lib('Qt6WebEngineCore'), '_ZN17QWebEngineProfileC1ERK7QStringP7QObject'],
  ['default_profile', lib('Qt6WebEngineCore'), '_ZN17QWebEngineProfile14defaultProfileEv'],
  ['web_view', lib('Qt6WebEngineWidgets'), '_ZN14QWebEngineViewC1EP7QWidget'],
  ['web_view_ret', lib('Qt6WebEngineWidgets'), '_ZN14QWebEngineViewC1EP7QWidget'],
  ['page_load', lib('Qt6WebEngineCore'), '_ZN14QWebEnginePage4loadERK4QUrl'],
  ['event_loop', lib('Qt6Core'), '_ZN16QCoreApplication4execEv'],
];

function addProbes() {
  for (const [event, binary, pattern] of steps) {
    const ret = event.endsWith('_ret');
    const spec = `${GROUP}:${ret ? event.slice(0, -4) : event}=${symbol(binary, pattern)}${ret ? '%return' : ''}`;
    execFileSync('perf', ['probe', '-q', '--no-demangle', '-x', binary, '--add', spec], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
}
const removeProbes = () => {
  try {
    execFileSync('perf', ['probe', '-q', '--del', `${GROUP}:*`], { stdio: 'ignore' });
  } catch {}
};

// One recorded start: each step's times in ms from the program's exec, in order of arrival.
// The recording is system-wide: recording only the started program would make perf copy its
// events into every thread the program creates, which slows thread creation down by orders of
// magnitude. Events of other processes are left out by following the program's forks.
async function recordStart(program) {
  const { home, env } = await appEnvironment('vornalith-phases-');
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  const out = join(home, 'perf.data');
  const perf = spawn('perf', ['record', '-a', '-q', '-o', out, '-e', `${GROUP}:*`, '-e', 'sched:sched_process_exec',
    '-e', 'sched:sched_process_fork', '--', 'timeout', '-s', 'TERM', String(RECORD_S), program],
  { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  perf.stderr.on('data', (d) => (errors += d));
  const code = await new Promise((res) => perf.on('exit', res));
  if (code !== 0 && code !== 124) throw new Error(`perf record failed (${code}):\n${errors}`);
  const lines = execFileSync('perf', ['script', '-i', out, '-F', 'pid,time,event,trace'],
    { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'] })
    .toString().split('\n');
  rmSync(home, { recursive: true, force: true });
  let exec = null;
  const ours = new Set();
  const seen = new Map();
  let processes = 0;
  for (const line of lines) {
    const m = /^\s*(\d+)\s+([\d.]+):\s+(\S+):\s*(.*)$/.exec(line);
    if (!m) continue;
    const [, pid, time, event, trace] = m;
    const t = Number(time) * 1000;
    if (event === 'sched:sched_process_exec') {
      if (exec === null && trace.includes(`filename=${program} `)) {
        exec = t;
        ours.add(pid);
      } else if (ours.has(pid) && /QtWebEngineProcess/.test(trace)) push(seen, `web engine process ${++processes} exec`, t);
      continue;
    }
    if (!ours.has(pid)) continue;
    if (event === 'sched:sched_process_fork') {
      ours.add(/child_pid=(\d+)/.exec(trace)[1]);
      continue;
    }
    push(seen, event.replace(`${GROUP}:`, '').replace(/__return$/, ' returns'), t);
  }
  if (exec === null) throw new Error('no exec recorded');
  for (const [k, v] of seen) seen.set(k, v.map((t) => t - exec));
  return seen;
}
function push(map, key, value) {
  if (!map.has(key)) map.set(key, []);
  map.get(key).push(value);
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The median of each step's n-th arrival over the starts; steps that come several times
// (the scheme's requests, the bridge's calls) are listed up to their fourth.
function table(name, starts) {
  const rows = new Map();
  for (const steps of starts) {
    for (const [event, times] of steps) {
      times.slice(0, 4).forEach((t, i) => push(rows, times.length > 1 || event.startsWith('scheme') || event.includes('bridge') ? `${event} #${i + 1}` : event, t));
    }
  }
  const sorted = [...rows].map(([k, v]) => [k, median(v), v.length]).sort((a, b) => a[1] - b[1]);
  console.log(`${name}: median ms from exec over ${starts.length} starts`);
  for (const [k, ms, n] of sorted) console.log(`  ${ms.toFixed(1).padStart(7)}  ${k}${n < starts.length ? ` (in ${n} starts)` : ''}`);
}

if (process.getuid() !== 0) {
  console.error('startup_phases needs root (uprobes)');
  process.exit(2);
}
removeProbes();
addProbes();
try {
  console.log(`load average at the start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  const results = { app: [], bare: [] };
  for (let i = 0; i < runs; ++i) {
    const order = i % 2 ? ['bare', 'app'] : ['app', 'bare'];
    for (const which of order) results[which].push(await recordStart(which === 'app' ? app : bare));
  }
  table('vornalith', results.app);
  table('bare window', results.bare);
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
} finally {
  removeProbes();
}
