// A loopback Google over TLS: the authorization page (which answers the browser at once with the
// redirect a consenting streamer would get), the token endpoint (code exchange with the PKCE
// verifier, refresh), the revocation, and the Data API's channels, liveBroadcasts and
// liveChat/messages in their documented shapes. The token endpoint treats every client as a
// Desktop client, as Google does: an exchange or a refresh without client_secret is refused with
// HTTP 400 {"error":"invalid_request","error_description":"client_secret is missing."}, PKCE or
// not (the replies Google's endpoint gives, e.g. googleapis/google-api-dotnet-client#1827).
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

export const ACCESS = 'ya29.e2e-access-token';
export const REFRESH = '1//e2e-refresh-token';
export const CHAT_ID = 'Cg0KC2UyZS1icm9hZGNhc3Q';

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');

function chatItem(id, name, text) {
  return {
    kind: 'youtube#liveChatMessage',
    id,
    snippet: { type: 'textMessageEvent', liveChatId: CHAT_ID, displayMessage: text, publishedAt: '2026-12-31T08:00:00Z' },
    authorDetails: { channelId: `UC-${name}`, displayName: name },
  };
}

export async function startFakeGoogle(tlsDir) {
  const requests = [];
  const pending = new Map(); // code -> {challenge, redirect_uri, client_id}
  let polls = 0;

  const server = createServer(
    { key: readFileSync(join(tlsDir, 'server.key')), cert: readFileSync(join(tlsDir, 'server.pem')) },
    (req, res) => {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        const url = new URL(req.url, 'https://127.0.0.1');
        const form = new URLSearchParams(body);
        requests.push({ method: req.method, path: url.pathname, query: url.searchParams, form, headers: req.headers });
        const json = (status, value) => {
          res.writeHead(status, { 'Content-Type': 'application/json' });
          res.end(JSON.stringify(value));
        };
        const bearer = () => req.headers.authorization === `Bearer ${ACCESS}`;

        if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
          const p = url.searchParams;
          const redirect = p.get('redirect_uri') ?? '';
          if (p.get('code_challenge_method') !== 'S256' || !/^http:\/\/127\.0\.0\.1:\d+$/.test(redirect) || p.get('response_type') !== 'code') {
            return json(400, { error: 'invalid_request' });
          }
          const code = `4/e2e-${base64url(randomBytes(9))}`;
          pending.set(code, { challenge: p.get('code_challenge'), redirect_uri: redirect, client_id: p.get('client_id') });
          res.writeHead(302, { Location: `${redirect}/?state=${encodeURIComponent(p.get('state'))}&code=${encodeURIComponent(code)}&scope=${encodeURIComponent(p.get('scope'))}` });
          return res.end();
        }
        if (req.method === 'POST' && url.pathname === '/token') {
          const googleError = (status, error, description) => json(status, { error, error_description: description });
          if (!form.get('client_secret')) return googleError(400, 'invalid_request', 'client_secret is missing.');
          if (form.get('grant_type') === 'authorization_code') {
            const grant = pending.get(form.get('code'));
            pending.delete(form.get('code'));
            const verifier = form.get('code_verifier') ?? '';
            const challenge = base64url(createHash('sha256').update(verifier).digest());
            if (!grant || grant.challenge !== challenge || grant.redirect_uri !== form.get('redirect_uri') || grant.client_id !== form.get('client_id')) {
              return googleError(400, 'invalid_grant', 'Bad Request');
            }
            return json(200, { access_token: ACCESS, expires_in: 3599, refresh_token: REFRESH, scope: 'https://www.googleapis.com/auth/youtube.readonly', token_type: 'Bearer' });
          }
          if (form.get('grant_type') === 'refresh_token' && form.get('refresh_token') === REFRESH) {
            return json(200, { access_token: ACCESS, expires_in: 3599, token_type: 'Bearer' });
          }
          return googleError(400, 'invalid_grant', 'Token has been expired or revoked.');
        }
        if (req.method === 'POST' && url.pathname === '/revoke') {
          return form.get('token') === REFRESH ? json(200, {}) : json(400, { error: 'invalid_token' });
        }
        if (req.method === 'GET' && url.pathname.startsWith('/youtube/v3/')) {
          if (!bearer()) return json(401, { error: { code: 401, message: 'Request had invalid authentication credentials.' } });
          const resource = url.pathname.slice('/youtube/v3/'.length);
          if (resource === 'channels') return json(200, { kind: 'youtube#channelListResponse', items: [{ kind: 'youtube#channel', id: 'UC-streamer' }] });
          if (resource === 'liveBroadcasts') {
            return json(200, {
              kind: 'youtube#liveBroadcastListResponse',
              items: [
                { kind: 'youtube#liveBroadcast', id: 'b-live', snippet: { title: 'Directo de fin de año', liveChatId: CHAT_ID }, status: { lifeCycleStatus: 'live' } },
                { kind: 'youtube#liveBroadcast', id: 'b-done', snippet: { title: 'Directo de ayer' }, status: { lifeCycleStatus: 'complete' } },
              ],
            });
          }
          if (resource === 'liveChat/messages') {
            polls += 1;
            const page = url.searchParams.get('pageToken');
            const items = page ? [chatItem('yt-live-1', 'Carmen', '¡Feliz año!')] : [chatItem('yt-old-1', 'Andrés', 'mensaje de antes')];
            return json(200, { kind: 'youtube#liveChatMessageListResponse', pollingIntervalMillis: 1000, nextPageToken: `page-${polls}`, items });
          }
        }
        json(404, { error: { code: 404, message: 'Not Found' } });
      });
    },
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return { origin, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}
