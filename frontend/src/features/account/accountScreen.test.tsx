import { afterEach, describe, expect, it, vi } from 'vitest';
import { focusManager } from '@tanstack/react-query';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { AccountScreen } from './AccountScreen';
import { SignInDialog } from './SignInDialog';
import { formatOrderDate, orderStatusLabel, planPrice } from './accountFormat';
import { useAccountStatus } from './accountQueries';
import type { Plan } from './account';
import { TestBridge } from '../../../tests/testBridge';
import { renderWithClient, resetSession } from '../../../tests/helpers';
import { inputsOf, toast } from '../../../tests/screenHelpers';

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

const signedOut = { state: 'signed_out' };

function signedIn(user: Record<string, unknown> = {}, account: Record<string, unknown> = {}) {
  return {
    state: 'signed_in',
    account: {
      user: { id: 'u1', name: 'Ana Cuenta', email: 'ana@example.com', email_verified: true, ...user },
      email_delivery_configured: true,
      ...account,
    },
  };
}

const plan = (changes: Partial<Plan> = {}) => ({
  id: 'PRO',
  name: 'Pro',
  description: 'Para directos diarios',
  price_minor: 1990,
  currency: 'PEN',
  available: true,
  purchasable: true,
  ...changes,
});

/**
 * A native side for the account operations. `native.status` is what "account.status" answers;
 * a sign-in or a sign-out changes it as the account client would.
 */
function accountSide(initial: unknown = signedOut, config: unknown = { plan_catalog: [], billing_configured: true }) {
  const native = { status: initial, backups: [] as unknown[], orders: [] as unknown[] };
  const bridge = new TestBridge({})
    .op('account.status', () => native.status)
    .op('account.config', () => config)
    .op('account.orders', () => ({ items: native.orders }))
    .op('account.backups', () => ({ items: native.backups }))
    .op('profile.get', (input) => ({ user_id: (input as { user_id: string }).user_id, name: '', photo: null }))
    .op('account.login', () => (native.status = signedIn()))
    .op('account.register', () => (native.status = signedIn()))
    .op('account.logout', () => {
      native.status = signedOut;
      return { ok: true };
    });
  useBridgeForTests(bridge);
  return { bridge, native };
}

function renderPage() {
  return renderWithClient(
    <>
      <AccountScreen />
      <SignInDialog />
    </>,
  );
}

const passwordOf = (length: number) => 'p'.repeat(length);

async function fillSignIn(user: ReturnType<typeof userEvent.setup>, email: string, password: string, name?: string) {
  const fill = async (field: HTMLElement, text: string) => {
    await user.click(field);
    await user.paste(text);
  };
  if (name !== undefined) await fill(screen.getByLabelText('Tu nombre'), name);
  await fill(screen.getByLabelText('Correo electrónico'), email);
  await fill(screen.getByLabelText(/^Contraseña/), password);
}

