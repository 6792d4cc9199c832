// A loopback Twitch for the real application: the identity service (device code, token,
// validation, revocation), the Helix routes the app uses and the EventSub WebSocket, on one
// 127.0.0.1 server over real TLS with a throwaway CA (handed to the app as VORNALITH_TLS_CA_FILE).
// The test pushes chat notifications into the open EventSub session and reads back every chat
// message the app sent through Helix.
import { execFileSync } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const streamer = { id: '1337', login: 'lunaplays', clientId: 'abc123clientid' };
const scopes = ['user:read:chat', 'user:write:chat'];
const sessionId = 'AQoQexAWVYKSTIu4ec_2VAxyuhAB';

function makeCertificates() {
  const dir = mkdtempSync(join(tmpdir(), 'vornalith-twitch-ca-'));
  const file = (name) => join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=vornalith twitch test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1');
  writeFileSync(file('server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext'));
  return { dir, caFile: file('ca.pem'), key: readFileSync(file('server.key')), cert: readFileSync(file('server.pem')) };
}

// One unmasked server frame (text, pong or close).
function frame(payload, opcode = 0x1) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  let header;
  if (body.length < 126) header = Buffer.from([0x80 | opcode, body.length]);
  else if (body.length < 65536) {
    header = Buffer.alloc(4);
    header[0] = 0x80 | opcode;
    header[1] = 126;
    header.writeUInt16BE(body.length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(body.length), 2);
  }
  return Buffer.concat([header, body]);
}

// Reads the client's masked frames: answers pings, ends the socket on a close.
function readFrames(socket) {
  let pending = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2) return;
      const opcode = pending[0] & 0x0f;
      let length = pending[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (pending.length < 4) return;
        length = pending.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (pending.length < 10) return;
        length = Number(pending.readBigUInt64BE(2));
        at = 10;
      }
      const masked = (pending[1] & 0x80) !== 0;
      const end = at + (masked ? 4 : 0) + length;
      if (pending.length < end) return;
      const mask = masked ? pending.subarray(at, at + 4) : null;
      const body = Buffer.from(pending.subarray(end - length, end));
      if (mask) for (let i = 0; i < body.length; i++) body[i] ^= mask[i % 4];
      pending = pending.subarray(end);
      if (opcode === 0x9) socket.write(frame(body, 0xa));
      else if (opcode === 0x8) {
        socket.end(frame(body.subarray(0, 2), 0x8));
        return;
      }
    }
  });
}

const timestamp = () => new Date().toISOString();

const welcome = () =>
  JSON.stringify({
    metadata: { message_id: randomUUID(), message_type: 'session_welcome', message_timestamp: timestamp() },
    payload: {
      session: { id: sessionId, status: 'connected', connected_at: timestamp(), keepalive_timeout_seconds: 600, reconnect_url: null },
    },
  });

/** A channel.chat.message notification as Twitch frames it. */
export function chatNotification({ user, userId, text }) {
  const messageId = randomUUID();
  return JSON.stringify({
    metadata: {
      message_id: randomUUID(), message_type: 'notification', message_timestamp: timestamp(),
      subscription_type: 'channel.chat.message', subscription_version: '1',
    },
    payload: {
      subscription: {
        id: randomUUID(), status: 'enabled', type: 'channel.chat.message', version: '1', cost: 0,
        condition: { broadcaster_user_id: streamer.id, user_id: streamer.id },
        transport: { method: 'websocket', session_id: sessionId }, created_at: timestamp(),
      },
      event: {
        broadcaster_user_id: streamer.id, broadcaster_user_login: streamer.login, broadcaster_user_name: 'LunaPlays',
        chatter_user_id: userId, chatter_user_login: user.toLowerCase(), chatter_user_name: user,
        message_id: messageId, message: { text, fragments: [{ type: 'text', text }] },
        color: '#9b7bff', badges: [], message_type: 'text',
      },
    },
  });
}

export async function startTwitch() {
  const certificates = makeCertificates();
  const state = { requests: [], sockets: [], chat: [] };
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = createServer({ key: certificates.key, cert: certificates.cert }, (req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      const path = new URL(req.url, 'https://127.0.0.1').pathname;
      state.requests.push({ method: req.method, path, body });
      const route = `${req.method} ${path}`;
      if (route === 'POST /oauth2/device')
        return json(res, 200, {
          device_code: 'device-e2e', user_code: 'ABCD-EFGH', verification_uri: 'https://www.twitch.tv/activate',
          expires_in: 1800, interval: 1,
        });
      if (route === 'POST /oauth2/token')
        return json(res, 200, { access_token: 'access-e2e', refresh_token: 'refresh-e2e', expires_in: 14400, scope: scopes, token_type: 'bearer' });
      if (route === 'GET /oauth2/validate')
        return json(res, 200, { client_id: streamer.clientId, login: streamer.login, scopes, user_id: streamer.id, expires_in: 14000 });
      if (route === 'POST /oauth2/revoke') return json(res, 200, {});
      if (route === 'POST /helix/eventsub/subscriptions') {
        const asked = JSON.parse(body);
        return json(res, 202, {
          data: [{ id: randomUUID(), status: 'enabled', type: asked.type, version: asked.version, condition: asked.condition,
            transport: asked.transport, created_at: timestamp(), cost: 0 }],
          total: 1, total_cost: 0, max_total_cost: 10000,
        });
      }
      if (route === 'POST /helix/chat/messages') {
        state.chat.push(JSON.parse(body));
        return json(res, 200, { data: [{ message_id: randomUUID(), is_sent: true }] });
      }
      if (req.method === 'GET' && path.startsWith('/helix/')) return json(res, 200, { data: [] });
      json(res, 404, { error: 'Not Found', status: 404, message: `${route} is not part of this Twitch` });
    });
  });
  server.on('upgrade', (req, socket) => {
    const key = req.headers['sec-websocket-key'];
    if (new URL(req.url, 'https://127.0.0.1').pathname !== '/ws' || !key) {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    const accept = createHash('sha1').update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    readFrames(socket);
    socket.on('error', () => {});
    state.sockets.push(socket);
    socket.write(frame(welcome()));
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  const { port } = server.address();
  const origin = `https://127.0.0.1:${port}`;
  return {
    state,
    caFile: certificates.caFile,
    environment: {
      VORNALITH_TWITCH_ID_ORIGIN: origin,
      VORNALITH_TWITCH_API_ORIGIN: origin,
      VORNALITH_TWITCH_EVENTSUB_URL: `wss://127.0.0.1:${port}/ws`,
      VORNALITH_TLS_CA_FILE: certificates.caFile,
    },
    /** Sends a chat notification on the newest EventSub connection. */
    chat(user, userId, text) {
      const socket = state.sockets.at(-1);
      if (!socket || socket.destroyed) throw new Error('no EventSub session is open');
      socket.write(frame(chatNotification({ user, userId, text })));
    },
    subscriptions: () => state.requests.filter((r) => r.method === 'POST' && r.path === '/helix/eventsub/subscriptions').length,
    close: async () => {
      for (const socket of state.sockets) socket.destroy();
      server.closeAllConnections?.();
      await new Promise((res) => server.close(res));
      rmSync(certificates.dir, { recursive: true, force: true });
    },
  };
}
