// @vitest-environment node
// The built page in a real Chromium, as the desktop window shows it.
import { describe, expect, it } from 'vitest';
import { chooseWithEnter, openDesktopPage, tabToButton, useHarness } from './harness';
import { studioSnapshot } from './fixtures';

const harness = useHarness();

/** A native side that keeps preferences and permissions and answers the snapshot from them. */
function studio() {
  const snapshot = studioSnapshot();
  const handle = (command: string, args: unknown) => {
    if (command !== 'app_command') throw `Comando desconocido: ${command}`;
    const { op, input } = args as { op: string; input: Record<string, unknown> };
    switch (op) {
      case 'snapshot':
        return snapshot;
      case 'account.status':
        return { state: 'signed_out' };
      case 'preferences.save':
        if (!/^#[0-9a-fA-F]{6}$/.test(String(input.accent))) throw 'Color de acento inválido';
        snapshot.preferences = { accent: input.accent, close_to_tray: input.close_to_tray !== false, notifications: input.notifications === true };
        return { ok: true };
      case 'permission.set':
        snapshot.permissions = { ...(snapshot.permissions as object), [String(input.capability)]: input.granted === true };
        return { ok: true };
      case 'event.simulate':
        throw 'Tipo de evento no válido';
      case 'asset.import':
        return 'a0000000-0000-4000-8000-000000000001';
      case 'templates.import':
        return { ok: true };
      default:
        throw `Operación desconocida: ${op}`;
    }
  };
  return { snapshot, handle };
}

const widthOf = (page: import('playwright-core').Page, selector: string) =>
  page.locator(selector).first().evaluate((el) => el.getBoundingClientRect().width);

describe('the page in Chromium', () => {
  const LOADING = 'Abriendo tu estudio local…';

  it('opens on the stored state: the first frame of the shell already shows it, in the stored accent', async () => {
    const { snapshot, handle } = studio();
    snapshot.preferences = { accent: '#10b981', close_to_tray: true, notifications: false };
    const { page, context } = await openDesktopPage(harness, handle, {
      // The first render waits a short while for the snapshot; the native side answers well within
      // it, and so does this one, whatever else the test machine is doing.
      answeredInPage: { snapshot },
      beforeLoad: (ctx) =>
        ctx.addInitScript((loading) => {
          // What the shell holds when it first enters the document.
          new MutationObserver((_, observer) => {
            const shell = document.querySelector('.app-shell');
            if (!shell) return;
            observer.disconnect();
            const text = shell.textContent ?? '';
            (window as unknown as { firstShell: unknown }).firstShell = {
              loading: text.includes(loading),
              stored: text.includes('lunaplays'),
              accent: document.documentElement.style.getPropertyValue('--accent'),
            };
          }).observe(document, { childList: true, subtree: true });
        }, LOADING),
    });
    expect(await page.evaluate(() => (window as unknown as { firstShell: unknown }).firstShell)).toEqual({ loading: false, stored: true, accent: '#10b981' });
    await context.close();
  });

  it('shows the page loading when the snapshot takes long, then the stored state', async () => {
    const { handle } = studio();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const slow = async (command: string, args: unknown) => {
      if ((args as { op?: string }).op === 'snapshot') await held;
      return handle(command, args);
    };
    const { page, context } = await openDesktopPage(harness, slow);
    await page.getByText(LOADING).waitFor();
    expect(await page.getByText('lunaplays').count()).toBe(0);
    release();
    await page.getByText('lunaplays').waitFor();
    await expect.poll(() => page.getByText(LOADING).count()).toBe(0);
    await context.close();
  });

  it('navigates from the sidebar and the Ctrl+K palette', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    await page.getByText('lunaplays').waitFor();
    // The hint names the key that opens the palette here.
    expect(await page.locator('.nav-search kbd').textContent()).toBe('Ctrl K');
    await page.getByRole('navigation', { name: 'Principal' }).getByText('Alertas').click();
    await expect.poll(() => page.locator('h1').textContent()).toBe('Alertas');
    await page.keyboard.press('Control+k');
    await page.getByPlaceholder('Buscar sección…').fill('AUTO');
    const entries = page.locator('.command-list button');
    await expect.poll(() => entries.allTextContents()).toEqual(['Automatizaciones']);
    await entries.first().click();
    await expect.poll(() => page.locator('h1').textContent()).toBe('Automatizaciones');
    await expect.poll(() => page.locator('.dialog-content').count()).toBe(0);
    await page.keyboard.press('Control+Shift+K');
    expect(await page.locator('.dialog-content').count()).toBe(0);
    await context.close();
  });

  it('saves preferences and permissions from the settings screen and applies the accent', async () => {
    const { handle } = studio();
    const { page, context, calls } = await openDesktopPage(harness, handle);
    await page.getByRole('button', { name: 'Configuración' }).click();
    await page.getByRole('switch', { name: /Mantener en la bandeja/ }).click({ force: true });
    await page.getByRole('switch', { name: /Enviar mensajes a Twitch/ }).click({ force: true });
    await page.getByLabel('Color de acento').first().fill('#10b981');
    await expect.poll(() => page.evaluate(() => document.documentElement.style.getPropertyValue('--accent'))).toBe('#10b981');
    const ops = calls.filter((c) => c.command === 'app_command').map((c) => c.args as { op: string; input: unknown });
    expect(ops.filter((c) => c.op === 'preferences.save').map((c) => c.input)).toEqual([
      { accent: '#A393E8', notifications: false, close_to_tray: false },
      { accent: '#10b981', notifications: false, close_to_tray: false },
    ]);
    expect(ops.filter((c) => c.op === 'permission.set').map((c) => c.input)).toEqual([{ capability: 'chat.send', granted: true }]);
    await expect.poll(() => page.getByRole('switch', { name: /Mantener en la bandeja/ }).isChecked()).toBe(false);
    await expect.poll(() => page.getByRole('switch', { name: /Enviar mensajes a Twitch/ }).isChecked()).toBe(true);
    // Primary buttons follow the accent.
    await page.getByRole('button', { name: 'Probar evento' }).click();
    const background = await page.getByRole('button', { name: 'Enviar prueba' }).evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(background).toBe('rgb(16, 185, 129)');
    await context.close();
  });

  it('reaches the media and templates choosers with Tab and opens them with Enter', { timeout: 20_000 }, async () => {
    const { handle } = studio();
    const { page, context, calls } = await openDesktopPage(harness, handle);
    await page.getByRole('button', { name: 'Configuración' }).click();
    await page.getByText('Biblioteca de medios').waitFor();
    await tabToButton(page, 'Importar recurso');
    await chooseWithEnter(page, { name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from([137, 80, 78, 71]) });
    await page.getByText('Recurso guardado en SQLite').waitFor();
    await tabToButton(page, 'Importar');
    const document = { format: 'vornalith', version: 1, overlays: [], alerts: [], rules: [] };
    await chooseWithEnter(page, { name: 'plantillas.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(document)) });
    await page.getByText('Plantillas importadas').waitFor();
    const ops = calls.filter((c) => c.command === 'app_command').map((c) => c.args as { op: string; input: unknown });
    expect(ops.filter((c) => c.op === 'asset.import').map((c) => c.input)).toEqual([{ name: 'logo.png', base64: 'iVBORw==' }]);
    expect(ops.filter((c) => c.op === 'templates.import').map((c) => c.input)).toEqual([document]);
    await context.close();
  });

  it('shows a failed op as an error toast above the open dialog', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle);
    await page.getByRole('button', { name: 'Probar evento' }).click();
    await page.getByRole('button', { name: 'Enviar prueba' }).click();
    const toast = page.getByRole('alert').filter({ hasText: 'Tipo de evento no válido' });
    await toast.waitFor();
    await toast.getByRole('button', { name: 'Cerrar notificación' }).click();
    await expect.poll(() => toast.count()).toBe(0);
    expect(await page.locator('.dialog-content').count()).toBe(1);
    await context.close();
  });

  it('refetches the snapshot on a native event', async () => {
    const { snapshot, handle } = studio();
    const { page, context, emit } = await openDesktopPage(harness, handle);
    await page.getByText('lunaplays').waitFor();
    (snapshot.events as unknown[]).unshift({ at: Date.now(), id: 'n1', kind: 'follow', user: 'recien_llegada', simulated: false });
    await emit('vornalith:event', { type: 'event', event: { kind: 'follow', user: 'recien_llegada', at: Date.now() } });
    await page.getByText('recien_llegada').waitFor();
    await context.close();
  });

  it.each([
    [1380, 224, 2],
    [1200, 196, 2],
    [961, 196, 2],
    [960, 175, 1],
  ])('at %i px the sidebar is %i px wide and the dashboard has %i column(s)', async (width, sidebar, columns) => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle, { width });
    await page.getByText('lunaplays').waitFor();
    expect(await widthOf(page, '.sidebar')).toBe(sidebar);
    const tracks = await page.locator('.dashboard-columns').evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').map(parseFloat));
    expect(tracks).toHaveLength(columns);
    if (width <= 1200 && columns === 2) expect(tracks[0] / tracks[1]).toBeCloseTo(1.4, 1);
    await context.close();
  });

  it.each([961, 1024, 1100, 1201, 1280])('at %i x 640 the dashboard figures stay in their cards, with no sideways scrolling', async (width) => {
    const { snapshot, handle } = studio();
    snapshot.obs = { error: null, live: false, recording: false, scene: '', state: 'disconnected', stats: {} };
    const { page, context } = await openDesktopPage(harness, handle, { width, height: 640 });
    await page.getByText('Fuera de directo').waitFor();
    const overflow = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      cards: [...document.querySelectorAll('.metrics > .card')].map((card) => card.scrollWidth - card.clientWidth),
    }));
    expect(overflow).toEqual({ page: 0, cards: [0, 0, 0, 0] });
    await context.close();
  });

  it('uses a 14 px root font from 1700 px on', async () => {
    const { handle } = studio();
    const { page, context } = await openDesktopPage(harness, handle, { width: 1700 });
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize)).toBe('14px');
    await context.close();
  });

  it('drops fades and blinking when reduced motion is preferred', async () => {
    const { snapshot, handle } = studio();
    snapshot.twitch = { state: 'reconnecting', error: null };
    const { page, context } = await openDesktopPage(harness, handle, { reducedMotion: 'reduce' });
    await page.getByRole('button', { name: 'Probar evento' }).click();
    const fade = await page.locator('.dialog-content').evaluate((el) => getComputedStyle(el).animationName);
    expect(fade).toBe('none');
    await context.close();
  });

  it('outside the desktop application shows the browser notice and sends nothing', async () => {
    const context = await harness.browser.newContext({ viewport: { width: 1380, height: 900 } });
    const page = await context.newPage();
    await page.goto(harness.url);
    await page.getByText(/Vista de navegador/).waitFor();
    await page.getByRole('button', { name: 'Probar evento' }).click();
    await page.getByRole('button', { name: 'Enviar prueba' }).click();
    await page.getByRole('alert').filter({ hasText: 'Error: Abre vornalith en la aplicación de escritorio para usar esta función.' }).waitFor();
    expect(await page.evaluate(() => 'vornalith' in window)).toBe(false);
    await context.close();
  });
});