describe('signing in on the account page', () => {
  it('signs in with a 12-character password, clears it and shows the account', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide();
    renderPage();
    await screen.findByText('Conecta tu cuenta vornalith');
    await fillSignIn(user, 'ana@example.com', passwordOf(12));
    await user.click(screen.getByRole('button', { name: 'Iniciar sesión' }));
    expect(await screen.findByText('Mi cuenta')).toBeInTheDocument();
    expect(inputsOf(bridge, 'account.login')).toEqual([{ email: 'ana@example.com', password: passwordOf(12), name: '' }]);
    expect(toast()).toMatchObject({ message: 'Sesión iniciada', error: false });
    expect(screen.getByText('ana@example.com')).toBeInTheDocument();
    // The status was read on opening and again after the sign-in.
    expect(bridge.opCalls('account.status').length).toBeGreaterThanOrEqual(2);
  });

  it.each([
    ['login', 'Iniciar sesión'],
    ['register', 'Crear cuenta'],
  ])('refuses an 11-character password in %s mode', async (mode, submit) => {
    const user = userEvent.setup();
    const { bridge } = accountSide();
    renderPage();
    await screen.findByText('Conecta tu cuenta vornalith');
    if (mode === 'register') await user.click(screen.getByRole('button', { name: 'Crear una cuenta' }));
    await fillSignIn(user, 'ana@example.com', passwordOf(11), mode === 'register' ? 'Ana' : undefined);
    const password = screen.getByLabelText(/^Contraseña/);
    expect(password).toHaveAttribute('minlength', '12');
    expect(password).toHaveAttribute('autocomplete', mode === 'register' ? 'new-password' : 'current-password');
    await user.click(screen.getByRole('button', { name: submit }));
    expect(bridge.opCalls('account.login')).toHaveLength(0);
    expect(bridge.opCalls('account.register')).toHaveLength(0);
  });

  it('registers with the name, keeping what was typed across the mode switch', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide();
    renderPage();
    await screen.findByText('Conecta tu cuenta vornalith');
    await user.type(screen.getByLabelText('Correo electrónico'), 'ana@example.com');
    await user.click(screen.getByRole('button', { name: 'Crear una cuenta' }));
    expect(screen.getByLabelText('Correo electrónico')).toHaveValue('ana@example.com');
    expect(screen.getByLabelText('Tu nombre')).toHaveAttribute('maxlength', '100');
    await user.type(screen.getByLabelText('Tu nombre'), 'Ana');
    await user.type(screen.getByLabelText(/^Contraseña/), passwordOf(12));
    await user.click(screen.getByRole('button', { name: 'Crear cuenta' }));
    await waitFor(() => expect(toast()?.message).toBe('Cuenta creada'));
    expect(inputsOf(bridge, 'account.register')).toEqual([{ email: 'ana@example.com', password: passwordOf(12), name: 'Ana' }]);
  });

  it('sends a 255-character e-mail and shows what the native side answers; the password is cleared', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide();
    bridge.op('account.login', () => {
      throw 'Credenciales demasiado largas';
    });
    renderPage();
    await screen.findByText('Conecta tu cuenta vornalith');
    const email = `${'a'.repeat(243)}@example.com`;
    expect(email).toHaveLength(255);
    await fillSignIn(user, email, passwordOf(12));
    await user.click(screen.getByRole('button', { name: 'Iniciar sesión' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Credenciales demasiado largas', error: true }));
    expect(inputsOf(bridge, 'account.login')).toHaveLength(1);
    expect(screen.getByLabelText(/^Contraseña/)).toHaveValue('');
    expect(screen.getByLabelText('Correo electrónico')).toHaveValue(email);
  });

  it('opens the web portal on the product site through the shell', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide();
    bridge.command('open_external', () => null);
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Abrir portal web y recuperación' }));
    await waitFor(() => expect(bridge.calls.filter((c) => c.command === 'open_external')).toEqual([
      { command: 'open_external', args: { url: 'https://vornalith.app/account.html' } },
    ]));
  });

  it('shows a failed status read under the heading', async () => {
    const { bridge } = accountSide();
    bridge.op('account.status', () => {
      throw 'No se pudo verificar la cuenta. Revisa tu conexión e inténtalo de nuevo';
    });
    renderPage();
    expect(await screen.findByText('No se pudo verificar la cuenta. Revisa tu conexión e inténtalo de nuevo')).toHaveAttribute('role', 'alert');
  });
});

