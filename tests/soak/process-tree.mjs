// Figures of a process and all its descendants, read from /proc: PSS, private memory (USS), open
// files, threads. PSS shares the pages of common libraries among every process mapping them, so
// it moves when other programs using them start or end; USS does not.
import { readFileSync, readdirSync } from 'node:fs';

// The pids of `root` and every process below it.
export function processTree(root) {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch {}
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of byParent.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

// The summed figures of the tree; a process that ends while it is read counts for nothing.
export function treeFigures(root) {
  let pssKb = 0, ussKb = 0, fds = 0, threads = 0, processes = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      const uss = Number(/^Private_Clean:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) + Number(/^Private_Dirty:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      const open = readdirSync(`/proc/${pid}/fd`).length;
      const count = Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
      pssKb += pss;
      ussKb += uss;
      fds += open;
      threads += count;
      processes += 1;
    } catch {}
  }
  return { pssMb: pssKb / 1024, ussMb: ussKb / 1024, fds, threads, processes };
}
