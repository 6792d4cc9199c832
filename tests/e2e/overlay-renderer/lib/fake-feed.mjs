// A stand-in for the overlay server on 127.0.0.1: it serves the overlay page (the page template
// with the Base64 of the overlay's JSON), the renderer script and assets the way the real routes do,
// with the same host guard and security headers, and speaks the overlay feed on /o/{id}/{key}/ws.
// Tests drive the feed directly: publish messages, change the model, refuse or drop connections.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
export const assetsDir = path.resolve(here, '../../../../core/src/overlay/assets');
export const rendererPath = path.join(assetsDir, 'renderer.js');
export const pageTemplatePath = path.join(assetsDir, 'overlay-page.html');

export const CSP = "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self'; " +
  "media-src 'self'; connect-src 'self'; base-uri 'none'; frame-ancestors 'none'";
const SECURITY_HEADERS = [
  ['cache-control', 'no-store'],
  ['referrer-policy', 'no-referrer'],
  ['x-content-type-options', 'nosniff'],
  ['content-security-policy', CSP],
];

const OVERLAY_FIELDS = ['id', 'name', 'width', 'height', 'elements'];
const ELEMENT_FIELDS = ['id', 'kind', 'x', 'y', 'width', 'height', 'text', 'color', 'background',
  'font_size', 'value', 'goal', 'asset_id', 'animation', 'duration_secs'];
const FLOAT_FIELDS = new Set(['x', 'y', 'width', 'height', 'value', 'goal']);

function writeNumber(v, float) {
  const t = JSON.stringify(v);
  return float && Number.isInteger(v) && !/[eE]/.test(t) ? t + '.0' : t;
}

function writeElement(e, sorted) {
  const keys = sorted ? [...ELEMENT_FIELDS].sort() : ELEMENT_FIELDS;
  return '{' + keys.map((k) => {
    const v = e[k] === undefined ? null : e[k];
    return JSON.stringify(k) + ':' + (FLOAT_FIELDS.has(k) && typeof v === 'number' ? writeNumber(v, true) : JSON.stringify(v));
  }).join(',') + '}';
}

// The overlay as the server writes it: declared key order for the page, sorted keys for the feed;
// whole floats keep their ".0".
export function overlayJson(o, sorted = false) {
  const keys = sorted ? [...OVERLAY_FIELDS].sort() : OVERLAY_FIELDS;
  return '{' + keys.map((k) => JSON.stringify(k) + ':' +
    (k === 'elements' ? '[' + o.elements.map((e) => writeElement(e, sorted)).join(',') + ']' : JSON.stringify(o[k]))
  ).join(',') + '}';
}

// Generic JSON values of the bus: keys in ascending byte order at every depth.
export function sortedJson(v) {
  if (Array.isArray(v)) return '[' + v.map(sortedJson).join(',') + ']';
  if (v && typeof v === 'object') {
    return '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + sortedJson(v[k])).join(',') + '}';
  }
  return JSON.stringify(v === undefined ? null : v);
}

export function fillPage(base64) {
  const template = fs.readFileSync(pageTemplatePath, 'utf8');
  const at = template.indexOf('{}');
  return template.slice(0, at) + base64 + template.slice(at + 2);
}

function segments(url) {
  const p = url.split('?')[0];
  try {
    return p.split('/').slice(1).map(decodeURIComponent);
  } catch {
    return null;
  }
}

export class FakeFeed {
  constructor() {
    this.port = 0;
    this.overlays = new Map(); // id -> {key, model, page?: raw base64 override}
    this.assets = new Map(); // id -> {mime, body}
    this.refuse = false; // answer every feed upgrade with 429, as when all slots are taken
    this.upgrades = 0; // feed upgrade requests seen
    this.admitted = 0; // feed connections opened
    this.fromPage = []; // anything a page sent on the feed (it must send nothing)
    this.clients = new Set();
    this.assetRequests = [];
    this.waiters = [];
  }

  addOverlay(model, key = crypto.randomBytes(32).toString('hex')) {
    this.overlays.set(model.id, { key, model });
    return { id: model.id, key };
  }

  addAsset(id, mime, body) {
    this.assets.set(id, { mime, body });
  }

  url(id, query = '') {
    const o = this.overlays.get(id);
    return `http://127.0.0.1:${this.port}/o/${encodeURIComponent(id)}/${o.key}${query}`;
  }

