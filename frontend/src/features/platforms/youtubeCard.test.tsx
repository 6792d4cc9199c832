import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { IntegrationsScreen } from './IntegrationsScreen';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const authorization = { authorization_url: 'https://accounts.google.com/o/oauth2/v2/auth?client_id=x', expires_in: 180 };

const broadcastsReply = {
  kind: 'youtube#liveBroadcastListResponse',
  items: [
    { id: 'b1', snippet: { title: 'Directo del viernes', liveChatId: 'Cg0KC2xpdmUx' }, status: { lifeCycleStatus: 'live' } },
    { id: 'b2', snippet: { title: 'Estreno grabado' }, status: {} },
  ],
};

function youtubeSide(state = 'disconnected', config: unknown = { platforms: { youtube_client_id: '1-pub.apps.googleusercontent.com' } }) {
  const side = nativeSide({ youtube: { state, error: null } });
  side.bridge
    .op('account.config', () => config)
    .op('youtube.authorize', (input) => {
      side.stored.youtube_config = { client_id: (input as { client_id: string }).client_id };
      return authorization;
    })
    .op('youtube.broadcasts', () => broadcastsReply)
    .op('youtube.messages', () => ({ items: [] }))
    .op('youtube.disconnect', () => ({ ok: true }))
    .command('open_external', () => null);
  return side;
}

