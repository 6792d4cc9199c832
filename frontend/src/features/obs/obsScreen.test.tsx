import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { notifyManager } from '@tanstack/react-query';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { handleNativeEvent } from '../../bridge/nativeEvents';
import { ObsControlScreen, STATS_INTERVAL_MS } from './ObsControlScreen';
import { sessionStore, type ObsStatus } from '../../bridge';
import { obsScenes } from './obs';
import { flush, resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const connected = (changes: Partial<ObsStatus> = {}): ObsStatus => ({
  state: 'connected', error: null, live: false, recording: false, scene: 'Juego', stats: {}, ...changes,
});

const items: Record<string, Array<{ sceneItemId: number; sourceName: string; sceneItemEnabled: boolean }>> = {
  Juego: [
    { sceneItemId: 7, sourceName: 'Cámara', sceneItemEnabled: true },
    { sceneItemId: 9, sourceName: 'Alertas', sceneItemEnabled: false },
  ],
  Pausa: [{ sceneItemId: 3, sourceName: 'Música', sceneItemEnabled: true }],
  Vacía: [],
};

// As obs-websocket sends them: numbered from the bottom of OBS's list, so the top scene comes last.
const sceneList = { scenes: [{ sceneIndex: 0, sceneName: 'Vacía' }, { sceneIndex: 1, sceneName: 'Pausa' }, { sceneIndex: 2, sceneName: 'Juego' }] };

/** OBS with two scenes behind "obs.request". */
function obsSide(obs: ObsStatus, permissions: Record<string, boolean> = { 'obs.write': true, 'obs.record': true }) {
  const side = nativeSide({ obs, permissions });
  side.bridge.op('obs.request', (input) => {
    const { request, data } = input as { request: string; data: { sceneName?: string } };
    if (request === 'GetSceneList') return sceneList;
    if (request === 'GetSceneItemList') return { sceneItems: items[data.sceneName ?? ''] ?? [] };
    return {};
  });
  side.bridge.op('obs.connect', () => ({ ok: true })).op('obs.disconnect', () => ({ ok: true })).op('permission.set', () => ({ ok: true }));
  return side;
}

const requests = (bridge: ReturnType<typeof obsSide>['bridge']) =>
  inputsOf(bridge, 'obs.request') as Array<{ request: string; data: unknown }>;

afterEach(() => {
  vi.useRealTimers();
  notifyManager.setScheduler((cb) => setTimeout(cb, 0));
  useBridgeForTests(null);
  resetSession();
});

describe('connection', () => {
  it('sends the typed address with no password when the field is empty, and takes host and port only once', async () => {
    const user = userEvent.setup();
    const { bridge, stored } = obsSide({ ...connected(), state: 'disconnected' });
    stored.obs_config = { host: 'localhost', port: 4460 };
    renderScreen(ObsControlScreen);
    const port = await screen.findByLabelText('Puerto');
    await waitFor(() => expect(port).toHaveValue(4460));
    await user.clear(port);
    expect(port).toHaveValue(0);
    await user.type(port, '4455');
    await user.click(screen.getByRole('button', { name: 'Conectar' }));
    await waitFor(() => expect(inputsOf(bridge, 'obs.connect')).toEqual([{ config: { host: 'localhost', port: 4455 }, password: null }]));
    expect(toast()).toMatchObject({ message: 'Conectando con OBS…', error: false });
  });

  it.each([
    ['succeeds', null],
    ['fails', 'OBS solo admite localhost y un puerto válido'],
  ])('empties the password field when the connect call %s', async (_, failure) => {
    const user = userEvent.setup();
    const { bridge } = obsSide({ ...connected(), state: 'disconnected' });
    bridge.op('obs.connect', () => {
      if (failure) throw failure;
      return { ok: true };
    });
    renderScreen(ObsControlScreen);
    const password = screen.getByLabelText(/Contraseña de OBS/);
    expect(password).toHaveAttribute('type', 'password');
    expect(password).toHaveAttribute('autocomplete', 'off');
    await user.type(password, 's3creto');
    await user.click(screen.getByRole('button', { name: 'Conectar' }));
    await waitFor(() => expect(password).toHaveValue(''));
    expect(inputsOf(bridge, 'obs.connect')).toEqual([{ config: { host: '127.0.0.1', port: 4455 }, password: 's3creto' }]);
    if (failure) expect(toast()).toEqual(expect.objectContaining({ message: failure, error: true }));
  });

  it.each([
    ['disconnected', false, true],
    ['connecting', true, false],
    ['connected', true, false],
    ['reconnecting', false, false],
    ['error', false, false],
  ])('while %s, Conectar is disabled: %s, Desconectar disabled: %s', async (state, connectOff, disconnectOff) => {
    obsSide(connected({ state }));
    renderScreen(ObsControlScreen);
    await waitFor(() =>
      expect([
        screen.getByRole('button', { name: 'Conectar' }).hasAttribute('disabled'),
        screen.getByRole('button', { name: 'Desconectar' }).hasAttribute('disabled'),
      ]).toEqual([connectOff, disconnectOff]),
    );
  });

  describe('the "Conectando con OBS…" toast', () => {
    const obsEvent = (client: Parameters<typeof handleNativeEvent>[0], state: string) =>
      act(() => handleNativeEvent(client, 'vornalith:obs', { ...connected(), state }));

    it.each(['connected', 'reconnecting', 'error', 'disconnected'])('goes once a status after the call reads %s', async (outcome) => {
      const user = userEvent.setup();
      obsSide({ ...connected(), state: 'disconnected' });
      const { client } = renderScreen(ObsControlScreen);
      // A status published before the call tells nothing of the attempt.
      obsEvent(client, 'error');
      await user.click(screen.getByRole('button', { name: 'Conectar' }));
      await waitFor(() => expect(toast()).toMatchObject({ message: 'Conectando con OBS…', error: false }));
      obsEvent(client, 'connecting');
      await flush();
      expect(toast()?.message).toBe('Conectando con OBS…');
      obsEvent(client, outcome);
      await waitFor(() => expect(toast()).toBeNull());
    });

    it('does not stay when the outcome was published before the call answered', async () => {
      const user = userEvent.setup();
      const { bridge } = obsSide({ ...connected(), state: 'disconnected' });
      bridge.hold('obs.connect');
      const { client } = renderScreen(ObsControlScreen);
      await user.click(screen.getByRole('button', { name: 'Conectar' }));
      await waitFor(() => expect(bridge.waiting('obs.connect')).toHaveLength(1));
      obsEvent(client, 'reconnecting');
      await act(async () => bridge.answer('obs.connect', { ok: true }));
      await waitFor(() => expect(toast()).toBeNull());
    });

    it('leaves a later toast alone', async () => {
      const user = userEvent.setup();
      obsSide({ ...connected(), state: 'disconnected' });
      const { client } = renderScreen(ObsControlScreen);
      await user.click(screen.getByRole('button', { name: 'Conectar' }));
      await waitFor(() => expect(toast()?.message).toBe('Conectando con OBS…'));
      act(() => sessionStore.getState().notify('Escena cambiada'));
      obsEvent(client, 'connected');
      await flush();
      expect(toast()?.message).toBe('Escena cambiada');
    });
  });

  it('shows the published connection error under the fields', async () => {
    obsSide(connected({ state: 'error', error: 'OBS requiere una contraseña; configúrala para conectar' }));
    renderScreen(ObsControlScreen);
    expect(await screen.findByRole('alert')).toHaveTextContent('OBS requiere una contraseña; configúrala para conectar');
  });
});

describe('scenes and sources', () => {
  it("lists the program scene's sources before any scene is picked, and a picked scene's after", async () => {
    const user = userEvent.setup();
    const { bridge } = obsSide(connected());
    renderScreen(ObsControlScreen);
    await screen.findByText('Cámara');
    const rows = document.querySelectorAll('.scene-row');
    expect(Array.from(rows, (r) => r.textContent)).toEqual(['JuegoPROGRAMAActivar', 'PausaActivar', 'VacíaActivar']);
    await user.click(screen.getByRole('button', { name: 'Pausa' }));
    await screen.findByText('Música');
    expect(requests(bridge).filter((r) => r.request === 'GetSceneItemList').map((r) => r.data)).toEqual([{ sceneName: 'Juego' }, { sceneName: 'Pausa' }]);
    expect(requests(bridge)[0]).toEqual({ request: 'GetSceneList', data: {} });
  });

  it('switches the program scene, and the PROGRAMA badge follows the published scene', async () => {
    const user = userEvent.setup();
    const { bridge, stored } = obsSide(connected());
    bridge.op('obs.request', (input) => {
      const { request, data } = input as { request: string; data: { sceneName?: string } };
      if (request === 'SetCurrentProgramScene') {
        stored.obs = { ...stored.obs, scene: data.sceneName ?? '' };
        return {};
      }
      if (request === 'GetSceneList') return sceneList;
      return { sceneItems: items[data.sceneName ?? ''] ?? [] };
    });
    renderScreen(ObsControlScreen);
    await screen.findByText('Cámara');
    const row = (name: string) => screen.getByRole('button', { name }).closest('li') as HTMLElement;
    await user.click(within(row('Pausa')).getByRole('button', { name: 'Activar' }));
    await waitFor(() => expect(within(row('Pausa')).queryByText('PROGRAMA')).not.toBeNull());
    expect(within(row('Juego')).queryByText('PROGRAMA')).toBeNull();
    expect(toast()).toMatchObject({ message: 'Escena cambiada', error: false });
    expect(requests(bridge).filter((r) => r.request === 'SetCurrentProgramScene')).toEqual([{ request: 'SetCurrentProgramScene', data: { sceneName: 'Pausa' } }]);
    // A new program scene fetches the scene list again.
    expect(requests(bridge).filter((r) => r.request === 'GetSceneList').length).toBe(2);
  });

  it('flips a source to the opposite of its flag and fetches the sources again', async () => {
    const user = userEvent.setup();
    const { bridge } = obsSide(connected());
    renderScreen(ObsControlScreen);
    await user.click(await screen.findByRole('button', { name: 'Mostrar Alertas' }));
    await waitFor(() => expect(requests(bridge).filter((r) => r.request === 'GetSceneItemList').length).toBe(2));
    expect(requests(bridge).filter((r) => r.request === 'SetSceneItemEnabled')).toEqual([
      { request: 'SetSceneItemEnabled', data: { sceneName: 'Juego', sceneItemId: 9, sceneItemEnabled: true } },
    ]);
    expect(screen.getByRole('button', { name: 'Ocultar Cámara' })).toBeEnabled();
  });

  it('disables Activar and the eye buttons without obs.write, and the record button without obs.record', async () => {
    obsSide(connected(), { 'obs.write': false, 'obs.record': true });
    const { unmount } = renderScreen(ObsControlScreen);
    await screen.findByText('Cámara');
    for (const button of screen.getAllByRole('button', { name: 'Activar' })) expect(button).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Ocultar Cámara' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Iniciar grabación' })).toBeEnabled();
    unmount();
    obsSide(connected(), { 'obs.write': true });
    renderScreen(ObsControlScreen);
    await screen.findByText('Cámara');
    expect(screen.getByRole('button', { name: 'Iniciar grabación' })).toBeDisabled();
    expect(screen.getAllByRole('button', { name: 'Activar' })[0]).toBeEnabled();
  });

  it('reads a picked scene without sources as empty, not as unselected', async () => {
    const user = userEvent.setup();
    obsSide(connected());
    renderScreen(ObsControlScreen);
    await screen.findByText('Cámara');
    await user.click(screen.getByRole('button', { name: 'Vacía' }));
    expect(await screen.findByText('Esta escena está vacía')).toBeInTheDocument();
    expect(screen.queryByText('Selecciona una escena')).toBeNull();
  });

  it.each([
    ['numbered from the bottom', [{ sceneIndex: 0, sceneName: 'C' }, { sceneIndex: 2, sceneName: 'A' }, { sceneIndex: 1, sceneName: 'B' }], ['A', 'B', 'C']],
    ['without numbers, in the order sent', [{ sceneName: 'C' }, { sceneName: 'B' }, { sceneName: 'A' }], ['A', 'B', 'C']],
    ['with entries that are no scenes', [{ sceneIndex: 0, sceneName: 'B' }, { sceneIndex: 1 }, 'x', { sceneIndex: 2, sceneName: 'A' }], ['A', 'B']],
  ])("lists OBS's scenes top first when they come %s", (_, scenes, names) => {
    expect(obsScenes({ scenes }).map((scene) => scene.sceneName)).toEqual(names);
  });

  it('shows a failed list inside its card', async () => {
    const { bridge } = obsSide(connected());
    bridge.op('obs.request', () => {
      throw 'OBS no respondió a tiempo';
    });
    renderScreen(ObsControlScreen);
    expect((await screen.findAllByText('OBS no respondió a tiempo')).length).toBeGreaterThan(0);
    expect(screen.getByText('Tus escenas, en un solo lugar')).toBeInTheDocument();
  });

  it('sends nothing to OBS while disconnected and shows the empty states', async () => {
    const { bridge } = obsSide({ ...connected(), state: 'disconnected', scene: '' });
    renderScreen(ObsControlScreen);
    await screen.findByText('Tus escenas, en un solo lugar');
    expect(screen.getByText('Selecciona una escena')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Actualizar escenas' })).toBeDisabled();
    expect(bridge.opCalls('obs.request')).toEqual([]);
  });
});

