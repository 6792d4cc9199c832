import { afterEach, describe, expect, it } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { refreshSnapshot, type ConnectionStatus } from '../../bridge';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { IntegrationsScreen } from './IntegrationsScreen';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const deviceCode = { expires_in: 1800, user_code: 'WDJB-MJHT', verification_uri: 'https://www.twitch.tv/activate?device-code=WDJBMJHT' };

/** A native side with a publisher configuration and Twitch ops that succeed unless a test replaces them. */
function twitchSide(twitch: Partial<ConnectionStatus> = {}, config: unknown = { platforms: { twitch_client_id: 'publico1' } }) {
  const side = nativeSide({ twitch: { state: 'disconnected', error: null, ...twitch } });
  const { bridge, stored } = side;
  bridge
    .op('account.config', () => config)
    .op('twitch.authorize', (input) => {
      stored.twitch = { ...stored.twitch, state: 'authorizing' };
      stored.twitch_config = { client_id: (input as { client_id: string }).client_id };
      return deviceCode;
    })
    .op('twitch.resume', (input) => {
      const shown = (input as { client_id?: string }).client_id;
      if (shown) stored.twitch_config = { client_id: shown };
      return { ok: true };
    })
    .op('twitch.disconnect', () => {
      stored.twitch = { state: 'disconnected', error: null };
      return { ok: true };
    })
    .op('twitch.query', () => ({ data: [] }))
    .command('open_external', () => null);
  return side;
}

