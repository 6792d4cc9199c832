// The real overlay server: the core started by the overlay_e2e_server program on a temporary data
// folder and a free loopback port, driven through its stdin (one JSON request a line, one JSON
// answer a line on stdout).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.VORNALITH_BUILD ?? path.resolve(here, '../../../../build');
export const serverProgram = path.join(buildDir, 'core', 'overlay_e2e_server');

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export class OverlayServer {
  constructor(dataDir, port) {
    this.dataDir = dataDir;
    this.port = port;
    this.pending = [];
  }

  // A new data folder and port, unless given (a restart keeps both).
  static async start(dataDir = null, port = null) {
    const dir = dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'vornalith-overlay-e2e-'));
    const server = new OverlayServer(dir, port ?? await freePort());
    await server.launch();
    return server;
  }

  async launch() {
    this.child = spawn(serverProgram, [this.dataDir, String(this.port)], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.exited = new Promise((resolve) => this.child.once('exit', resolve));
    const lines = readline.createInterface({ input: this.child.stdout });
    const ready = new Promise((resolve, reject) => {
      this.child.once('error', reject);
      this.child.once('exit', (code) => reject(new Error('overlay server exited with ' + code)));
      lines.on('line', (line) => {
        if (line.startsWith('READY ')) return resolve();
        const waiter = this.pending.shift();
        if (waiter) waiter(JSON.parse(line));
      });
    });
    await ready;
  }

  request(body) {
    return new Promise((resolve) => {
      this.pending.push(resolve);
      this.child.stdin.write(JSON.stringify(body) + '\n');
    });
  }

  async save(overlay) {
    const answer = await this.request({ op: 'save', overlay });
    if (answer.error) throw new Error(answer.error);
    return answer.url;
  }

  publish(message) { return this.request({ op: 'publish', message }); }

  async asset(name, bytes) {
    const answer = await this.request({ op: 'asset', name, base64: Buffer.from(bytes).toString('base64') });
    if (answer.error) throw new Error(answer.error);
    return answer.id;
  }

  rotate(id) { return this.request({ op: 'rotate', id }); }

  async clients() { return (await this.request({ op: 'clients' })).connected; }

  // The process goes away at once, as when the program is killed.
  async kill() {
    this.child.kill('SIGKILL');
    await this.exited;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.stdin.end();
      await this.exited;
    }
  }

  removeData() { fs.rmSync(this.dataDir, { recursive: true, force: true }); }
}
