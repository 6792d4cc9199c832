// @vitest-environment node
// The OBS, overlays, alerts, automations and integrations screens in a real Chromium, as the
// desktop window shows them. With SCREENSHOT_DIR set, each screen is also saved there as a picture.
import { describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { openDesktopPage, useHarness } from './harness';
import { studioSnapshot } from './fixtures';

const harness = useHarness();

const shotDir = process.env.SCREENSHOT_DIR;
async function shot(page: Page, name: string) {
  if (!shotDir) return;
  mkdirSync(shotDir, { recursive: true });
  // At the window's size, one picture per screenful from the top.
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  for (let top = 0, part = 1; top < height; top += 820, part++) {
    await page.evaluate((y) => window.scrollTo(0, y), top);
    await page.screenshot({ path: join(shotDir, `${name}-${part}.png`) });
  }
  await page.evaluate(() => window.scrollTo(0, 0));
}

const now = Date.UTC(2026, 11, 30, 21, 14, 3);

/** A studio with stored documents, a connected OBS and a native side that answers these screens' ops. */
function studio() {
  const snapshot = studioSnapshot() as Record<string, unknown> & { [key: string]: any };
  snapshot.permissions = { 'obs.write': true, 'obs.record': true };
  snapshot.obs = { error: null, live: true, recording: false, scene: 'Escena de juego', state: 'connected', stats: { cpuUsage: 3.14, activeFps: 60 } };
  snapshot.alerts = [
    { id: 'al1', name: 'Bienvenida violeta', enabled: true, kind: 'follow', text: '¡Bienvenido a la comunidad, {user}!', color: '#c5b3ff', duration_ms: 6000, cooldown_secs: 5, priority: 5, volume: 0.6, sound_id: null, image_id: null, min_value: 0 },
    { id: 'al2', name: 'Regalo dorado', enabled: false, kind: 'gift', text: '¡Gracias, {user}! {message} · {value}', color: '#f5cf75', duration_ms: 2500, cooldown_secs: 5, priority: 5, volume: 0.6, sound_id: null, image_id: null, min_value: 0 },
  ];
  snapshot.rules = [
    { id: 'r1', name: 'Canjes de la comunidad', enabled: true, kind: 'redemption', priority: 5, cooldown_secs: 30, conditions: [{ type: 'live' }], actions: [{ type: 'obs_scene', scene: 'Escena de juego' }, { type: 'log', message: 'Canje recibido' }] },
    { id: 'r2', name: 'Regalos destacados', enabled: false, kind: 'gift', priority: 5, cooldown_secs: 30, conditions: [{ type: 'min_value', value: 10 }], actions: [{ type: 'log', message: 'Regalo destacado recibido' }] },
  ];
  snapshot.executions = [
    { id: 'x1', rule_id: 'r1', event_id: 'e6', status: 'success', detail: 'Canjes de la comunidad: 2 acciones', at: now },
    { id: 'x2', rule_id: 'r1', event_id: 'e5', status: 'error', detail: 'OBS no está conectado', at: now - 60_000 },
  ];
  const items = [
    { sceneItemId: 1, sourceName: 'Cámara', sceneItemEnabled: true },
    { sceneItemId: 2, sourceName: 'Juego', sceneItemEnabled: true },
    { sceneItemId: 3, sourceName: 'Overlay vornalith', sceneItemEnabled: false },
  ];
  const handle = (command: string, args: unknown) => {
    if (command !== 'app_command') throw `Comando desconocido: ${command}`;
    const { op, input } = args as { op: string; input: Record<string, any> };
    switch (op) {
      case 'snapshot':
        return snapshot;
      case 'account.status':
        return { state: 'signed_out' };
      case 'obs.request':
        switch (input.request) {
          case 'GetSceneList':
            return { currentProgramSceneName: snapshot.obs.scene, scenes: [{ sceneName: 'Inicio' }, { sceneName: 'Escena de juego' }, { sceneName: 'Pausa' }] };
          case 'GetSceneItemList':
            return { sceneItems: input.data.sceneName === 'Escena de juego' ? items : [] };
          case 'SetCurrentProgramScene':
            snapshot.obs = { ...snapshot.obs, scene: input.data.sceneName };
            return {};
          default:
            throw 'Operación OBS no autorizada';
        }
      case 'overlay.url':
        return `http://127.0.0.1:19765/o/${input.id}/clave-de-lectura`;
      case 'document.save':
        if (input.bucket === 'overlays') {
          const list = snapshot.overlays as Array<{ id: string }>;
          snapshot.overlays = [input.document, ...list.filter((o) => o.id !== input.document.id)];
        }
        return { ok: true };
      case 'rule.simulate':
        return { matches: true, actions: [{ action: { type: 'obs_scene', scene: 'Escena' }, permission: 'automation.obs', allowed: false }, { action: { type: 'log', message: 'Hola' }, permission: null, allowed: true }], effects_executed: false, enabled: true };
      case 'alert.test':
        return { played: true };
      default:
        throw `Operación desconocida: ${op}`;
    }
  };
  return { snapshot, handle };
}

const go = async (page: Page, label: string) => {
  await page.getByRole('navigation', { name: 'Principal' }).getByText(label, { exact: true }).click();
  await expect.poll(() => page.locator('h1').textContent()).toBe(label);
};

describe('the studio screens in Chromium', () => {
  it('OBS: lists the scenes and sources and switches the program scene', async () => {
    const { handle } = studio();
    const { page, context, calls } = await openDesktopPage(harness, handle);
    await go(page, 'Control de OBS');
    await page.getByText('Overlay vornalith').waitFor();
    expect(await page.getByText('CPU de OBS: 3.1% · FPS de OBS: 60.0').count()).toBe(1);
    await shot(page, 'obs');
    await page.locator('.scene-row', { hasText: 'Pausa' }).getByRole('button', { name: 'Activar' }).click();
    await page.getByText('Escena cambiada').waitFor();
    const requests = calls.filter((c) => c.command === 'app_command').map((c) => (c.args as { input: { request?: string } }).input.request);
    expect(requests).toContain('SetCurrentProgramScene');
    await expect.poll(() => page.locator('.scene-row', { hasText: 'Pausa' }).getByText('PROGRAMA').count()).toBe(1);
    await context.close();
  });

  it('overlays: builds a draft from a template, drags a layer and shows its URL', { timeout: 20_000 }, async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    await go(page, 'Overlays');
    await page.getByRole('button', { name: 'Personalizar Comunidad violeta' }).click();
    await page.getByText('Sin guardar').waitFor();
    const layer = page.getByRole('button', { name: 'Capa Objetivo' });
    await layer.scrollIntoViewIfNeeded();
    const box = (await layer.boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x - 400, box.y + 400, { steps: 4 });
    await page.mouse.up();
    // Dragged past the bottom-left corner, the layer stops at the canvas edge.
    await expect.poll(() => page.getByLabel('Posición X').inputValue()).toBe('0');
    await expect.poll(() => page.getByLabel('Posición Y').inputValue()).toBe('980');
    await page.getByRole('button', { name: 'URL del overlay' }).click();
    await page.getByText('Guardado', { exact: true }).waitFor();
    const url = await page.getByLabel('URL local para OBS').inputValue();
    expect(url).toMatch(/^http:\/\/127\.0\.0\.1:19765\/o\/[0-9a-f-]{36}\/clave-de-lectura\?view=content#tiktok\.studio$/);
    await shot(page, 'overlays');
    await context.close();
  });

  it('alerts: edits a stored alert and tests it on the overlays', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    await go(page, 'Alertas');
    await page.locator('.rule-item', { hasText: 'Bienvenida violeta' }).click();
    expect(await page.getByRole('switch', { name: 'Alerta habilitada' }).isChecked()).toBe(true);
    await page.getByText('¡Bienvenido a la comunidad, Streamer!').waitFor();
    await page.getByRole('button', { name: 'URL del overlay' }).click();
    await page.getByLabel('URL de alertas para OBS').waitFor();
    await shot(page, 'alerts');
    await page.getByRole('button', { name: 'Probar en OBS' }).click();
    await page.getByText(/^Prueba emitida/).waitFor();
    await context.close();
  });

  it('automations: simulates a stored rule and lists the execution log', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    await go(page, 'Automatizaciones');
    await page.locator('.rule-item', { hasText: 'Canjes de la comunidad' }).click();
    expect(await page.getByLabel('Nombre exacto de escena').inputValue()).toBe('Escena de juego');
    await page.getByRole('button', { name: 'Simular' }).click();
    await page.getByText('Hay acciones sin el permiso necesario.').waitFor();
    expect(await page.getByText('OBS no está conectado').count()).toBe(1);
    await shot(page, 'automations');
    await context.close();
  });

  it('integrations: signs in to Twitch with a device code and lists a query once connected', { timeout: 20_000 }, async () => {
    const { snapshot, handle } = studio();
    snapshot.twitch = { state: 'disconnected', error: null, login: '', user_id: '', scopes: [], subscriptions: [] };
    const opened: string[] = [];
    const { page, context, calls, emit } = await openDesktopPage(harness, (command, args) => {
      const { url, op } = args as { url?: string; op?: string };
      if (command === 'open_external') {
        opened.push(url ?? '');
        return null;
      }
      switch (op) {
        case 'account.config':
          return { plan_catalog: [], platforms: { twitch_client_id: 'k3vornalithpublico', youtube_client_id: '' } };
        case 'twitch.authorize':
          snapshot.twitch = { ...snapshot.twitch, state: 'authorizing' };
          return { expires_in: 1800, user_code: 'WDJB-MJHT', verification_uri: 'https://www.twitch.tv/activate?device-code=WDJBMJHT' };
        case 'twitch.query':
          return { data: [{ broadcaster_name: 'LunaPlays', game_name: 'Minecraft', title: '' }, { display_name: 'lunaplays', language: 'es' }] };
        default:
          return handle(command, args);
      }
    });
    await go(page, 'Integraciones');
    await page.getByText('Pendiente de API').waitFor();
    await shot(page, 'integrations-signed-out');

    await page.locator('.toggle-row', { hasText: 'Seguidores' }).click();
    expect(await page.getByRole('switch', { name: 'Seguidores' }).isChecked()).toBe(true);
    await page.getByRole('button', { name: 'Iniciar sesión con Twitch' }).click();
    await page.getByText('WDJB-MJHT').waitFor();
    expect(await page.getByText(/Caduca en 30 minutos\.$/).count()).toBe(1);
    const authorize = calls.find((c) => (c.args as { op?: string }).op === 'twitch.authorize');
    expect((authorize?.args as { input: unknown }).input).toEqual({ client_id: 'k3vornalithpublico', features: ['chat', 'follow'] });
    expect(opened).toEqual(['https://www.twitch.tv/activate?device-code=WDJBMJHT']);
    await shot(page, 'integrations-device-code');

    // The sign-in finishes on the native side; the status arrives through the bus.
    snapshot.twitch = {
      state: 'connected', error: null, login: 'lunaplays', user_id: '41', scopes: ['moderator:read:followers', 'user:read:chat'],
      subscriptions: ['stream.online', 'stream.offline', 'channel.follow', 'channel.chat.message'],
    };
    await emit('vornalith:event', { type: 'twitch.status', status: snapshot.twitch });
    await page.getByText('@lunaplays · 4 eventos suscritos').waitFor();
    expect(await page.getByText('WDJB-MJHT').count()).toBe(0);
    await page.getByRole('button', { name: 'Información del canal' }).click();
    await page.getByText('LunaPlays', { exact: true }).waitFor();
    expect(await page.locator('.integration-result').allInnerTexts()).toEqual(['LunaPlays\nMinecraft', 'lunaplays\nes']);
    await shot(page, 'integrations-connected');
    await context.close();
  });

  it('opens each screen at its top, and "Nuevo overlay" brings the editor into view', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    const scrolled = () => page.evaluate(() => window.scrollY);
    await go(page, 'Overlays');
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    expect(await scrolled()).toBeGreaterThan(0);
    await go(page, 'Alertas');
    expect(await scrolled()).toBe(0);
    await go(page, 'Overlays');
    expect(await scrolled()).toBe(0);
    const editor = page.getByRole('region', { name: 'Editor de overlay' });
    expect((await editor.boundingBox())!.y).toBeGreaterThan(600);
    await page.getByRole('button', { name: 'Nuevo overlay' }).click();
    await page.getByText('Sin guardar').waitFor();
    // The smooth scroll ends with the editor's top just under the sticky top bar.
    await expect.poll(async () => Math.round((await editor.boundingBox())!.y)).toBe(83);
    await context.close();
  });

  it('shows the empty states of a new studio', async () => {
    const { snapshot, handle } = studio();
    Object.assign(snapshot, { overlays: [], alerts: [], rules: [], executions: [], obs: { state: 'disconnected', error: null, live: false, recording: false, scene: '', stats: {} } });
    const { page, context } = await openDesktopPage(harness, handle);
    for (const [label, text] of [
      ['Control de OBS', 'Tus escenas, en un solo lugar'],
      ['Overlays', 'Tu identidad, capa a capa'],
      ['Alertas', 'Diseña tu próxima alerta'],
      ['Automatizaciones', 'Tu estudio puede reaccionar por ti'],
    ] as const) {
      await go(page, label);
      await page.getByText(text).waitFor();
      await shot(page, `empty-${label.split(' ')[0].toLowerCase()}`);
    }
    await context.close();
  });
});
