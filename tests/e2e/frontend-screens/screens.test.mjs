// The OBS, overlays, alerts and automations screens of the real application (real core, real
// OBS Studio peer), one main path each plus an error toast, driven like the streamer would.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { answers, callOp, launchApp, launchChromium, screenHelpers, until } from './app.mjs';

let home, overlayPort, child, browser, page, chromium, overlayPage, overlayUrl;

before(async () => {
  ({ home, overlayPort, child, browser, page } = await launchApp());
});

after(async () => {
  await chromium?.close().catch(() => {});
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  await child?.exited;
  if (home) rmSync(home, { recursive: true, force: true });
});

// With SCREENSHOT_DIR set, the app's window after each test (at its offscreen size).
afterEach(async (t) => {
  const dir = process.env.SCREENSHOT_DIR;
  if (!dir || !page) return;
  const name = t.name.split(':')[0].replace(/[^a-z]+/gi, '-').toLowerCase();
  await page.screenshot({ path: `${dir}/app-${name}.png` }).catch(() => {});
});

/** With SCREENSHOT_DIR set, the window as it is now. */
async function snap(name) {
  const dir = process.env.SCREENSHOT_DIR;
  if (dir) await page.screenshot({ path: `${dir}/app-${name}.png` }).catch(() => {});
}

const { field, go, toastSaying } = screenHelpers(() => page);

const flip = (name) => page.getByRole('switch', { name }).click({ force: true });

const obsBadge = (text) => page.locator('.section-heading .status', { hasText: text });
const connectingToast = () => page.locator('.toast', { hasText: 'Conectando con OBS…' });

/**
 * Clicks "Conectar" and waits for the badge. The connecting toast goes as soon as the status that
 * ends the attempt arrives, which is before the badge shows it; left alone it would stay 7 s.
 */
async function connectObs(port, badge) {
  await field('Host local').fill(process.env.OBS_PEER_HOST ?? '127.0.0.1');
  await field('Puerto').fill(port);
  await field('Contraseña de OBS').fill(process.env.OBS_PEER_PASSWORD ?? '');
  await page.getByRole('button', { name: 'Conectar', exact: true }).click();
  await obsBadge(badge).waitFor({ timeout: 20000 });
  await until(async () => (await connectingToast().count()) === 0, 'the connecting toast to go', 2500);
}

test('OBS: connects to the real OBS Studio and switches the program scene', async (t) => {
  if (!(await answers(page, 'obs.disconnect'))) return t.skip('this build does not answer the OBS operations yet');
  await go('Control de OBS');
  // Nothing listens on port 1: the attempt fails at once, and its toast goes with it.
  await connectObs('1', 'Conectando');
  await page.getByRole('alert').filter({ hasText: 'OBS no está disponible en localhost' }).waitFor();
  await page.getByRole('button', { name: 'Desconectar' }).click();
  await obsBadge('Desconectado').waitFor({ timeout: 20000 });
  await connectObs(process.env.OBS_PEER_PORT ?? '4455', 'Conectado');
  assert.equal(await field('Contraseña de OBS').inputValue(), '');
  await flip('Permitir cambiar escenas y fuentes');
  const row = (scene) => page.locator('.scene-row', { hasText: scene });
  await row('Scene C').waitFor();
  // OBS's own order: Scene A on top, as OBS's scene list shows the collection.
  assert.deepEqual(await page.locator('.scene-row .scene-pick').allTextContents(), ['Scene A', 'Scene B', 'Scene C']);
  await row('Scene A').getByText('PROGRAMA').waitFor();
  // The program scene's sources show before any scene is picked.
  await page.locator('.source-row', { hasText: 'Red Background' }).waitFor();
  await until(() => row('Scene B').getByRole('button', { name: 'Activar' }).isEnabled(), 'the write permission');
  await row('Scene B').getByRole('button', { name: 'Activar' }).click();
  assert.equal(await toastSaying('Escena cambiada'), false);
  await row('Scene B').getByText('PROGRAMA').waitFor();
  await page.locator('.source-row', { hasText: 'Blue Background' }).waitFor();
  await snap('obs-connected');
  assert.equal(await row('Scene A').getByText('PROGRAMA').count(), 0);
  // Scene C has no sources: it reads as empty, not as unselected.
  await row('Scene C').locator('.scene-pick').click();
  await page.getByText('Esta escena está vacía').waitFor();
  assert.equal(await page.getByText('Selecciona una escena').count(), 0);
  await page.getByRole('button', { name: 'Desconectar' }).click();
  await page.locator('.section-heading .status', { hasText: 'Desconectado' }).waitFor({ timeout: 20000 });
});

