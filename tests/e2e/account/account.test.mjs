// The optional account in the real application against a stand-in backend: sign-in, a cloud
// backup that brings back a deleted rule, the profile shown in the sidebar, an expired session,
// and no session or password anywhere under the app's folders or in its output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { callOp, launchApp, until } from '../frontend-screens/app.mjs';
import { account, startBackend } from './backend.mjs';

const RULE_ID = '0f1e2d3c-4b5a-4968-8776-655443322110';
const rule = {
  id: RULE_ID, name: 'Saludo de la copia', enabled: true, kind: 'chat', priority: 1, cooldown_secs: 0,
  conditions: [], actions: [{ type: 'log', message: 'hola' }],
};

let backend, home, child, browser, page;

before(async () => {
  backend = await startBackend();
  ({ home, child, browser, page } = await launchApp({
    VORNALITH_ACCOUNT_ORIGIN: backend.origin,
    VORNALITH_TLS_CA_FILE: backend.caFile,
  }));
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
  await backend?.close();
});

const field = (label, scope = page) =>
  scope.locator('label.field').filter({ has: page.locator(':scope > span', { hasText: new RegExp(`^${label}$`) }) }).locator('input').first();

async function toastSaying(text) {
  const toast = page.locator('.toast', { hasText: text });
  await toast.waitFor({ timeout: 20000 }).catch(async (err) => {
    const shown = await page.locator('.toast').allTextContents();
    throw new Error(`no toast "${text}" (on screen: ${JSON.stringify(shown)}): ${err.message}`);
  });
  const isError = await toast.evaluate((el) => el.classList.contains('toast-error'));
  await toast.getByRole('button', { name: 'Cerrar notificación' }).click();
  return isError;
}

async function storedRules() {
  const exported = await callOp(page, 'templates.export');
  assert.ok(exported.ok, exported.error);
  return exported.value.rules;
}

// A 300 × 200 RGB PNG, which the page crops and scales to a square photo.
function pngFile(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) rows.set([x % 256, y % 256, 160], y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

test('signs in from the account page', async () => {
  await page.locator('.sidebar .profile').click();
  await page.getByText('Conecta tu cuenta vornalith').waitFor();
  await field('Correo electrónico').fill(account.email);
  await field('Contraseña').fill(account.password);
  await page.getByRole('button', { name: 'Iniciar sesión', exact: true }).click();
  assert.equal(await toastSaying('Sesión iniciada'), false);
  await page.locator('.account-name', { hasText: account.user.name }).waitFor();
  await page.locator('.sidebar .profile-summary', { hasText: 'Mi cuenta' }).waitFor();
  assert.equal(await field('Contraseña').count(), 0);
  const login = backend.state.requests.find((r) => r.path === 'auth/login');
  assert.equal(login.method, 'POST');
  assert.equal(login.headers['x-vornalith-client'], 'desktop');
  assert.equal(JSON.parse(login.body).email, account.email);
  const me = backend.state.requests.filter((r) => r.path === 'me').at(-1);
  assert.equal(me.headers.authorization, `Bearer ${backend.state.token}`);
});

test('a backup carries a stored rule, which comes back after it was deleted', async () => {
  const saved = await callOp(page, 'document.save', { bucket: 'rules', document: rule });
  assert.ok(saved.ok, saved.error);
  await field('Nombre de la copia').fill('Copia de prueba');
  await page.getByRole('button', { name: 'Guardar copia', exact: true }).click();
  assert.equal(await toastSaying('Copia guardada en tu cuenta'), false);
  assert.equal(backend.state.backups.length, 1);
  assert.deepEqual(backend.state.backups[0].templates.rules.map((r) => r.id), [RULE_ID]);
  const entry = page.locator('.backup-row', { hasText: 'Copia de prueba' });
  await entry.waitFor();

  const deleted = await callOp(page, 'document.delete', { bucket: 'rules', id: RULE_ID });
  assert.ok(deleted.ok, deleted.error);
  assert.deepEqual(await storedRules(), []);
  await entry.getByRole('button', { name: 'Restaurar plantillas' }).click();
  assert.equal(await toastSaying('Plantillas restauradas; IDs coincidentes reemplazados'), false);
  const rules = await storedRules();
  assert.deepEqual(rules.map((r) => [r.id, r.name]), [[RULE_ID, rule.name]]);
});

test('the profile is saved on this machine and shown in the sidebar', async () => {
  const backendCalls = backend.state.requests.length;
  await page.getByRole('button', { name: 'Personalizar perfil' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  await dialog.locator('input[type=file]').setInputFiles({ name: 'foto.png', mimeType: 'image/png', buffer: pngFile(300, 200) });
  await until(async () => (await dialog.locator('.profile-preview img').getAttribute('src'))?.startsWith('data:image/png;base64,'), 'the prepared photo');
  await field('Nombre visible', dialog).fill('Ana en directo');
  await dialog.getByRole('button', { name: 'Guardar perfil' }).click();
  assert.equal(await toastSaying('Perfil guardado en este equipo'), false);
  await page.locator('.sidebar .profile-summary strong', { hasText: 'Ana en directo' }).waitFor();
  const photo = await page.locator('.sidebar .profile img').getAttribute('src');
  assert.ok(photo?.startsWith('data:image/png;base64,'), photo?.slice(0, 40));
  const stored = await callOp(page, 'profile.get', { user_id: account.user.id });
  assert.ok(stored.ok, stored.error);
  assert.equal(stored.value.name, 'Ana en directo');
  assert.equal(stored.value.photo, photo);
  // The profile is not the backend's: the only calls since are the page's own reads.
  assert.ok(backend.state.requests.slice(backendCalls).every((r) => r.method === 'GET'));
});

test('an expired session signs out and asks to sign in again', async () => {
  backend.expire();
  await page.getByRole('button', { name: 'Actualizar cuenta / pago' }).click();
  const dialog = page.getByRole('dialog', { name: 'Inicia sesión para continuar' });
  await dialog.waitFor({ timeout: 20000 });
  await page.getByText('Conecta tu cuenta vornalith').waitFor();
  await page.locator('.sidebar .profile-summary', { hasText: 'Sin sesión' }).waitFor();
  await dialog.getByRole('button', { name: 'Seguir explorando' }).click();
  const status = await callOp(page, 'account.status');
  assert.deepEqual(status, { ok: true, value: { state: 'signed_out' } });
});

test('no session or password under the app folders or in its output', async () => {
  const secrets = [account.password, ...backend.state.tokens];
  assert.ok(backend.state.tokens.length > 0);
  const files = filesUnder(home);
  assert.ok(files.some((f) => f.endsWith('vornalith.db')), 'the database is under the home');
  for (const file of files) {
    const bytes = readFileSync(file);
    for (const secret of secrets) assert.equal(bytes.includes(secret), false, `${secret} in ${file}`);
  }
  for (const secret of secrets) assert.equal(child.output.includes(secret), false, `${secret} in the app's output`);
  const snapshot = await callOp(page, 'snapshot');
  for (const secret of secrets) assert.equal(JSON.stringify(snapshot).includes(secret), false);
});
