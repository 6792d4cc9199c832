// The soak run: the real app with the real OBS Studio, 8 overlay pages in chromium, SOAK_EVENT_RATE
// (50) live chat events a second from a scripted TikTok connector, rules and an alert firing,
// and OBS killed and restarted every 5 minutes. Every 10 s it samples the app's process tree
// (PSS, open files, threads) into a CSV and at the end draws them into a PNG. It fails when the
// PSS grew more than 10 % between the 5th and the last minute, or when an event was lost.
//
//   node soak.mjs MINUTES OUT_DIR       (run by scripts/soak inside the OBS peer)
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { callOp, launchApp, launchChromium } from '../e2e/frontend-screens/app.mjs';
import { treeFigures } from './process-tree.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const minutes = Number(process.argv[2] ?? 30);
const outDir = process.argv[3] ?? join(here, 'out');
mkdirSync(outDir, { recursive: true });
const SAMPLE_MS = 10_000;
const OBS_RESTART_MS = Number(process.env.SOAK_OBS_RESTART_SECONDS ?? 300) * 1000;
const PAGES = 8;
const countFile = join(outDir, 'events-sent');
const log = (...a) => console.log(`[soak ${new Date().toISOString().slice(11, 19)}]`, ...a);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const must = async (what, promise) => {
  const r = await promise;
  if (!r.ok) throw new Error(`${what}: ${r.error}`);
  return r.value;
};

// ---- OBS killed and started again in the peer's namespace, on the same display ----
function restartObs() {
  const dir = process.env.OBS_PEER_DIR;
  const script = `
    set -e
    P=$(cat "$DIR/obs.pid"); kill -KILL "$P" 2>/dev/null || true
    for _ in $(seq 1 200); do kill -0 "$P" 2>/dev/null || break; sleep 0.05; done
    D=$(tr -dc 0-9 < "$DIR/xvfb.display")
    : > "$DIR/obs-stdout.log"
    ( cd "$DIR" && exec env DISPLAY=":$D" XDG_CONFIG_HOME="$DIR" XDG_RUNTIME_DIR="$DIR/runtime" \\
        DBUS_SESSION_BUS_ADDRESS="disabled:" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \\
        obs --multi --disable-missing-files-check --collection Test --profile Test --scene "Scene A" \\
        >"$DIR/obs-stdout.log" 2>&1 ) &
    echo $! > "$DIR/obs.pid"
    for _ in $(seq 1 600); do
      grep -q "Server started successfully on port $PORT" "$DIR/obs-stdout.log" 2>/dev/null && exit 0
      sleep 0.05
    done
    echo "OBS did not listen again" >&2; exit 1`;
  execFileSync('bash', ['-c', script], { env: { ...process.env, DIR: dir, PORT: process.env.OBS_PEER_PORT }, stdio: 'inherit' });
}