test('overlays: builds an overlay of several layers, saves it, copies its URL and opens it in chromium', async (t) => {
  await go('Overlays');
  await page.getByRole('button', { name: 'Personalizar Comunidad violeta' }).click();
  await page.getByText('Sin guardar', { exact: true }).waitFor();
  await page.getByRole('toolbar', { name: 'Añadir capa' }).getByRole('button', { name: 'Contador' }).click();
  await field('Texto').fill('Seguidores');
  await page.getByLabel('Nombre del overlay').fill('Directo de prueba');
  await page.getByRole('button', { name: 'Guardar', exact: true }).click();
  assert.equal(await toastSaying('Overlay guardado; OBS recibe los cambios'), false);
  await page.getByText('Guardado', { exact: true }).waitFor();
  await page.locator('.library-item', { hasText: 'Directo de prueba' }).getByText('1920 × 1080 · 4 capas').waitFor();
  if (!(await answers(page, 'overlay.url', { id: 'none' }))) return t.skip('this build does not answer "overlay.url" yet');
  await page.getByRole('button', { name: 'URL del overlay' }).click();
  const urlField = field('URL local para OBS');
  await urlField.waitFor();
  overlayUrl = await urlField.inputValue();
  // On the overlay port stored in the app's fresh home.
  assert.match(overlayUrl, new RegExp(`^http://127\\.0\\.0\\.1:${overlayPort}/o/[0-9a-f-]{36}/[^?#/]+\\?view=content#tiktok\\.studio$`));
  // The page may write the clipboard but not read it back: note what it writes on the way through.
  await page.evaluate(() => {
    const write = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = (text) => ((window.__copied = text), write(text));
  });
  await page.getByRole('button', { name: 'Copiar URL' }).click();
  assert.equal(await toastSaying(/^URL copiada$/), false);
  assert.equal(await page.evaluate(() => window.__copied), overlayUrl);
  await snap('overlays-url');
  // The browser source gets the size the page tells for the framing it offers first: the layers' box
  // (x 80 to 1860, y 60 to 1020) at twice its size.
  const told = (await page.getByText(/^En OBS usa ancho \d+ y alto \d+\./).textContent()).match(/ancho (\d+) y alto (\d+)/);
  const source = { width: Number(told[1]), height: Number(told[2]) };
  assert.deepEqual(source, { width: 3560, height: 1920 });
  chromium = await launchChromium();
  overlayPage = await (await chromium.newContext({ viewport: source })).newPage();
  await overlayPage.goto(overlayUrl);
  await until(async () => (await overlayPage.locator('[data-layer]').count()) === 4, 'the four layers on the overlay page');
  await until(
    () => overlayPage.evaluate(() => [...document.querySelectorAll('[data-layer]')].some((el) => el.textContent.includes('Seguidores'))),
    'the counter layer',
  );
  // The counter the editor put at 80, 80 (480 x 120) shows 20 px below the box's top edge, all doubled.
  const counter = await overlayPage.locator('[data-layer]', { hasText: 'Seguidores' }).evaluate((el) => {
    const r = el.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  assert.deepEqual(counter, [0, 40, 960, 240]);
});

test('alerts: creates an alert and "Probar en OBS" plays it on the overlay page', async (t) => {
  await go('Alertas');
  await page.getByRole('button', { name: 'Personalizar Bienvenida violeta' }).click();
  await page.getByText('¡Bienvenido a la comunidad, Streamer!').waitFor();
  await flip('Alerta habilitada');
  await page.getByRole('button', { name: 'Guardar', exact: true }).click();
  assert.equal(await toastSaying('Alerta guardada'), false);
  await page.locator('.rule-item', { hasText: 'Bienvenida violeta' }).getByText('Nuevo seguidor · Activa').waitFor();
  await page.getByRole('button', { name: 'Probar en OBS' }).click();
  assert.equal(await toastSaying('Prueba emitida. Se verá en las fuentes abiertas con Zona de alertas; abre la URL si no aparece.'), false);
  if (!overlayPage) return t.skip('no overlay page is open (this build does not answer "overlay.url" yet)');
  await until(
    () => overlayPage.evaluate(() => document.querySelector('.alert-box strong')?.textContent === '¡Bienvenido a la comunidad, Streamer!'),
    'the alert on the overlay page',
  );
  await snap('alerts-played');
  if (process.env.SCREENSHOT_DIR) await overlayPage.screenshot({ path: `${process.env.SCREENSHOT_DIR}/overlay-page-alert.png` });
  // Within the cooldown a second test does not play.
  await page.getByRole('button', { name: 'Probar en OBS' }).click();
  assert.equal(await toastSaying('Cooldown activo; espera antes de repetir'), false);
  // The output panel offers the one overlay with an alert zone, at the URL the overlays page gave.
  await page.getByRole('region', { name: 'Salida de alertas' }).getByRole('button', { name: 'URL del overlay' }).click();
  const alertUrl = field('URL de alertas para OBS');
  await alertUrl.waitFor();
  assert.equal(await alertUrl.inputValue(), overlayUrl);
  assert.equal(await page.getByRole('combobox', { name: /Overlay con zona de alertas/ }).count(), 0);
});

test('automations: builds a rule, simulates it and sends a test event', async () => {
  await go('Automatizaciones');
  await page.getByRole('button', { name: 'Nueva regla' }).click();
  await field('Nombre').fill('Seguidor en el registro');
  await field('Evento').selectOption('follow');
  await page.getByRole('button', { name: 'Eliminar condición' }).click();
  await page.getByText('Sin condiciones adicionales.').waitFor();
  await field('Mensaje del registro').fill('Nuevo seguidor en el registro');
  await page.getByRole('button', { name: 'Guardar regla' }).click();
  assert.equal(await toastSaying('Regla guardada'), false);
  await page.locator('.rule-item', { hasText: 'Seguidor en el registro' }).getByText('Nuevo seguidor · Habilitada').waitFor();
  await page.getByRole('button', { name: 'Simular', exact: true }).click();
  const result = page.getByRole('status').filter({ hasText: 'acción analizada' });
  await result.waitFor();
  assert.match(await result.textContent(), /^Las condiciones se cumplen1 acción analizada · Ningún efecto ejecutado\.$/);
  await snap('automations-simulated');
  // A test event is recorded and published; as a simulated event it fires alerts but starts no rule.
  await page.getByRole('button', { name: 'Probar evento' }).click();
  await page.getByRole('combobox', { name: /Tipo de evento/ }).selectOption('follow');
  await page.getByRole('button', { name: 'Enviar prueba' }).click();
  assert.equal(await toastSaying('Evento de prueba enviado'), false);
  await page.keyboard.press('Escape');
  const snapshot = await callOp(page, 'snapshot');
  assert.ok(snapshot.ok);
  assert.ok(snapshot.value.events.some((e) => e.kind === 'follow' && e.simulated === true), 'the test event is in the history');
  const rule = snapshot.value.rules.find((r) => r.name === 'Seguidor en el registro');
  assert.ok(rule);
  assert.equal(snapshot.value.executions.filter((x) => x.rule_id === rule.id).length, 0);
  // Every row the log shows comes from the snapshot's executions, newest first.
  const rows = await page.locator('.execution-row .execution-detail').allTextContents();
  assert.deepEqual(rows, snapshot.value.executions.map((x) => x.detail));
});

test('account: this build has no account service, and the page says so without a form', async () => {
  await page.locator('.sidebar .profile').click();
  await page
    .getByRole('status')
    .filter({ hasText: 'Esta compilación de vornalith no tiene servicio de cuentas configurado; todo lo demás funciona sin cuenta' })
    .waitFor();
  assert.equal(await page.locator('.account-page input, .account-page form').count(), 0);
  assert.equal(await page.getByText('Planes y pagos').count(), 0);
  assert.equal(await page.getByRole('alert').count(), 0);
  await snap('account-unavailable');
});

test('a refused save shows the native message as an error toast and keeps the draft', async () => {
  await go('Alertas');
  await page.getByRole('button', { name: 'Nueva alerta' }).click();
  await field('Nombre').fill('   ');
  await page.getByRole('button', { name: 'Guardar', exact: true }).click();
  const toast = page.locator('.toast.toast-error');
  await toast.waitFor();
  assert.equal(await toast.getAttribute('role'), 'alert');
  assert.ok((await toast.textContent()).trim().length > 0);
  assert.equal(await field('Nombre').inputValue(), '   ');
  await page.locator('.rule-item', { hasText: 'Bienvenida violeta' }).waitFor();
});
