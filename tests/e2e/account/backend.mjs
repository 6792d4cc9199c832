// A stand-in for the account backend on 127.0.0.1 over real TLS: a throwaway CA and a server
// certificate made with openssl when it starts, the routes the app uses under /api/v1, and a log
// of every request it received.
import { rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { randomUUID } from 'node:crypto';
import { makeCertificates } from '../lib/test-ca.mjs';

export const account = {
  email: 'ana@example.com',
  password: 'una-clave-muy-larga-E2E',
  user: { id: 'u-e2e-1', name: 'Ana Streamer', email: 'ana@example.com', email_verified: true },
};

export async function startBackend() {
  const certificates = makeCertificates('account');
  const state = { token: null, tokens: [], backups: [], requests: [] };
  const record = () => ({ user: account.user, email_delivery_configured: true });
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = createServer({ key: certificates.key, cert: certificates.cert }, (req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      const path = req.url.replace(/^\/api\/v1\//, '');
      state.requests.push({ method: req.method, path, headers: req.headers, body });
      const signedIn = state.token && req.headers.authorization === `Bearer ${state.token}`;
      const route = `${req.method} ${path}`;
      if (route === 'POST auth/login') {
        const input = JSON.parse(body);
        if (input.email !== account.email || input.password !== account.password)
          return json(res, 401, { error: 'Correo o contraseña incorrectos' });
        state.token = `sess-${randomUUID()}`;
        state.tokens.push(state.token);
        return json(res, 200, { ...record(), session_token: state.token });
      }
      if (route === 'GET config')
        return json(res, 200, {
          plan_catalog: [{ id: 'FREE', name: 'Gratis', description: 'Lo esencial', price_minor: 0, currency: 'PEN', available: true, purchasable: false }],
          billing_configured: false,
          billing_setup: { environment: 'test' },
        });
      if (!signedIn) return json(res, 401, { error: 'Sesión caducada' });
      if (route === 'GET me') return json(res, 200, record());
      if (route === 'POST auth/logout' || route === 'POST auth/logout-all') {
        state.token = null;
        return json(res, 200, { ok: true });
      }
      if (route === 'GET billing/orders') return json(res, 200, { items: [] });
      if (route === 'GET backups')
        return json(res, 200, { items: state.backups.map(({ id, name, created_at }) => ({ id, name, created_at })) });
      if (route === 'POST backups') {
        const input = JSON.parse(body);
        const backup = { id: randomUUID(), name: input.name, created_at: Date.now(), templates: input.templates };
        state.backups.push(backup);
        return json(res, 200, { id: backup.id });
      }
      const item = /^backups\/([0-9a-f-]{36})$/.exec(path);
      const backup = item && state.backups.find((b) => b.id === item[1]);
      if (backup && req.method === 'GET') return json(res, 200, { id: backup.id, name: backup.name, body: backup.templates });
      if (backup && req.method === 'DELETE') {
        state.backups = state.backups.filter((b) => b !== backup);
        return json(res, 200, { ok: true });
      }
      return json(res, 404, { error: 'No encontrado' });
    });
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  return {
    origin: `https://127.0.0.1:${server.address().port}`,
    caFile: certificates.caFile,
    state,
    // The backend forgets the session, as when it expires.
    expire() {
      state.token = null;
    },
    async close() {
      await new Promise((res) => server.close(res));
      server.closeAllConnections?.();
      rmSync(certificates.dir, { recursive: true, force: true });
    },
  };
}