// The Twitch card (the YouTube card beside it has buttons of the same names).
const twitchCard = () => screen.getByRole('button', { name: 'Iniciar sesión con Twitch' }).closest('section') as HTMLElement;
const button = (name: string) => within(twitchCard()).getByRole('button', { name });
const opened = (bridge: ReturnType<typeof twitchSide>['bridge']) =>
  bridge.calls.filter((c) => c.command === 'open_external').map((c) => c.args);

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('signing in to Twitch', () => {
  it('sends the configured id while the field is empty and the typed id once typed; emptying the field brings back the id of the last sign-in', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide();
    renderScreen(IntegrationsScreen);
    const field = screen.getByLabelText(/Client ID público de Twitch/);
    await waitFor(() => expect(field).toHaveValue('publico1'));
    expect(field).toHaveAttribute('autocomplete', 'off');
    expect(field).toHaveAttribute('placeholder', 'Client ID de tu aplicación');
    await user.click(button('Iniciar sesión con Twitch'));
    await user.clear(field);
    expect(field).toHaveValue('publico1');
    await user.type(field, 'mio2', { initialSelectionStart: 0, initialSelectionEnd: 8 });
    expect(field).toHaveValue('mio2');
    await user.click(button('Iniciar sesión con Twitch'));
    await user.clear(field);
    await waitFor(() => expect(field).toHaveValue('mio2'));
    expect(inputsOf(bridge, 'twitch.authorize').map((i) => (i as { client_id: string }).client_id)).toEqual(['publico1', 'mio2']);
  });

  it.each([
    ['a reply without platforms', {}, false],
    ['a failed fetch', null, true],
  ])('with %s there is no id: the sign-in waits for the publisher', async (_, reply, fails) => {
    const { bridge } = twitchSide({}, reply);
    bridge.hold('account.config');
    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(bridge.waiting('account.config')).toHaveLength(1));
    // Nothing is said before the configuration has answered.
    expect(screen.queryByText(/El editor aún debe activar la aplicación de Twitch/)).toBeNull();
    expect(button('Iniciar sesión con Twitch')).toBeDisabled();
    if (fails) bridge.fail('account.config', 'No se pudo contactar con el servidor de vornalith');
    else bridge.answer('account.config', reply);
    expect(await screen.findByText(/El editor aún debe activar la aplicación de Twitch/)).toHaveTextContent(
      'El editor aún debe activar la aplicación de Twitch para vornalith. Después solo tendrás que iniciar sesión y autorizar el acceso.',
    );
    expect(button('Iniciar sesión con Twitch')).toBeDisabled();
    // A failed configuration is no error of the streamer's.
    expect(toast()).toBeNull();
    await userEvent.setup().type(screen.getByLabelText(/Client ID público de Twitch/), 'propio3');
    expect(button('Iniciar sesión con Twitch')).toBeEnabled();
    expect(within(twitchCard()).queryByText(/El editor aún debe activar/)).toBeNull();
  });

  it('sends the features in the order they were ticked: an empty list, then chat after follow', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide();
    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(button('Iniciar sesión con Twitch')).toBeEnabled());
    const chat = screen.getByRole('switch', { name: 'Lectura del chat' });
    expect(chat).toBeChecked();
    expect(screen.getAllByRole('switch').filter((s) => (s as HTMLInputElement).checked)).toHaveLength(1);
    await user.click(chat);
    await user.click(button('Iniciar sesión con Twitch'));
    await user.click(screen.getByRole('switch', { name: 'Seguidores' }));
    await user.click(chat);
    await user.click(button('Iniciar sesión con Twitch'));
    await waitFor(() => expect(inputsOf(bridge, 'twitch.authorize')).toHaveLength(2));
    expect(inputsOf(bridge, 'twitch.authorize')).toEqual([
      { client_id: 'publico1', features: [] },
      { client_id: 'publico1', features: ['follow', 'chat'] },
    ]);
  });

  it.each([
    [1800, '30 minutos'],
    [61, '2 minutos'],
    [60, '1 minuto'],
  ])('keeps the device code of %i s (%s) while authorizing, opens the page, and drops the box when the state moves on', async (expiresIn, minutes) => {
    const user = userEvent.setup();
    const { bridge, stored } = twitchSide();
    bridge.op('twitch.authorize', () => {
      stored.twitch = { ...stored.twitch, state: 'authorizing' };
      return { ...deviceCode, expires_in: expiresIn };
    });
    const { client } = renderScreen(IntegrationsScreen);
    await waitFor(() => expect(button('Iniciar sesión con Twitch')).toBeEnabled());
    await user.click(button('Iniciar sesión con Twitch'));
    expect(await screen.findByText('WDJB-MJHT')).toBeInTheDocument();
    expect(screen.getByText('Código alternativo de autorización')).toBeInTheDocument();
    expect(
      screen.getByText(
        `La conexión se completará automáticamente al aceptar en Twitch. Si te pide un código, utiliza el de arriba. Caduca en ${minutes}.`,
      ),
    ).toBeInTheDocument();
    expect(opened(bridge)).toEqual([{ url: deviceCode.verification_uri }]);
    await user.click(button('Abrir Twitch'));
    expect(opened(bridge)).toHaveLength(2);
    // The core finishes the sign-in; the new state arrives with the next snapshot.
    stored.twitch = { state: 'connected', error: null, login: 'lunaplays', subscriptions: ['stream.online', 'stream.offline'] };
    act(() => refreshSnapshot(client));
    expect(await screen.findByText('@lunaplays · 2 eventos suscritos')).toBeInTheDocument();
    expect(screen.queryByText('WDJB-MJHT')).toBeNull();
  });

  it('shows a refused authorization as an error toast and opens nothing', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide({ state: 'authorizing' });
    bridge.op('twitch.authorize', () => {
      throw 'Demasiadas funciones';
    });
    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(button('Iniciar sesión con Twitch')).toBeEnabled());
    await user.click(button('Iniciar sesión con Twitch'));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Demasiadas funciones', error: true }));
    expect(opened(bridge)).toEqual([]);
    expect(screen.queryByText('Código alternativo de autorización')).toBeNull();
  });

  it('shows the stored id after the screen is left, and "Recuperar sesión" sends the id the field shows', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide();
    const first = renderScreen(IntegrationsScreen);
    const field = () => screen.getByLabelText(/Client ID público de Twitch/);
    await waitFor(() => expect(field()).toHaveValue('publico1'));
    await user.type(field(), 'mio2', { initialSelectionStart: 0, initialSelectionEnd: 8 });
    await user.click(button('Iniciar sesión con Twitch'));
    await waitFor(() => expect(inputsOf(bridge, 'twitch.authorize')).toHaveLength(1));
    first.unmount();

    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(field()).toHaveValue('mio2'));
    await user.click(button('Recuperar sesión'));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Recuperando sesión guardada', error: false }));
    // Emptying the field brings the stored id back, not the publisher's; another typed id is the one sent.
    await user.clear(field());
    expect(field()).toHaveValue('mio2');
    await user.type(field(), 'otro3', { initialSelectionStart: 0, initialSelectionEnd: 4 });
    await user.click(button('Recuperar sesión'));
    await waitFor(() => expect(inputsOf(bridge, 'twitch.resume')).toHaveLength(2));
    expect(inputsOf(bridge, 'twitch.resume')).toEqual([{ client_id: 'mio2' }, { client_id: 'otro3' }]);
  });

  it('with no id anywhere the recovery sends none and the sign-in stays disabled', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide({}, {});
    renderScreen(IntegrationsScreen);
    await screen.findByText(/El editor aún debe activar la aplicación de Twitch/);
    expect(button('Iniciar sesión con Twitch')).toBeDisabled();
    await user.click(button('Recuperar sesión'));
    await waitFor(() => expect(inputsOf(bridge, 'twitch.resume')).toEqual([{}]));
  });

  it('disables every button while an operation runs', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide({ state: 'connected' });
    bridge.hold('twitch.resume');
    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(button('Iniciar sesión con Twitch')).toBeEnabled());
    await user.click(button('Recuperar sesión'));
    const names = ['Iniciar sesión con Twitch', 'Recuperar sesión', 'Revocar', 'Información del canal', 'Predicciones'];
    await waitFor(() => expect(names.filter((name) => !button(name).hasAttribute('disabled'))).toEqual([]));
    act(() => bridge.answer('twitch.resume', { ok: true }));
    await waitFor(() => expect(button('Revocar')).toBeEnabled());
    expect(toast()).toMatchObject({ message: 'Recuperando sesión guardada', error: false });
  });
});