describe('a signed-in account', () => {
  it.each([
    [{ email_verified: true }, {}, 'Correo verificado', null],
    [{ email_verified: false }, { email_delivery_configured: true }, 'Correo pendiente de verificar', true],
    [{ email_verified: false }, { email_delivery_configured: false }, 'El envío de correos aún no está configurado en el servidor.', false],
  ])('verification %j %j reads "%s"', async (userFields, accountFields, line, verifyEnabled) => {
    accountSide(signedIn(userFields, accountFields));
    renderPage();
    expect(await screen.findByText(line)).toBeInTheDocument();
    const verify = screen.queryByRole('button', { name: 'Enviar verificación' });
    if (verifyEnabled === null) expect(verify).toBeNull();
    else if (verifyEnabled) expect(verify).toBeEnabled();
    else expect(verify).toBeDisabled();
  });

  it('sends the verification mail', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedIn({ email_verified: false }));
    bridge.op('account.verify', () => null);
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Enviar verificación' }));
    await waitFor(() => expect(toast()?.message).toBe('Revisa tu correo para verificar la cuenta'));
    expect(inputsOf(bridge, 'account.verify')).toEqual([{}]);
  });

  it.each([
    ['Cerrar sesión', {}, 'Sesión cerrada'],
    ['Cerrar todas las sesiones', { all: true }, 'Sesiones revocadas'],
  ])('"%s" signs out and drops the orders and backups', async (label, input, message) => {
    const user = userEvent.setup();
    const { bridge, native } = accountSide(signedIn());
    native.backups = [{ id: 'b1', name: 'Copia uno', created_at: 1_767_000_000_000 }];
    const { client } = renderPage();
    await screen.findByText('Copia uno');
    await user.click(screen.getByRole('button', { name: label }));
    expect(await screen.findByText('Conecta tu cuenta vornalith')).toBeInTheDocument();
    expect(inputsOf(bridge, 'account.logout')).toEqual([input]);
    expect(toast()?.message).toBe(message);
    expect(client.getQueryData(['account-backups', 'u1'])).toBeUndefined();
    expect(screen.queryByText('Mi perfil')).toBeNull();
    expect(screen.queryByText('Historial de pagos')).toBeNull();
    expect(screen.getByText('Inicia sesión para guardar o restaurar copias.')).toBeInTheDocument();
  });

  it('shows the signed-out form after a sign-out that fails with a network error', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedIn());
    bridge.op('account.logout', () => {
      throw 'No se pudo verificar la cuenta. Revisa tu conexión e inténtalo de nuevo';
    });
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Cerrar sesión' }));
    expect(await screen.findByText('Conecta tu cuenta vornalith')).toBeInTheDocument();
    expect(toast()).toMatchObject({ message: 'No se pudo verificar la cuenta. Revisa tu conexión e inténtalo de nuevo', error: true });
    // The status still says signed in; the lost session wins.
    expect(sessionStore.getState().sessionLost).toBe(true);
  });

  it('reads the account again when the window regains the focus', async () => {
    const { bridge } = accountSide(signedIn());
    renderPage();
    await screen.findByText('Mi cuenta');
    await waitFor(() => expect(bridge.opCalls('account.backups')).toHaveLength(1));
    const before = bridge.opCalls('account.status').length;
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(bridge.opCalls('account.status').length).toBe(before + 1));
    await waitFor(() => expect(bridge.opCalls('account.backups')).toHaveLength(2));
  });
});

