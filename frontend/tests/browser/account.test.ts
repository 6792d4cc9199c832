// @vitest-environment node
// The account page, the profile editor and the sign-in dialog in a real Chromium: the photo is
// prepared by the web view's own decoder and canvas. With SCREENSHOT_DIR set, each state is also
// saved there as a picture.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chooseWithEnter, openDesktopPage, saveScreenshots, tabToButton, useHarness } from './harness';
import { studioSnapshot } from './fixtures';

const harness = useHarness();

const day = 86_400_000;
const now = Date.UTC(2026, 11, 30, 21, 14, 3);

const signedIn = {
  state: 'signed_in',
  account: {
    user: { id: 'u1', name: 'Ana Cuenta', email: 'ana@example.com', email_verified: false },
    email_delivery_configured: true,
  },
};

const config = {
  billing_configured: true,
  billing_setup: { environment: 'test' },
  plan_catalog: [
    { id: 'FREE', name: 'Inicio', description: 'Todo el estudio local, sin cuenta ni límite de tiempo.', price_minor: 0, currency: 'PEN', available: true, purchasable: false },
    { id: 'PRO', name: 'Creador', description: 'Copias en la nube y soporte prioritario.', price_minor: 1990, currency: 'PEN', available: true, purchasable: true },
    { id: 'TEAM', name: 'Equipo', description: 'Varios estudios para un mismo canal.', price_minor: 0, currency: '', available: false, purchasable: false },
  ],
};

/** An account side whose status and profile the test changes; "profile.save" keeps what it gets. */
function accountSide(status: unknown) {
  const native = {
    status,
    profile: { name: 'Ana en directo', photo: null as string | null },
    backupsError: null as string | null,
  };
  const handle = (command: string, args: unknown) => {
    if (command === 'open_external') return null;
    if (command !== 'app_command') throw `Comando desconocido: ${command}`;
    const { op, input } = args as { op: string; input: Record<string, any> };
    switch (op) {
      case 'snapshot':
        return studioSnapshot();
      case 'account.status':
        return native.status;
      case 'account.config':
        return config;
      case 'account.orders':
        return {
          items: [
            { id: 'ord_7Hk2', plan: 'Creador', amount_minor: 1990, currency: 'PEN', status: 'approved', created_at: now - 3 * day },
            { id: 'ord_9Qz1', plan: 'Creador', amount_minor: 1990, currency: 'PEN', status: 'requires_action', created_at: now },
          ],
        };
      case 'account.backups':
        if (native.backupsError) throw native.backupsError;
        return {
          items: [
            { id: 'b6f1c1de-8d5e-4b59-9a37-3c2a1f4f7a10', name: 'Antes del torneo', created_at: now - day },
            { id: 'c3a2e9f0-1b7d-4c8e-8f21-6d5b4a3c2e19', name: 'Mi estudio', created_at: now - 12 * day },
          ],
        };
      case 'profile.get':
        return { user_id: input.user_id, ...native.profile };
      case 'profile.save':
        native.profile = { name: input.profile.name, photo: input.profile.photo };
        return { user_id: input.user_id, ...native.profile };
      default:
        throw `Operación desconocida: ${op}`;
    }
  };
  return { native, handle };
}

const openAccount = async (page: Page) => {
  await page.locator('.sidebar .profile').click();
  await expect.poll(() => page.locator('h1').textContent()).toBe('Cuenta');
};

/** A PNG drawn in the page: three vertical bands, red, green and blue, the outer ones `band` wide. */
async function bandedPng(page: Page, width: number, height: number, band: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    ([w, h, b]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#00ff00';
      context.fillRect(0, 0, w, h);
      context.fillStyle = '#ff0000';
      context.fillRect(0, 0, b, h);
      context.fillStyle = '#0000ff';
      context.fillRect(w - b, 0, b, h);
      return canvas.toDataURL('image/png').slice('data:image/png;base64,'.length);
    },
    [width, height, band] as const,
  );
  return Buffer.from(base64, 'base64');
}