describe('revoking', () => {
  it.each([
    ['succeeds', null],
    ['fails', 'Credenciales locales eliminadas; no se pudo confirmar la revocación en Twitch. Revoca vornalith en las conexiones de tu cuenta'],
  ])('drops the device code when the revocation %s, even while the state still reads authorizing', async (_, failure) => {
    const user = userEvent.setup();
    const { bridge, stored } = twitchSide();
    bridge.op('twitch.disconnect', () => {
      // The status has not moved on yet: only the page's own drop hides the box.
      stored.twitch = { ...stored.twitch, state: 'authorizing' };
      if (failure) throw failure;
      return { ok: true };
    });
    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(button('Iniciar sesión con Twitch')).toBeEnabled());
    await user.click(button('Iniciar sesión con Twitch'));
    await screen.findByText('WDJB-MJHT');
    await user.click(button('Revocar'));
    await waitFor(() => expect(screen.queryByText('WDJB-MJHT')).toBeNull());
    expect(toast()).toMatchObject(failure ? { message: failure, error: true } : { message: 'Twitch desconectado', error: false });
    expect(inputsOf(bridge, 'twitch.disconnect')).toEqual([{}]);
  });
});

describe('the connected account', () => {
  it('shows the login with 0 subscriptions and the status error as an alert', async () => {
    twitchSide({ state: 'connected', login: 'lunaplays', error: 'Twitch revocó una suscripción; vuelve a autorizar los permisos necesarios' });
    renderScreen(IntegrationsScreen);
    expect(await screen.findByText('@lunaplays · 0 eventos suscritos')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Twitch revocó una suscripción; vuelve a autorizar los permisos necesarios');
  });

  it.each(['disconnected', 'authorizing', 'reconnecting', 'error'])('offers no queries while %s', async (state) => {
    twitchSide({ state });
    renderScreen(IntegrationsScreen);
    await screen.findByText('Funciones que quieres autorizar');
    expect(screen.queryByRole('button', { name: 'Información del canal' })).toBeNull();
  });

  it('lists a query reply by the first present name and detail, and an empty reply as no results', async () => {
    const user = userEvent.setup();
    const { bridge } = twitchSide({ state: 'connected' });
    bridge.op('twitch.query', (input) =>
      (input as { resource: string }).resource === 'clips'
        ? {
            data: [
              { title: 'Final épico', broadcaster_name: 'LunaPlays', game_name: 'Minecraft', language: 'es' },
              { title: '', broadcaster_name: 'LunaPlays', language: 'es', status: 'ACTIVE' },
              { display_name: 'luna', status: 'RESOLVED' },
              { title: 42, id: 'x' },
            ],
          }
        : { total: 0 },
    );
    renderScreen(IntegrationsScreen);
    await user.click(await screen.findByRole('button', { name: 'Clips' }));
    await waitFor(() => expect(document.querySelectorAll('.integration-result')).toHaveLength(4));
    expect(Array.from(document.querySelectorAll('.integration-result'), (row) => row.textContent)).toEqual([
      'Final épicoMinecraft',
      'LunaPlayses',
      'lunaRESOLVED',
      'Canal',
    ]);
    await user.click(button('Encuestas'));
    expect(await screen.findByText('La consulta no devolvió resultados.')).toBeInTheDocument();
    expect(inputsOf(bridge, 'twitch.query')).toEqual([{ resource: 'clips' }, { resource: 'polls' }]);
    expect(within(twitchCard()).getAllByRole('button').map((b) => b.textContent).slice(-5)).toEqual([
      'Información del canal', 'Clips', 'Estado del directo', 'Encuestas', 'Predicciones',
    ]);
  });
});

describe('the static cards', () => {
  it('shows velmora without controls and the three security promises', async () => {
    twitchSide();
    renderScreen(IntegrationsScreen);
    const velmora = (await screen.findByText('VELMORA')).closest('section') as HTMLElement;
    expect(velmora).toHaveTextContent('CONEXIÓN FUTURA');
    expect(velmora).toHaveTextContent('Pendiente de API');
    expect(velmora).toHaveTextContent('Aplicaciones independientes');
    expect(velmora.querySelectorAll('button, input')).toHaveLength(0);
    const security = screen.getByText('Tus conexiones, bajo tu control').closest('section') as HTMLElement;
    expect(Array.from(security.querySelectorAll('li'), (li) => li.textContent)).toEqual([
      'Permisos mínimosSelecciona las funciones de Twitch antes de autorizar.',
      'Secretos en tu equipoLos tokens se almacenan en el almacén seguro del sistema.',
      'Revocación disponibleDesconecta cada cuenta desde este panel o desde el proveedor.',
    ]);
  });
});