describe('plans and payments', () => {
  it('enables "Pagar" only for a purchasable plan of a verified account, and opens its checkout', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedIn(), {
      billing_configured: true,
      billing_setup: { environment: 'test' },
      plan_catalog: [
        plan({ id: 'FREE', name: 'Gratis para empezar', price_minor: 0 }),
        plan(),
        plan({ id: 'TEAM', name: 'Equipo', purchasable: false, available: false }),
      ],
    });
    bridge.op('account.billing', () => ({ url: 'https://checkout.stripe.com/c/pay/abc' })).command('open_external', () => null);
    renderPage();
    const free = (await screen.findByText('Gratis para empezar', { selector: 'h3' })).closest('li') as HTMLElement;
    expect(within(free).getByText('Gratis')).toBeInTheDocument();
    expect(within(free).queryByRole('button')).toBeNull();
    const team = screen.getByText('Equipo', { selector: 'h3' }).closest('li') as HTMLElement;
    expect(within(team).getByText('PRÓXIMAMENTE')).toBeInTheDocument();
    expect(within(team).getByRole('button', { name: 'Pagar Equipo' })).toBeDisabled();
    expect(screen.getByText('Checkout en modo de pruebas de Culqi. La venta de planes en producción todavía no está activada.')).toBeInTheDocument();
    const pay = screen.getByRole('button', { name: 'Pagar Pro' });
    expect(pay.closest('li')).toHaveTextContent('19,90 PEN / 30 días');
    await user.click(pay);
    await waitFor(() => expect(bridge.calls.filter((c) => c.command === 'open_external')).toHaveLength(1));
    expect(inputsOf(bridge, 'account.billing')).toEqual([{ plan: 'PRO' }]);
    expect(bridge.calls.find((c) => c.command === 'open_external')?.args).toEqual({ url: 'https://checkout.stripe.com/c/pay/abc' });
  });

  it.each([
    ['an unverified account', signedIn({ email_verified: false }), 'Verifica tu correo antes de comprar un plan.'],
    ['no account', signedOut, null],
  ])('disables every "Pagar" for %s', async (_case, status, note) => {
    accountSide(status, { billing_configured: false, plan_catalog: [plan()] });
    renderPage();
    expect(await screen.findByRole('button', { name: 'Pagar Pro' })).toBeDisabled();
    expect(screen.getByText(/^Los pagos están en preparación\./)).toBeInTheDocument();
    if (note) expect(screen.getByText(note)).toBeInTheDocument();
  });

  it('shows the fixed line when the billing state cannot be read', async () => {
    const { bridge } = accountSide(signedOut);
    bridge.op('account.config', () => {
      throw 'Respuesta de cuenta no válida';
    });
    renderPage();
    expect(await screen.findByText('No se pudo consultar el estado de cobros. Puedes volver a intentarlo.')).toBeInTheDocument();
  });

  it.each([
    [{ id: 'FREE', price_minor: 500 }, 'Gratis'],
    [{ price_minor: 1990, currency: 'USD' }, '19,90\u00a0US$ / 30 días'],
    [{ price_minor: 0 }, 'Precio por configurar'],
    [{ price_minor: null }, 'Precio por configurar'],
    [{ currency: '' }, 'Precio por configurar'],
    [{ currency: 'nope' }, 'Precio por configurar'],
  ])('prices %j as "%s"', (changes, text) => {
    expect(planPrice(plan(changes))).toBe(text);
  });
});

describe('payment history', () => {
  it.each([
    ['approved', 'Pago confirmado'],
    ['requires_action', 'Autenticación bancaria pendiente'],
    ['charged_back', 'Contracargo'],
    ['refund_pending', 'Estado en revisión'],
    ['toString', 'Estado en revisión'],
    ['', 'Estado en revisión'],
  ])('labels the status "%s" as "%s"', (status, label) => {
    expect(orderStatusLabel(status)).toBe(label);
  });

  it.each([
    [Date.UTC(2026, 11, 30, 12), '30/12/2026'],
    ['2026-12-30T12:00:00Z', '30/12/2026'],
    ['ayer', 'Fecha no disponible'],
    [null, 'Fecha no disponible'],
  ])('dates %j as "%s"', (value, text) => {
    expect(formatOrderDate(value)).toBe(text);
  });

  it('lists the orders with amount, status and date, or says there are none', async () => {
    const { native } = accountSide(signedIn());
    native.orders = [
      { id: 'ord_1', plan: 'PRO', amount_minor: 1990, currency: 'PEN', status: 'approved', created_at: Date.UTC(2026, 11, 30, 12) },
      { id: 'ord_2', plan: 'PRO', amount_minor: 1990, currency: 'PEN', status: 'disputed', created_at: 'mañana' },
    ];
    renderPage();
    const first = (await screen.findByText('Orden ord_1', { exact: false })).closest('li') as HTMLElement;
    expect(first).toHaveTextContent('PRO · S/ 19.90');
    expect(first).toHaveTextContent('Pago confirmado');
    expect(first).toHaveTextContent('30/12/2026 · Orden ord_1');
    const second = screen.getByText('Orden ord_2', { exact: false }).closest('li') as HTMLElement;
    expect(second).toHaveTextContent('Estado en revisión');
    expect(second).toHaveTextContent('Fecha no disponible · Orden ord_2');
  });

  it('says when there are no orders', async () => {
    accountSide(signedIn());
    renderPage();
    expect(await screen.findByText('Todavía no tienes órdenes de planes.')).toBeInTheDocument();
  });
});