describe('the account page in Chromium', () => {
  it('signed out: the sign-in form, the plans and the backups note', async () => {
    const { handle } = accountSide({ state: 'signed_out' });
    const { page, context } = await openDesktopPage(harness, handle);
    await openAccount(page);
    await page.getByText('Conecta tu cuenta vornalith').waitFor();
    await page.getByText('Creador', { exact: true }).first().waitFor();
    expect(await page.getByRole('button', { name: 'Pagar Creador' }).isDisabled()).toBe(true);
    expect(await page.getByText('Inicia sesión para guardar o restaurar copias.').count()).toBe(1);
    expect(await page.locator('.sidebar .profile').textContent()).toBe('EEstudio localSin sesión');
    await saveScreenshots(page, 'account-signed-out');
    await page.getByRole('button', { name: 'Crear una cuenta' }).click();
    await page.getByLabel('Tu nombre').waitFor();
    await saveScreenshots(page, 'account-register');
    await context.close();
  });

  it('signed in: profile, account, payments and backups; the photo is cropped to its centred square', { timeout: 30_000 }, async () => {
    const { native, handle } = accountSide(signedIn);
    const { page, context, calls } = await openDesktopPage(harness, handle);
    await openAccount(page);
    await page.getByText('Antes del torneo').waitFor();
    await page.getByText('Orden ord_7Hk2', { exact: false }).waitFor();
    expect(await page.locator('.sidebar .profile').textContent()).toBe('AAna en directoMi cuenta');
    await saveScreenshots(page, 'account-signed-in');

    await page.getByRole('button', { name: 'Personalizar perfil' }).click();
    const dialog = page.getByRole('dialog', { name: 'Personalizar perfil' });
    await dialog.waitFor();
    // 400 x 300 with 50 px bands at each side: the centred 300 px square is all green. The photo
    // is chosen from the keyboard: Tab reaches the chooser's button and Enter opens it.
    await tabToButton(page, 'Elegir foto');
    await chooseWithEnter(page, { name: 'foto.png', mimeType: 'image/png', buffer: await bandedPng(page, 400, 300, 50) });
    const preview = dialog.locator('.avatar img');
    await preview.waitFor({ state: 'attached' });
    const photo = await preview.evaluate(async (img: HTMLImageElement) => {
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext('2d')!;
      context.drawImage(img, 0, 0);
      const pixel = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data);
      return { width: img.naturalWidth, height: img.naturalHeight, left: pixel(1, 128), middle: pixel(128, 128), right: pixel(254, 128), src: img.src };
    });
    expect(photo).toMatchObject({ width: 256, height: 256, left: [0, 255, 0, 255], middle: [0, 255, 0, 255], right: [0, 255, 0, 255] });
    expect(photo.src.startsWith('data:image/png;base64,')).toBe(true);
    await saveScreenshots(page, 'account-profile-dialog');

    // A corrupt file with a photo's type is refused by the decoder; the prepared photo stays.
    await dialog.locator('input[type="file"]').setInputFiles({ name: 'rota.png', mimeType: 'image/png', buffer: Buffer.from('no es una imagen') });
    await dialog.getByText('No se pudo leer la foto. Elige otra imagen').waitFor();
    expect(await preview.getAttribute('src')).toBe(photo.src);

    await dialog.getByRole('button', { name: 'Guardar perfil' }).click();
    await page.getByText('Perfil guardado en este equipo').waitFor();
    const saved = calls.find((c) => (c.args as { op?: string }).op === 'profile.save')?.args as { input: { profile: { photo: string } } };
    expect(saved.input.profile.photo).toBe(photo.src);
    expect(saved.input.profile.photo.length).toBeLessThanOrEqual(700_000);
    expect(native.profile.photo).toBe(photo.src);
    await page.locator('.sidebar .profile .avatar img').waitFor({ state: 'attached' });
    await context.close();
  });

  it('an expired session opens the sign-in dialog over the signed-out page', async () => {
    const { native, handle } = accountSide(signedIn);
    native.backupsError = 'AUTH_REQUIRED: Tu sesión ha caducado. Inicia sesión para continuar';
    const { page, context } = await openDesktopPage(harness, handle);
    await openAccount(page);
    const dialog = page.getByRole('dialog', { name: 'Inicia sesión para continuar' });
    await dialog.waitFor();
    await page.getByText('Conecta tu cuenta vornalith').waitFor();
    expect(await page.locator('.toast').count()).toBe(0);
    await saveScreenshots(page, 'account-sign-in-dialog');
    await dialog.getByRole('button', { name: 'Seguir explorando' }).click();
    await expect.poll(() => page.locator('.dialog-content').count()).toBe(0);
    expect(await page.getByText('Conecta tu cuenta vornalith').count()).toBe(1);
    await context.close();
  });
});
