import { appEnvironment, startApp, connect, childProcesses, waitFor } from './helpers.mjs';
import { readFileSync, writeFileSync } from 'node:fs';
const [path, out, ...args] = process.argv.slice(2);
const { home, port, env } = await appEnvironment('trace-');
const child = startApp(path, env, { args });
const cleanup = () => { for (const k of childProcesses(child.pid)) try { process.kill(k, 'SIGKILL'); } catch {} child.kill('SIGKILL'); };
try {
  let { browser, page } = await connect(port);
  await waitFor(() => page.evaluate(() => typeof window.vornalith?.invoke === 'function'), 'module');
  await new Promise((r) => setTimeout(r, 1500));
  const cdp = await browser.newBrowserCDPSession();
  const chunks = [];
  cdp.on('Tracing.dataCollected', (e) => chunks.push(...e.value));
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'loading', 'toplevel', 'v8.execute', 'disabled-by-default-v8.compile', 'blink.user_timing', 'ipc', 'mojom', 'navigation'] }, transferMode: 'ReportEvents' });
  const isRenderer = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  const renderer = childProcesses(child.pid).find(isRenderer);
  process.kill(renderer, 'SIGKILL');
  await new Promise((r) => setTimeout(r, 2500));
  await cdp.send('Tracing.end');
  await done;
  writeFileSync(out, JSON.stringify(chunks));
  console.log('events', chunks.length);
  await browser.close();
} finally { cleanup(); }
process.exit(0);