describe('cloud backups', () => {
  it('re-reads the list after a save that the backend refuses', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedIn());
    bridge.op('account.backup', () => {
      throw 'Has alcanzado el límite de copias de tu plan';
    });
    renderPage();
    const name = await screen.findByLabelText('Nombre de la copia');
    expect(name).toHaveValue('Mi estudio');
    expect(name).toHaveAttribute('maxlength', '160');
    await waitFor(() => expect(bridge.opCalls('account.backups')).toHaveLength(1));
    await user.clear(name);
    await user.type(name, 'Antes del evento');
    await user.click(screen.getByRole('button', { name: 'Guardar copia' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Has alcanzado el límite de copias de tu plan', error: true }));
    expect(inputsOf(bridge, 'account.backup')).toEqual([{ name: 'Antes del evento' }]);
    await waitFor(() => expect(bridge.opCalls('account.backups')).toHaveLength(2));
  });

  it('restores a copy by importing its body unchanged', async () => {
    const user = userEvent.setup();
    const { bridge, native } = accountSide(signedIn());
    const body = { version: 1, overlays: [{ id: 'o1', name: 'Directo' }], alerts: [], rules: [], extra: { z: 1, a: 2 } };
    native.backups = [{ id: 'b1', name: 'Copia uno', created_at: '2026-12-30T12:00:00Z' }];
    bridge.op('account.backup.download', () => ({ id: 'b1', name: 'Copia uno', body })).op('templates.import', () => ({ ok: true }));
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Restaurar plantillas' }));
    await waitFor(() => expect(toast()?.message).toBe('Plantillas restauradas; IDs coincidentes reemplazados'));
    expect(inputsOf(bridge, 'account.backup.download')).toEqual([{ id: 'b1' }]);
    const sent = bridge.calls.find((c) => c.command === 'app_command' && (c.args as { op: string }).op === 'templates.import');
    expect(JSON.stringify(sent?.args)).toBe(JSON.stringify({ op: 'templates.import', input: body }));
  });

  it('shows the import error and no success when the downloaded copy does not import', async () => {
    const user = userEvent.setup();
    const { bridge, native } = accountSide(signedIn());
    native.backups = [{ id: 'b1', name: 'Copia uno', created_at: 1_767_000_000_000 }];
    bridge.op('account.backup.download', () => ({ body: { version: 99 } })).op('templates.import', () => {
      throw 'Versión de plantillas no compatible';
    });
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Restaurar plantillas' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Versión de plantillas no compatible', error: true }));
  });

  it('deletes a copy without asking and reads the list again', async () => {
    const user = userEvent.setup();
    const { bridge, native } = accountSide(signedIn());
    native.backups = [{ id: 'b1', name: 'Copia uno', created_at: 1_767_000_000_000 }];
    bridge.op('account.backup.delete', () => {
      native.backups = [];
      return null;
    });
    renderPage();
    await user.click(await screen.findByRole('button', { name: 'Eliminar copia' }));
    await waitFor(() => expect(screen.queryByText('Copia uno')).toBeNull());
    expect(inputsOf(bridge, 'account.backup.delete')).toEqual([{ id: 'b1' }]);
    expect(toast()?.message).toBe('Copia eliminada');
  });

  it('shows a failed list read with its text', async () => {
    const { bridge } = accountSide(signedIn());
    bridge.op('account.backups', () => {
      throw 'No se pudo completar la operación de cuenta';
    });
    renderPage();
    expect(await screen.findByText('No se pudo completar la operación de cuenta')).toBeInTheDocument();
  });
});