const button = (name: string) => screen.getByRole('button', { name });
const card = () => screen.getByText('YouTube Live').closest('section') as HTMLElement;

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('the YouTube card', () => {
  it('signs in with the effective id, sends an empty credential as null, empties a typed one and opens Google', async () => {
    const user = userEvent.setup();
    const { bridge } = youtubeSide();
    renderScreen(IntegrationsScreen);
    const id = screen.getByLabelText('Client ID de Google (Desktop)');
    await waitFor(() => expect(id).toHaveValue('1-pub.apps.googleusercontent.com'));
    const credential = screen.getByLabelText(/Credencial del cliente Desktop/);
    expect(credential).toHaveAttribute('type', 'password');
    expect(credential).toHaveAttribute('autocomplete', 'off');

    await user.click(button('Iniciar sesión con Google'));
    await user.type(credential, 'GOCSPX-secreto');
    await user.click(button('Iniciar sesión con Google'));
    await waitFor(() => expect(inputsOf(bridge, 'youtube.authorize')).toHaveLength(2));
    expect(inputsOf(bridge, 'youtube.authorize')).toEqual([
      { client_id: '1-pub.apps.googleusercontent.com', client_secret: null },
      { client_id: '1-pub.apps.googleusercontent.com', client_secret: 'GOCSPX-secreto' },
    ]);
    expect(credential).toHaveValue('');
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.command === 'open_external').map((c) => c.args)).toEqual([
        { url: authorization.authorization_url },
        { url: authorization.authorization_url },
      ]),
    );
  });

  it("sends the distribution's Desktop secret with its own id only, a typed credential before it, and never shows it", async () => {
    const user = userEvent.setup();
    const { bridge } = youtubeSide('disconnected', {
      platforms: { youtube_client_id: '1-pub.apps.googleusercontent.com', youtube_client_secret: 'GOCSPX-distribucion' },
    });
    renderScreen(IntegrationsScreen);
    const id = screen.getByLabelText('Client ID de Google (Desktop)');
    await waitFor(() => expect(id).toHaveValue('1-pub.apps.googleusercontent.com'));
    const credential = screen.getByLabelText(/Credencial del cliente Desktop/);
    expect(credential).toHaveValue('');
    expect(document.body.textContent).not.toContain('GOCSPX-distribucion');

    await user.click(button('Iniciar sesión con Google'));
    await user.type(credential, 'GOCSPX-propia');
    await user.click(button('Iniciar sesión con Google'));
    await user.type(id, '2-mio.apps.googleusercontent.com', { initialSelectionStart: 0, initialSelectionEnd: 40 });
    await user.click(button('Iniciar sesión con Google'));
    await waitFor(() => expect(inputsOf(bridge, 'youtube.authorize')).toHaveLength(3));
    expect(inputsOf(bridge, 'youtube.authorize')).toEqual([
      { client_id: '1-pub.apps.googleusercontent.com', client_secret: 'GOCSPX-distribucion' },
      { client_id: '1-pub.apps.googleusercontent.com', client_secret: 'GOCSPX-propia' },
      { client_id: '2-mio.apps.googleusercontent.com', client_secret: null },
    ]);
    expect(localStorage.length + sessionStorage.length).toBe(0);
  });

  it('says in the hint that Google asks Desktop clients for the secret', async () => {
    youtubeSide();
    renderScreen(IntegrationsScreen);
    expect((await screen.findByText(/Google la pide a los clientes Desktop/)).textContent).toBe(
      'Google la pide a los clientes Desktop al iniciar sesión y al renovar la sesión. Déjala vacía si la distribución ya la incluye junto a su Client ID. Se guarda en el almacén seguro.',
    );
  });

  it('shows the id of the last sign-in after the screen is left, before the publisher\'s', async () => {
    const user = userEvent.setup();
    const { bridge } = youtubeSide();
    const first = renderScreen(IntegrationsScreen);
    const id = () => screen.getByLabelText('Client ID de Google (Desktop)');
    await waitFor(() => expect(id()).toHaveValue('1-pub.apps.googleusercontent.com'));
    await user.type(id(), '2-mio.apps.googleusercontent.com', { initialSelectionStart: 0, initialSelectionEnd: 32 });
    await user.click(button('Iniciar sesión con Google'));
    await waitFor(() => expect(inputsOf(bridge, 'youtube.authorize')).toHaveLength(1));
    first.unmount();

    renderScreen(IntegrationsScreen);
    await waitFor(() => expect(id()).toHaveValue('2-mio.apps.googleusercontent.com'));
    await user.clear(id());
    expect(id()).toHaveValue('2-mio.apps.googleusercontent.com');
  });

  it('without any id waits for the publisher and keeps the sign-in disabled', async () => {
    youtubeSide('disconnected', {});
    renderScreen(IntegrationsScreen);
    expect(await screen.findByText(/El editor aún debe activar la aplicación de Google/)).toBeInTheDocument();
    expect(button('Iniciar sesión con Google')).toBeDisabled();
    expect(button('Mis emisiones')).toBeDisabled();
  });

  it('lists the broadcasts while authorized, and "Leer chat" polls the chat and opens the chat page even when it fails', async () => {
    const user = userEvent.setup();
    const { bridge } = youtubeSide('authorized');
    renderScreen(IntegrationsScreen);
    const first = (await screen.findByText('Directo del viernes')).closest('li') as HTMLElement;
    expect(within(first).getByText('live')).toBeInTheDocument();
    const second = screen.getByText('Estreno grabado').closest('li') as HTMLElement;
    expect(within(second).getByText('Emisión')).toBeInTheDocument();
    expect(within(second).queryByRole('button', { name: /Leer chat/ })).toBeNull();

    await user.click(within(first).getByRole('button', { name: /Leer chat/ }));
    await waitFor(() => expect(sessionStore.getState().page).toBe('chat'));
    expect(inputsOf(bridge, 'youtube.messages')).toEqual([{ chat_id: 'Cg0KC2xpdmUx' }]);

    sessionStore.getState().setPage('integrations');
    bridge.op('youtube.messages', () => {
      throw 'Espera el intervalo mínimo indicado por YouTube antes de actualizar';
    });
    await user.click(within(first).getByRole('button', { name: /Leer chat/ }));
    await waitFor(() => expect(sessionStore.getState().page).toBe('chat'));
    expect(toast()?.message).toBe('Espera el intervalo mínimo indicado por YouTube antes de actualizar');
  });

  it('shows an empty list and a failed fetch as the card says', async () => {
    const user = userEvent.setup();
    const { bridge } = youtubeSide('authorized');
    bridge.op('youtube.broadcasts', () => ({ items: [] }));
    renderScreen(IntegrationsScreen);
    expect(await within(card()).findByText('No se encontraron emisiones del propietario.')).toBeInTheDocument();
    bridge.op('youtube.broadcasts', () => {
      throw 'YouTube rechazó la solicitud (HTTP 403): quota';
    });
    await user.click(button('Mis emisiones'));
    expect(await within(card()).findByRole('alert')).toHaveTextContent('YouTube rechazó la solicitud (HTTP 403): quota');
  });

  it('revokes with its toast and shows the status error', async () => {
    const user = userEvent.setup();
    const { bridge, stored } = youtubeSide('error');
    stored.youtube = { state: 'error', error: 'La sesión de YouTube caducó o fue revocada; inicia sesión con Google de nuevo' };
    renderScreen(IntegrationsScreen);
    expect(await within(card()).findByRole('alert')).toHaveTextContent('La sesión de YouTube caducó');
    await user.click(within(card()).getByRole('button', { name: /Revocar/ }));
    await waitFor(() => expect(toast()?.message).toBe('YouTube desconectado'));
    expect(inputsOf(bridge, 'youtube.disconnect')).toEqual([{}]);
  });
});