  async start() {
    this.http = http.createServer((req, res) => this.serve(req, res));
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1024, perMessageDeflate: false });
    this.http.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
    await new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(this.port, '127.0.0.1', () => resolve());
    });
    this.port = this.http.address().port;
    this.http.unref(); // a server left behind by a failed test must not keep the test process alive
    return this.port;
  }

  // The server goes away: every feed connection drops and the port stops answering.
  async stop() {
    for (const ws of this.clients) ws.terminate();
    this.clients.clear();
    this.http.closeAllConnections();
    await new Promise((resolve) => this.http.close(() => resolve()));
    this.wss.close();
  }

  guard(req) {
    const host = req.headers.host || '';
    if (host !== `127.0.0.1:${this.port}` && host !== `localhost:${this.port}`) return false;
    const origin = req.headers.origin;
    return origin === undefined || origin === 'http://' + host;
  }

  answer(res, status, type, body) {
    const headers = {};
    if (type) headers['content-type'] = type;
    for (const [k, v] of SECURITY_HEADERS) headers[k] = v;
    res.writeHead(status, headers);
    res.end(body);
  }

  overlayFor(parts) {
    const o = this.overlays.get(parts[1]);
    return o && o.key === parts[2] ? o : null;
  }

  serve(req, res) {
    if (!this.guard(req)) {
      res.writeHead(403);
      res.end();
      return;
    }
    const parts = segments(req.url);
    if (!parts) return this.answer(res, 400);
    if (req.url === '/health') return this.answer(res, 200, 'text/plain; charset=utf-8', 'vornalith overlay renderer');
    if (req.url === '/renderer.js') {
      return this.answer(res, 200, 'text/javascript; charset=utf-8', fs.readFileSync(rendererPath));
    }
    if (parts[0] === 'o' && parts.length === 3) {
      const o = this.overlayFor(parts);
      if (!o) return this.answer(res, 404);
      const data = o.page !== undefined ? o.page : Buffer.from(overlayJson(o.model), 'utf8').toString('base64');
      return this.answer(res, 200, 'text/html; charset=utf-8', fillPage(data));
    }
    if (parts[0] === 'o' && parts.length === 5 && parts[3] === 'assets') {
      this.assetRequests.push(parts[4]);
      const a = this.overlayFor(parts) && this.assets.get(parts[4]);
      if (!a) return this.answer(res, 404);
      return this.answer(res, 200, a.mime, a.body);
    }
    return this.answer(res, 404);
  }

  upgrade(req, socket, head) {
    const refuse = (status) => {
      const extra = status === 403 ? '' : SECURITY_HEADERS.map(([k, v]) => `${k}: ${v}\r\n`).join('');
      socket.end(`HTTP/1.1 ${status} X\r\ncontent-length: 0\r\n${extra}\r\n`);
    };
    if (!this.guard(req)) return refuse(403);
    const parts = segments(req.url);
    if (!parts || parts[0] !== 'o' || parts.length !== 4 || parts[3] !== 'ws') return refuse(404);
    this.upgrades += 1;
    this.notify();
    const o = this.overlayFor(parts);
    if (!o) return refuse(404);
    if (this.refuse) return refuse(429);
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      this.clients.add(ws);
      this.admitted += 1;
      ws.on('message', (data) => {
        this.fromPage.push(String(data));
        ws.terminate();
      });
      ws.on('close', () => {
        this.clients.delete(ws);
        this.notify();
      });
      ws.send(this.modelMessage(o.model));
      this.notify();
    });
  }

  modelMessage(model) {
    return '{"model":' + overlayJson(model, true) + ',"type":"overlay"}';
  }

  // Publish one bus message to every connected page, as the feed forwards it.
  send(message) {
    this.sendRaw(sortedJson(message));
  }

  sendRaw(text) {
    for (const ws of this.clients) ws.send(text);
  }

  // The overlay changed (a save, a counter action): the feed sends the new model.
  update(model) {
    const o = this.overlays.get(model.id);
    o.model = model;
    this.sendRaw(this.modelMessage(model));
  }

  // Drop every feed connection while the server stays up.
  dropClients() {
    for (const ws of this.clients) ws.terminate();
  }

  notify() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }

  // Resolves once check() holds, re-checked on every connection change.
  async until(check, what = 'condition', ms = 20000) {
    const deadline = Date.now() + ms;
    while (!check()) {
      if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 50);
      });
    }
  }
}

// Test assets: a small PNG and a silent WAV, made here so nothing is shipped as binary.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

export async function makePng(size = 64) {
  const zlib = await import('node:zlib');
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3);
    for (let x = 0; x < size; x++) {
      row[1 + x * 3] = 255;
      row[2 + x * 3] = Math.round((x / size) * 200);
      row[3 + x * 3] = Math.round((y / size) * 255);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function makeWav(seconds) {
  const rate = 8000;
  const samples = Math.round(rate * seconds);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + samples, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate, 28);
  header.writeUInt16LE(1, 32);
  header.writeUInt16LE(8, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(samples, 40);
  return Buffer.concat([header, Buffer.alloc(samples, 128)]);
}