describe('the sign-in dialog', () => {
  const openDialog = () => act(() => sessionStore.getState().requestLogin());

  it('accepts a 1-character password when signing in, stores the reply and closes', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedOut);
    const { client } = renderPage();
    await screen.findByText('Conecta tu cuenta vornalith');
    openDialog();
    const dialog = await screen.findByRole('dialog', { name: 'Inicia sesión para continuar' });
    const email = within(dialog).getByLabelText('Correo electrónico');
    expect(email).toHaveAttribute('maxlength', '254');
    await user.type(email, 'ana@example.com');
    await user.type(within(dialog).getByLabelText(/^Contraseña/), 'x');
    bridge.hold('account.login');
    await user.click(within(dialog).getByRole('button', { name: 'Iniciar sesión' }));
    expect(within(dialog).getByRole('button', { name: 'Conectando…' })).toBeDisabled();
    await act(async () => bridge.answer('account.login', signedIn()));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(inputsOf(bridge, 'account.login')).toEqual([{ email: 'ana@example.com', password: 'x', name: '' }]);
    expect(client.getQueryData(['account'])).toEqual(signedIn());
    expect(sessionStore.getState()).toMatchObject({ loginRequired: false, sessionLost: false });
    expect(await screen.findByText('Mi cuenta')).toBeInTheDocument();
  });

  it('needs 12 characters to register and shows a refusal inside the dialog', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedOut);
    bridge.op('account.register', () => {
      throw 'Ya existe una cuenta con ese correo';
    });
    renderPage();
    openDialog();
    const dialog = await screen.findByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Crear una cuenta' }));
    expect(dialog).toHaveAccessibleName('Crea tu cuenta');
    await user.type(within(dialog).getByLabelText('Tu nombre'), 'Ana');
    await user.type(within(dialog).getByLabelText('Correo electrónico'), 'ana@example.com');
    await user.type(within(dialog).getByLabelText(/^Contraseña/), passwordOf(11));
    await user.click(within(dialog).getByRole('button', { name: 'Crear cuenta' }));
    expect(bridge.opCalls('account.register')).toHaveLength(0);
    await user.type(within(dialog).getByLabelText(/^Contraseña/), 'p');
    await user.click(within(dialog).getByRole('button', { name: 'Crear cuenta' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Ya existe una cuenta con ese correo');
    expect(within(dialog).getByLabelText(/^Contraseña/)).toHaveValue('');
    expect(toast()).toBeNull();
    // Switching the mode clears the error and the password.
    await user.type(within(dialog).getByLabelText(/^Contraseña/), 'abc');
    await user.click(within(dialog).getByRole('button', { name: 'Ya tengo cuenta' }));
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(within(dialog).getByLabelText(/^Contraseña/)).toHaveValue('');
  });

  it('"Seguir explorando" closes it and leaves the page signed out', async () => {
    const user = userEvent.setup();
    accountSide(signedIn());
    renderPage();
    await screen.findByText('Mi cuenta');
    openDialog();
    await user.click(await screen.findByRole('button', { name: 'Seguir explorando' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sessionStore.getState()).toMatchObject({ loginRequired: false, sessionLost: true });
    expect(screen.getByText('Conecta tu cuenta vornalith')).toBeInTheDocument();
  });
});

describe('a build without an account service', () => {
  const why = 'Esta compilación de vornalith no tiene servicio de cuentas configurado; todo lo demás funciona sin cuenta';
  const unavailable = { state: 'unavailable', error: why };

  it('says so at once and offers no form, plans or copies, and asks the backend nothing', async () => {
    const { bridge } = accountSide(unavailable, undefined);
    bridge.op('account.config', () => {
      throw why;
    });
    renderPage();
    expect(await screen.findByText(why)).toHaveAttribute('role', 'status');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Planes y pagos')).toBeNull();
    expect(bridge.opCalls().map((c) => c.op)).toEqual(['account.status']);
  });

  it('shows the reason in the sign-in dialog instead of its form', async () => {
    const user = userEvent.setup();
    accountSide(unavailable);
    renderPage();
    await screen.findByText(why);
    act(() => sessionStore.getState().requestLogin());
    const dialog = await screen.findByRole('dialog', { name: 'Cuenta vornalith' });
    expect(within(dialog).getByText(why)).toBeInTheDocument();
    expect(within(dialog).queryByRole('textbox')).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Iniciar sesión' })).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Seguir explorando' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sessionStore.getState().loginRequired).toBe(false);
  });
});

