// A stand-in for Twitch on 127.0.0.1 over real TLS (a throwaway CA made with openssl when it
// starts): the identity service's device flow, validation and revocation, the Helix resources the
// app uses, and the EventSub WebSocket, all in Twitch's documented formats, with a log of every
// request and a way to push notifications to the connected session.
import { createHash, randomUUID } from 'node:crypto';
import { rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { makeCertificates } from '../lib/test-ca.mjs';

export const twitch = {
  clientId: 'e2eclientid0123456789',
  userId: '4242',
  login: 'streamer_e2e',
  deviceCode: 'e2e-device-code-5f1c9a',
  userCode: 'WDJB-MJHT',
  // Unique texts, so the suite can look for them under the app's folders.
  accessToken: 'e2e-access-token-8d3c6a52',
  refreshToken: 'e2e-refresh-token-0f1e2d3c',
};

// One WebSocket text frame from the server (unmasked).
function textFrame(text) {
  const payload = Buffer.from(text, 'utf8');
  let head;
  if (payload.length < 126) head = Buffer.from([0x81, payload.length]);
  else if (payload.length < 65536) {
    head = Buffer.alloc(4);
    head[0] = 0x81;
    head[1] = 126;
    head.writeUInt16BE(payload.length, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = 0x81;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(payload.length), 2);
  }
  return Buffer.concat([head, payload]);
}

// The client's frames (masked): answers pings and closes; ignores the rest.
function readFrames(socket, buffer) {
  for (;;) {
    if (buffer.length < 2) return buffer;
    const opcode = buffer[0] & 0x0f;
    let length = buffer[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (buffer.length < 4) return buffer;
      length = buffer.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (buffer.length < 10) return buffer;
      length = Number(buffer.readBigUInt64BE(2));
      offset = 10;
    }
    const masked = (buffer[1] & 0x80) !== 0;
    const mask = masked ? buffer.subarray(offset, offset + 4) : null;
    if (masked) offset += 4;
    if (buffer.length < offset + length) return buffer;
    const payload = Buffer.from(buffer.subarray(offset, offset + length));
    if (mask) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    buffer = buffer.subarray(offset + length);
    if (opcode === 0x8) {
      socket.end(Buffer.concat([Buffer.from([0x88, payload.length]), payload]));
      return Buffer.alloc(0);
    }
    if (opcode === 0x9) socket.write(Buffer.concat([Buffer.from([0x8a, payload.length]), payload]));
  }
}

const metadata = (type, extra = {}) => ({
  message_id: randomUUID(),
  message_type: type,
  message_timestamp: new Date().toISOString(),
  ...extra,
});

export function notification(type, event) {
  return {
    metadata: metadata('notification', { subscription_type: type, subscription_version: '1' }),
    payload: {
      subscription: {
        id: randomUUID(), status: 'enabled', type, version: '1', cost: 0,
        condition: { broadcaster_user_id: twitch.userId },
        transport: { method: 'websocket', session_id: 'e2e-session' },
        created_at: new Date().toISOString(),
      },
      event,
    },
  };
}

// Twitch's channel.follow event: a viewer follows the streamer now.
export const followEvent = () => ({
  user_id: '1234', user_login: 'cool_user', user_name: 'Cool_User', broadcaster_user_id: twitch.userId,
  broadcaster_user_login: twitch.login, broadcaster_user_name: 'Streamer_E2E', followed_at: new Date().toISOString(),
});

// Twitch's channel.chat.message event: `text` from the viewer `user` in the streamer's chat.
export const chatMessageEvent = (messageId, text, user = 'viewer32', userId = '4145994') => ({
  broadcaster_user_id: twitch.userId, broadcaster_user_login: twitch.login, broadcaster_user_name: 'Streamer_E2E',
  chatter_user_id: userId, chatter_user_login: user.toLowerCase(), chatter_user_name: user,
  message_id: messageId,
  message: { text, fragments: [{ type: 'text', text }] },
  color: '#00FF7F', badges: [], message_type: 'text',
});

export async function startTwitch() {
  const certificates = makeCertificates('twitch');
  const state = { requests: [], subscriptions: [], chat: [], revoked: [], polls: 0, sockets: [], granted: [] };
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = createServer({ key: certificates.key, cert: certificates.cert }, (req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'https://127.0.0.1');
      state.requests.push({ method: req.method, path: url.pathname, query: url.search, headers: req.headers, body });
      const form = new URLSearchParams(body);
      const route = `${req.method} ${url.pathname}`;
      if (route === 'POST /oauth2/device') {
        state.granted = (form.get('scopes') ?? '').split(' ').filter(Boolean);
        return json(res, 200, {
          device_code: twitch.deviceCode, expires_in: 1800, interval: 1, user_code: twitch.userCode,
          verification_uri: `https://www.twitch.tv/activate?device-code=${twitch.userCode}`,
        });
      }
      if (route === 'POST /oauth2/token' && form.get('grant_type') === 'urn:ietf:params:oauth:grant-type:device_code') {
        // The streamer approves on the activation page while the app polls.
        if (++state.polls < 2) return json(res, 400, { status: 400, message: 'authorization_pending' });
        return json(res, 200, {
          access_token: twitch.accessToken, refresh_token: twitch.refreshToken, expires_in: 14124,
          scope: state.granted, token_type: 'bearer',
        });
      }
      if (route === 'GET /oauth2/validate') {
        if (req.headers.authorization !== `OAuth ${twitch.accessToken}`) return json(res, 401, { status: 401, message: 'invalid access token' });
        return json(res, 200, {
          client_id: twitch.clientId, login: twitch.login, scopes: state.granted, user_id: twitch.userId, expires_in: 5520838,
        });
      }
      if (route === 'POST /oauth2/revoke') {
        state.revoked.push(form.get('token'));
        res.writeHead(200);
        return res.end();
      }
      const bearer = req.headers.authorization === `Bearer ${twitch.accessToken}` && req.headers['client-id'] === twitch.clientId;
      if (url.pathname.startsWith('/helix/') && !bearer) return json(res, 401, { error: 'Unauthorized', status: 401, message: 'Invalid OAuth token' });
      if (route === 'POST /helix/eventsub/subscriptions') {
        const input = JSON.parse(body);
        state.subscriptions.push(input);
        return json(res, 202, {
          data: [{ id: randomUUID(), status: 'enabled', type: input.type, version: input.version, condition: input.condition,
                   created_at: new Date().toISOString(), transport: input.transport, cost: 0 }],
          total: state.subscriptions.length, total_cost: 0, max_total_cost: 10000,
        });
      }
      if (route === 'GET /helix/streams') return json(res, 200, { data: [], pagination: {} });
      if (route === 'GET /helix/channels')
        return json(res, 200, {
          data: [{ broadcaster_id: twitch.userId, broadcaster_login: twitch.login, broadcaster_name: 'Streamer_E2E',
                   broadcaster_language: 'es', game_name: 'Just Chatting', title: 'Directo de prueba', delay: 0, tags: [] }],
        });
      if (route === 'POST /helix/chat/messages') {
        state.chat.push(JSON.parse(body));
        return json(res, 200, { data: [{ message_id: randomUUID(), is_sent: true }] });
      }
      return json(res, 404, { error: 'Not Found', status: 404, message: '' });
    });
  });
  server.on('upgrade', (req, socket) => {
    state.requests.push({ method: 'UPGRADE', path: req.url, headers: req.headers, body: '' });
    const accept = createHash('sha1').update(`${req.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    let pending = Buffer.alloc(0);
    socket.on('data', (chunk) => (pending = readFrames(socket, Buffer.concat([pending, chunk]))));
    socket.on('error', () => {});
    const keepalive = setInterval(() => socket.write(textFrame(JSON.stringify({ metadata: metadata('session_keepalive'), payload: {} }))), 5000);
    socket.on('close', () => {
      clearInterval(keepalive);
      state.sockets = state.sockets.filter((s) => s !== socket);
    });
    state.sockets.push(socket);
    socket.write(textFrame(JSON.stringify({
      metadata: metadata('session_welcome'),
      payload: { session: { id: 'e2e-session', status: 'connected', connected_at: new Date().toISOString(), keepalive_timeout_seconds: 30, reconnect_url: null } },
    })));
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    env: {
      VORNALITH_TWITCH_ID_ORIGIN: origin,
      VORNALITH_TWITCH_API_ORIGIN: origin,
      VORNALITH_TWITCH_EVENTSUB_URL: `wss://127.0.0.1:${server.address().port}/ws`,
      VORNALITH_TLS_CA_FILE: certificates.caFile,
    },
    state,
    // Sends a notification to every open EventSub session.
    notify(type, event) {
      for (const socket of state.sockets) socket.write(textFrame(JSON.stringify(notification(type, event))));
    },
    async close() {
      for (const socket of state.sockets) socket.destroy();
      await new Promise((res) => server.close(res));
      server.closeAllConnections?.();
      rmSync(certificates.dir, { recursive: true, force: true });
    },
  };
}