describe('recording, statistics and capabilities', () => {
  it.each([
    [false, 'Iniciar grabación', 'StartRecord', 'Grabación iniciada'],
    [true, 'Detener grabación', 'StopRecord', 'Grabación detenida'],
  ])('with recording %s the button reads %s and sends %s', async (recording, label, request, message) => {
    const user = userEvent.setup();
    const { bridge } = obsSide(connected({ recording }));
    renderScreen(ObsControlScreen);
    const button = await screen.findByRole('button', { name: label });
    expect(button.classList.contains('button-danger')).toBe(recording);
    await user.click(button);
    await waitFor(() => expect(toast()).toMatchObject({ message, error: false }));
    expect(requests(bridge).filter((r) => r.request === request)).toEqual([{ request, data: {} }]);
  });

  it.each([
    [{ cpuUsage: 2.345, activeFps: 59.94 }, true, 'CPU de OBS: 2.3% · FPS de OBS: 59.9', 'Transmitiendo'],
    [{}, false, 'CPU de OBS: —% · FPS de OBS: —', 'Fuera de directo'],
  ])('shows the statistics %j', async (stats, live, line, badge) => {
    obsSide(connected({ stats, live }));
    renderScreen(ObsControlScreen);
    await screen.findByText('Conectado');
    expect(screen.getByText(line)).toBeInTheDocument();
    expect(screen.getByText(badge)).toHaveClass('status-good');
  });

  it('shows the live badge in the disconnected style while OBS is not connected', async () => {
    obsSide(connected({ state: 'reconnecting', live: true }));
    renderScreen(ObsControlScreen);
    await screen.findByText('Conectando');
    expect(screen.getByText('Transmitiendo').className).toBe('status');
  });

  it('sends permission.set with the switch state', async () => {
    const user = userEvent.setup();
    const { bridge } = obsSide(connected(), { 'obs.write': true, 'obs.record': false });
    renderScreen(ObsControlScreen);
    await user.click(await screen.findByRole('switch', { name: 'Permitir cambiar escenas y fuentes' }));
    await user.click(screen.getByRole('switch', { name: 'Permitir controlar la grabación' }));
    await waitFor(() =>
      expect(inputsOf(bridge, 'permission.set')).toEqual([
        { capability: 'obs.write', granted: false },
        { capability: 'obs.record', granted: true },
      ]),
    );
  });

  it('polls GetStats every 10 s while connected and visible, skipping hidden ticks', async () => {
    // The query cache schedules its notifications with timers; let them run as microtasks.
    notifyManager.setScheduler(queueMicrotask);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { bridge } = obsSide(connected());
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('visible');
    renderScreen(ObsControlScreen);
    for (let i = 0; i < 20 && !screen.queryByText('Cámara'); i++) await act(() => flush());
    expect(screen.getByText('Cámara')).toBeInTheDocument();
    const stats = () => requests(bridge).filter((r) => r.request === 'GetStats');
    await act(async () => vi.advanceTimersByTime(STATS_INTERVAL_MS - 1));
    expect(stats()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(stats()).toEqual([{ request: 'GetStats', data: {} }]);
    visibility.mockReturnValue('hidden');
    await act(async () => vi.advanceTimersByTime(STATS_INTERVAL_MS));
    expect(stats()).toHaveLength(1);
    visibility.mockReturnValue('visible');
    await act(async () => vi.advanceTimersByTime(STATS_INTERVAL_MS));
    expect(stats()).toHaveLength(2);
    visibility.mockRestore();
  });

  it('runs no statistics timer while disconnected', async () => {
    notifyManager.setScheduler(queueMicrotask);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { bridge } = obsSide({ ...connected(), state: 'disconnected' });
    renderScreen(ObsControlScreen);
    await act(async () => vi.advanceTimersByTime(STATS_INTERVAL_MS * 3));
    expect(bridge.opCalls('obs.request')).toEqual([]);
  });
});