describe('outside the desktop application', () => {
  it('reads nothing and every button fails with the desktop-only message', async () => {
    const user = userEvent.setup();
    renderPage();
    await user.click(screen.getByRole('button', { name: 'Abrir portal web y recuperación' }));
    expect(toast()).toMatchObject({ message: 'Abre vornalith en la aplicación de escritorio para usar esta función.', error: true });
    await fillSignIn(user, 'ana@example.com', passwordOf(12));
    await user.click(screen.getByRole('button', { name: 'Iniciar sesión' }));
    await waitFor(() =>
      expect(toast()).toMatchObject({ message: 'Error: Abre vornalith en la aplicación de escritorio para usar esta función.', error: true }),
    );
  });
});

describe('the sidebar', () => {
  it('shows the saved profile name and photo at once, and the sign-in dialog is mounted by the shell', async () => {
    const user = userEvent.setup();
    const { bridge } = accountSide(signedIn());
    const stored = { name: '', photo: null as string | null };
    bridge
      .op('profile.get', (input) => ({ user_id: (input as { user_id: string }).user_id, ...stored }))
      .op('profile.save', (input) => {
        const { user_id, profile } = input as { user_id: string; profile: typeof stored };
        Object.assign(stored, profile);
        return { user_id, ...profile };
      });
    const { AppShell } = await import('../../shell/AppShell');
    renderWithClient(<AppShell />);
    const sidebar = () => document.querySelector('.profile') as HTMLElement;
    await waitFor(() => expect(sidebar()).toHaveTextContent('Ana CuentaMi cuenta'));
    await user.click(sidebar());
    await user.click(await screen.findByRole('button', { name: 'Personalizar perfil' }));
    const name = screen.getByLabelText(/^Nombre visible/);
    await user.clear(name);
    await user.type(name, 'Ana en directo');
    const reads = bridge.opCalls('profile.get').length;
    await user.click(screen.getByRole('button', { name: 'Guardar perfil' }));
    await waitFor(() => expect(sidebar()).toHaveTextContent('Ana en directoMi cuenta'));
    // The saved reply is the shell's profile too: nothing is read again.
    expect(bridge.opCalls('profile.get')).toHaveLength(reads);
    act(() => sessionStore.getState().requestLogin());
    expect(await screen.findByRole('dialog', { name: 'Inicia sesión para continuar' })).toBeInTheDocument();
    expect(sidebar()).toHaveTextContent('Estudio localSin sesión');
  });
});

describe('the account status poll', () => {
  it('reads the status every 60 s, also while the window is in the background', async () => {
    vi.useFakeTimers();
    try {
      const { bridge } = accountSide(signedIn());
      function Poll() {
        useAccountStatus();
        return null;
      }
      renderWithClient(<Poll />);
      await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
      expect(bridge.opCalls('account.status')).toHaveLength(1);
      focusManager.setFocused(false);
      await act(async () => void (await vi.advanceTimersByTimeAsync(59_999)));
      expect(bridge.opCalls('account.status')).toHaveLength(1);
      await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
      expect(bridge.opCalls('account.status')).toHaveLength(2);
      await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
      expect(bridge.opCalls('account.status')).toHaveLength(3);
    } finally {
      focusManager.setFocused(undefined);
      vi.useRealTimers();
    }
  });
});