// ---- the picture: three panels over the minutes, rendered by chromium ----
async function drawPng(rows, path, browser) {
  const panel = (key, label, colour, top) => {
    const xs = rows.map((r) => r.t / 60), ys = rows.map((r) => r[key]);
    const xMax = Math.max(1, ...xs), yMin = Math.min(...ys), yMax = Math.max(...ys);
    const lo = yMin - (yMax - yMin) * 0.1 - 1, hi = yMax + (yMax - yMin) * 0.1 + 1;
    const X = (x) => 70 + (x / xMax) * 880, Y = (y) => top + 200 - ((y - lo) / (hi - lo)) * 180;
    const pts = xs.map((x, i) => `${X(x).toFixed(1)},${Y(ys[i]).toFixed(1)}`).join(' ');
    return `<text x="70" y="${top + 14}" font-size="14">${label} (min ${yMin.toFixed(1)}, max ${yMax.toFixed(1)})</text>
      <line x1="70" y1="${top + 200}" x2="950" y2="${top + 200}" stroke="#999"/><line x1="70" y1="${top + 20}" x2="70" y2="${top + 200}" stroke="#999"/>
      <text x="10" y="${Y(hi) + 10}" font-size="11">${hi.toFixed(0)}</text><text x="10" y="${Y(lo)}" font-size="11">${lo.toFixed(0)}</text>
      <text x="930" y="${top + 215}" font-size="11">${xMax.toFixed(0)} min</text>
      <polyline fill="none" stroke="${colour}" stroke-width="2" points="${pts}"/>`;
  };
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="980" height="720" font-family="sans-serif">
    <rect width="980" height="720" fill="white"/>
    ${panel('pssMb', 'PSS of the process tree, MB', '#7b3fe4', 10)}
    ${panel('fds', 'open files', '#1f8a4c', 240)}
    ${panel('threads', 'threads', '#c0392b', 470)}</svg>`;
  const page = await (await browser.newContext({ viewport: { width: 980, height: 720 } })).newPage();
  await page.setContent(`<body style="margin:0">${svg}</body>`);
  await page.screenshot({ path });
  await page.close();
}

// ---- the run ----
const { home, child, browser, page } = await launchApp({
  VORNALITH_TIKTOK_CONNECTOR: join(here, 'event-connector.mjs'),
  SOAK_COUNT_FILE: countFile,
  SOAK_EVENT_RATE: process.env.SOAK_EVENT_RATE ?? '50',
});
let failures = [];
let chromium;
try {
  // Every bus event the page's bridge hears, counted and checked for gaps without keeping them.
  await page.evaluate(() => {
    window.__soak = { seen: 0, next: 0, gaps: 0, repeats: 0, alerts: 0 };
    window.vornalith.listen('vornalith:event', (e) => {
      const m = e?.payload ?? e;
      if (m?.type === 'alert') window.__soak.alerts += 1;
      const id = m?.type === 'event' ? m.event?.id : null;
      if (typeof id !== 'string' || !id.startsWith('tiktok:soak-')) return;
      const n = Number(id.slice(12));
      const s = window.__soak;
      s.seen += 1;
      if (n < s.next) s.repeats += 1;
      else if (n > s.next) s.gaps += n - s.next;
      s.next = Math.max(s.next, n + 1);
    });
  });

  await must('obs.connect', callOp(page, 'obs.connect', {
    config: { host: process.env.OBS_PEER_HOST ?? '127.0.0.1', port: Number(process.env.OBS_PEER_PORT ?? 4455) },
    password: process.env.OBS_PEER_PASSWORD ?? '',
  }));
  await must('permission.set', callOp(page, 'permission.set', { capability: 'automation.obs', granted: true }));
  const overlayId = '5a0c3f1e-7b2d-4c9a-8e6f-1d2c3b4a5f60';
  await must('document.save overlay', callOp(page, 'document.save', {
    bucket: 'overlays', document: { id: overlayId, name: 'Soak', width: 1920, height: 1080, elements: [] },
  }));
  await must('document.save alert', callOp(page, 'document.save', {
    bucket: 'alerts',
    document: { id: '6b1d4a2f-8c3e-4d0b-9f7a-2e3d4c5b6a71', name: 'Cada chat', enabled: true, kind: 'chat', text: '{user}: {message}',
      color: '#7b3fe4', duration_ms: 1000, cooldown_secs: 0, priority: 1, volume: 0.5, sound_id: null, image_id: null, min_value: 0 },
  }));
  const rule = (id, name, user, actions) => ({ id, name, enabled: true, kind: 'chat', priority: 1, cooldown_secs: 0,
    conditions: user ? [{ type: 'user', name: user }] : [], actions });
  for (const r of [
    rule('7c2e5b30-9d4f-4e1c-a08b-3f4e5d6c7b82', 'A escena B', 'viewer1', [{ type: 'obs_scene', scene: 'Scene B' }]),
    rule('8d3f6c41-ae50-4f2d-b19c-405f6e7d8c93', 'A escena A', 'viewer2', [{ type: 'obs_scene', scene: 'Scene A' }]),
    rule('9e4a7d52-bf61-4a3e-82ad-516a7f8e9da4', 'Registro', null, [{ type: 'log', message: 'chat' }]),
  ]) await must(`document.save rule ${r.name}`, callOp(page, 'document.save', { bucket: 'rules', document: r }));
  const url = await must('overlay.url', callOp(page, 'overlay.url', { id: overlayId }));

  chromium = await launchChromium();
  const pages = [];
  for (let i = 0; i < PAGES; ++i) {
    const p = await (await chromium.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
    await p.goto(url);
    pages.push(p);
  }
  await must('tiktok.connect', callOp(page, 'tiktok.connect', { username: 'soakstreamer' }));
  log(`app pid ${child.pid}, ${PAGES} overlay pages, events at ${process.env.SOAK_EVENT_RATE ?? 50}/s for ${minutes} min`);

  const csv = join(outDir, 'soak.csv');
  const rows = [];
  writeFileSync(csv, 't_s,pss_mb,uss_mb,open_files,threads,processes,events_sent,events_seen\n');
  const began = Date.now();
  let nextRestart = OBS_RESTART_MS, restarts = 0;
  for (let t = 0; ; t += SAMPLE_MS) {
    const wait = began + t - Date.now();
    if (wait > 0) await sleep(wait);
    if (child.exitCode !== null || child.signalCode) throw new Error(`the app ended: ${child.exitCode ?? child.signalCode}`);
    const s = treeFigures(child.pid);
    const sent = existsSync(countFile) ? Number(readFileSync(countFile, 'utf8')) : 0;
    const seen = (await page.evaluate(() => window.__soak.seen));
    rows.push({ t: t / 1000, ...s, sent, seen });
    writeFileSync(csv, `${t / 1000},${s.pssMb.toFixed(1)},${s.ussMb.toFixed(1)},${s.fds},${s.threads},${s.processes},${sent},${seen}\n`, { flag: 'a' });
    if (t % 60_000 === 0) log(`${t / 60_000} min: PSS ${s.pssMb.toFixed(1)} MB (USS ${s.ussMb.toFixed(1)}), ${s.fds} files, ${s.threads} threads, ${s.processes} processes, ${seen} of ${sent} events heard`);
    if (t >= minutes * 60_000) break;
    if (t >= nextRestart) {
      restartObs();
      restarts += 1;
      nextRestart += OBS_RESTART_MS;
      log(`OBS killed and started again (${restarts})`);
    }
  }

  // The end: the connector stops, and every event it sent must have reached the bus once and
  // the newest 5000 be in the database.
  await must('tiktok.disconnect', callOp(page, 'tiktok.disconnect'));
  await sleep(3000);
  const sent = Number(readFileSync(countFile, 'utf8'));
  const heard = await page.evaluate(() => window.__soak);
  const db = execFileSync('find', [home, '-name', 'vornalith.db'], { encoding: 'utf8' }).trim().split('\n')[0];
  const q = (sql) => execFileSync('sqlite3', ['-readonly', db, sql], { encoding: 'utf8' }).trim();
  const stored = q("SELECT count(*)||','||COALESCE(min(CAST(substr(id,13) AS INTEGER)),-1)||','||COALESCE(max(CAST(substr(id,13) AS INTEGER)),-1) FROM events WHERE id LIKE 'tiktok:soak-%'").split(',').map(Number);
  const executions = q("SELECT status||':'||count(*) FROM executions GROUP BY status").split('\n').join(' ');
  log(`events: sent ${sent}, heard ${heard.seen} (gaps ${heard.gaps}, repeats ${heard.repeats}), stored ${stored[0]} (${stored[1]}..${stored[2]}); executions ${executions}; alerts ${heard.alerts}; OBS restarts ${restarts}`);
  if (!heard.alerts) failures.push('no alert fired');
  if (heard.seen !== sent || heard.gaps || heard.repeats) failures.push(`events lost on the bus: sent ${sent}, heard ${heard.seen}, gaps ${heard.gaps}, repeats ${heard.repeats}`);
  const keep = Math.min(sent, 5000);
  if (stored[0] !== keep || stored[2] !== sent - 1 || stored[2] - stored[1] + 1 !== keep) failures.push(`the database holds ${stored[0]} soak events (${stored[1]}..${stored[2]}), not the newest ${keep}`);

  const last = rows.at(-1);
  const at5 = rows.find((r) => r.t >= 300 && r !== last);
  if (at5) {
    const growth = (last.pssMb - at5.pssMb) / at5.pssMb;
    log(`PSS at ${at5.t / 60} min ${at5.pssMb.toFixed(1)} MB, at ${last.t / 60} min ${last.pssMb.toFixed(1)} MB: ${(growth * 100).toFixed(1)} %; files ${at5.fds} -> ${last.fds}; threads ${at5.threads} -> ${last.threads}`);
    if (growth > 0.1) failures.push(`PSS grew ${(growth * 100).toFixed(1)} % between minute 5 and the end`);
  } else {
    log(`a run of ${minutes} min is too short for the memory check (it compares the 5th minute with the last)`);
  }
  const png = join(outDir, 'soak.png');
  await drawPng(rows, png, chromium);
  log(`CSV ${csv}, picture ${png}`);
  for (const p of pages) await p.close().catch(() => {});
} catch (err) {
  failures.push(String(err?.stack ?? err));
} finally {
  await chromium?.close().catch(() => {});
  await browser?.close().catch(() => {});
  if (child.exitCode === null) child.kill('SIGTERM');
  await Promise.race([child.exited, sleep(10000)]);
  if (child.exitCode === null && !child.signalCode) child.kill('SIGKILL');
}
if (failures.length) {
  console.error(`soak FAILED:\n  ${failures.join('\n  ')}\n--- app output (tail) ---\n${child.output.slice(-4000)}`);
  process.exit(1);
}
log('soak passed');
process.exit(0);
