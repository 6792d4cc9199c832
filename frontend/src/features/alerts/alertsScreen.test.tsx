import { afterEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { AlertsScreen, alertPreviewText } from './AlertsScreen';
import { newLayer, newOverlay } from '../overlays/overlayModel';
import type { AlertTemplate, Overlay, OverlayDocument } from '../../bridge';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const stored: AlertTemplate = {
  id: 'a1a1a1a1-0000-4000-8000-000000000001', name: 'Regalo dorado', enabled: false, kind: 'gift',
  text: '¡Gracias, {user}! {message} · {value}', color: '#f5cf75', duration_ms: 2500, cooldown_secs: 5,
  priority: 5, volume: 0.6, sound_id: null, image_id: null, min_value: 0,
};

const withAlertLayer = (id: string, name: string, width = 1920, height = 1080): OverlayDocument => ({
  id, name, width, height, elements: [{ ...newLayer('alert'), x: 650, y: 60 }],
});

/** The alerts page against a native side that stores documents. */
function alertsSide(overlays: OverlayDocument[] = [], alerts: AlertTemplate[] = [structuredClone(stored)]) {
  const side = nativeSide({ overlays: overlays as unknown as Overlay[], alerts: alerts as unknown as Array<Record<string, unknown>> });
  side.bridge
    .op('document.save', (input) => {
      const { bucket, document } = input as { bucket: 'alerts' | 'overlays'; document: { id: string } };
      const list = side.stored[bucket] as unknown as Array<{ id: string }>;
      (side.stored as unknown as Record<string, unknown>)[bucket] = [document, ...list.filter((d) => d.id !== document.id)];
      return { ok: true };
    })
    .op('document.delete', () => ({ ok: true }))
    .op('alert.test', () => ({ played: true }))
    .op('overlay.url', (input) => `http://127.0.0.1:19765/o/${(input as { id: string }).id}/k`)
    .op('overlay.open', () => ({ ok: true }));
  return side;
}

const ops = (bridge: ReturnType<typeof alertsSide>['bridge']) => bridge.opCalls().map((c) => c.op).filter((op) => op !== 'snapshot');

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('the library and the editor', () => {
  it('lists stored alerts with their kind, state and duration, and edits a copy', async () => {
    const user = userEvent.setup();
    alertsSide();
    renderScreen(AlertsScreen);
    const entry = await screen.findByRole('button', { name: /Regalo dorado.*Regalo de TikTok · Pausada/ });
    expect(entry).toHaveTextContent('2.5 s');
    await user.click(entry);
    expect(entry).toHaveClass('selected');
    expect(screen.getByText('¡Gracias, Streamer! ¡Hola! · 1')).toHaveStyle({ color: '#f5cf75' });
    await user.clear(screen.getByLabelText('Nombre'));
    await user.type(screen.getByLabelText('Nombre'), 'Otro');
    // The library shows the stored name until the copy is saved.
    expect(entry).toHaveTextContent('Regalo dorado');
    expect(entry).toHaveClass('selected');
  });

  it('replaces the variables in the preview in order', () => {
    expect(alertPreviewText('{user}{value}{message}{user}')).toBe('Streamer1¡Hola!Streamer');
    expect(alertPreviewText('{message}')).toBe('¡Hola!');
  });

  it('saves a new alert with every key and the values typed', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide();
    renderScreen(AlertsScreen);
    await user.click(screen.getByRole('button', { name: /Nueva alerta/ }));
    await user.clear(screen.getByLabelText('Cooldown (s)'));
    await user.selectOptions(screen.getByLabelText('Evento'), 'cheer');
    await user.click(screen.getByRole('button', { name: /^Guardar$/ }));
    await waitFor(() => expect(toast()?.message).toBe('Alerta guardada'));
    expect(inputsOf(bridge, 'document.save')).toEqual([
      {
        bucket: 'alerts',
        document: {
          id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: 'Nueva alerta', enabled: true, kind: 'cheer',
          text: '¡Gracias por seguirnos, {user}!', color: '#c5b3ff', duration_ms: 5000, cooldown_secs: 0,
          priority: 5, volume: 0.6, sound_id: null, image_id: null, min_value: 0,
        },
      },
    ]);
  });

  it('starts gallery templates paused, with a new id each time', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide();
    renderScreen(AlertsScreen);
    await user.click(screen.getByRole('button', { name: 'Personalizar Club esmeralda' }));
    await user.click(screen.getByRole('button', { name: /^Guardar$/ }));
    await user.click(screen.getByRole('button', { name: 'Personalizar Club esmeralda' }));
    await user.click(screen.getByRole('button', { name: /^Guardar$/ }));
    await waitFor(() => expect(bridge.opCalls('document.save')).toHaveLength(2));
    const [a, b] = inputsOf(bridge, 'document.save').map((i) => (i as { document: AlertTemplate }).document);
    expect(a).toMatchObject({ name: 'Club esmeralda', enabled: false, kind: 'subscription', text: '¡{user} ya es parte del club!', color: '#78e1bf', duration_ms: 6000 });
    expect(a.id).not.toBe(b.id);
  });

  it('keeps a refused alert on screen as it was', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide();
    bridge.op('document.save', () => {
      throw 'Alerta fuera de límites';
    });
    renderScreen(AlertsScreen);
    await user.click(await screen.findByRole('button', { name: /Regalo dorado.*Pausada/ }));
    await user.clear(screen.getByLabelText('Duración (ms)'));
    await user.click(screen.getByRole('button', { name: /^Guardar$/ }));
    await waitFor(() => expect(toast()).toEqual(expect.objectContaining({ message: 'Alerta fuera de límites', error: true })));
    expect(screen.getByLabelText('Duración (ms)')).toHaveValue(0);
  });

  it('closes the editor after a deletion, even a failed one', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide();
    bridge.op('document.delete', () => {
      throw 'Base de datos ocupada';
    });
    renderScreen(AlertsScreen);
    await user.click(await screen.findByRole('button', { name: /Regalo dorado.*Pausada/ }));
    await user.click(screen.getByRole('button', { name: 'Eliminar alerta' }));
    await screen.findByText('Diseña tu próxima alerta');
    expect(inputsOf(bridge, 'document.delete')).toEqual([{ bucket: 'alerts', id: stored.id }]);
    expect(screen.getByRole('button', { name: /Regalo dorado.*Pausada/ })).toBeInTheDocument();
  });

  it('shows the connectors and goes to the chat page', async () => {
    const user = userEvent.setup();
    const { stored: snap } = alertsSide();
    snap.twitch = { state: 'connected', error: null };
    renderScreen(AlertsScreen);
    await screen.findByText('Twitch · connected');
    expect(screen.getByText('TikTok · disconnected')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Conectar chat/ }));
    expect(sessionStore.getState().page).toBe('chat');
  });
});

describe('Probar en OBS', () => {
  it('without an overlay with an alert zone saves nothing and points to the output panel', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([{ ...newOverlay('chat'), id: 'chat-only' }]);
    renderScreen(AlertsScreen);
    await user.click(await screen.findByRole('button', { name: /Regalo dorado.*Pausada/ }));
    const region = screen.getByRole('region', { name: 'Salida de alertas' });
    const scroll = vi.fn();
    region.scrollIntoView = scroll;
    await user.click(screen.getByRole('button', { name: /Probar en OBS/ }));
    expect(toast()).toMatchObject({ message: 'Pulsa URL del overlay debajo del editor para preparar la salida', error: false });
    expect(scroll).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(document.activeElement).toBe(region);
    expect(ops(bridge)).toEqual([]);
  });

  it.each([
    [true, 'Prueba emitida. Se verá en las fuentes abiertas con Zona de alertas; abre la URL si no aparece.'],
    [false, 'Cooldown activo; espera antes de repetir'],
  ])('saves, then tests; played %s gives an ordinary toast', async (played, message) => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([withAlertLayer('o1', 'Alertas')]);
    bridge.op('alert.test', () => ({ played }));
    renderScreen(AlertsScreen);
    await user.click(await screen.findByRole('button', { name: /Regalo dorado.*Pausada/ }));
    await user.click(screen.getByRole('button', { name: /Probar en OBS/ }));
    await waitFor(() => expect(toast()).toEqual({ message, error: false, serial: expect.any(Number) }));
    expect(ops(bridge)).toEqual(['document.save', 'alert.test']);
    expect(inputsOf(bridge, 'document.save')).toEqual([{ bucket: 'alerts', document: stored }]);
    expect(inputsOf(bridge, 'alert.test')).toEqual([{ id: stored.id }]);
  });

  it.each([
    ['the save', 'document.save', ['document.save']],
    ['the test', 'alert.test', ['document.save', 'alert.test']],
  ])('stops at a failure of %s with its error toast only', async (_, failing, called) => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([withAlertLayer('o1', 'Alertas')]);
    bridge.op(failing, () => {
      throw 'Documento no encontrado';
    });
    renderScreen(AlertsScreen);
    await user.click(await screen.findByRole('button', { name: /Regalo dorado.*Pausada/ }));
    await user.click(screen.getByRole('button', { name: /Probar en OBS/ }));
    await waitFor(() => expect(toast()).toEqual(expect.objectContaining({ message: 'Documento no encontrado', error: true })));
    expect(ops(bridge)).toEqual(called);
  });
});

describe('the output panel', () => {
  it('without a candidate creates and saves "Alertas en directo", then shows its URL', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([]);
    renderScreen(AlertsScreen);
    expect(screen.getByText('Genera el enlace para preparar tu salida de alertas.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    const field = await screen.findByLabelText('URL de alertas para OBS');
    const [save] = inputsOf(bridge, 'document.save') as Array<{ bucket: string; document: OverlayDocument }>;
    expect(save.bucket).toBe('overlays');
    expect(save.document).toMatchObject({ name: 'Alertas en directo', width: 1920, height: 1080 });
    expect(save.document.elements.map((l) => l.kind)).toEqual(['alert']);
    expect(inputsOf(bridge, 'overlay.url')).toEqual([{ id: save.document.id }]);
    expect(field).toHaveValue(`http://127.0.0.1:19765/o/${save.document.id}/k?view=content#tiktok.studio`);
    // The alert layer alone (620 x 240) at density 2.
    expect(screen.getByText('Fuente Navegador en OBS · Ancho 1240 · Alto 480. Mantén vornalith abierto.')).toBeInTheDocument();
    expect(screen.queryByLabelText('Overlay con zona de alertas')).toBeNull();
  });

  it('leaves the panel without a URL when saving the new overlay fails', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([]);
    bridge.op('document.save', () => {
      throw 'Base de datos ocupada';
    });
    renderScreen(AlertsScreen);
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    await waitFor(() => expect(toast()?.message).toBe('Base de datos ocupada'));
    expect(bridge.opCalls('overlay.url')).toEqual([]);
    expect(screen.getByRole('button', { name: /URL del overlay/ })).toBeEnabled();
    expect(screen.queryByLabelText('URL de alertas para OBS')).toBeNull();
  });

  it('with two candidates offers a choice, and picking one fetches its URL at once', async () => {
    const user = userEvent.setup();
    const { bridge } = alertsSide([withAlertLayer('o1', 'Principal'), { ...newOverlay('chat'), id: 'c', name: 'Solo chat' }, withAlertLayer('o2', 'Vertical', 1080, 1920)]);
    renderScreen(AlertsScreen);
    const choice = await screen.findByLabelText('Overlay con zona de alertas');
    expect(Array.from((choice as HTMLSelectElement).options, (o) => o.textContent)).toEqual(['Principal · 1920 × 1080', 'Vertical · 1080 × 1920']);
    expect(screen.getByText('Genera el enlace para mostrar tus alertas en OBS o LIVE Studio.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    expect(await screen.findByLabelText('URL de alertas para OBS')).toHaveValue('http://127.0.0.1:19765/o/o1/k?view=content#tiktok.studio');
    await user.selectOptions(choice, 'o2');
    await waitFor(() => expect(screen.getByLabelText('URL de alertas para OBS')).toHaveValue('http://127.0.0.1:19765/o/o2/k?view=content#tiktok.studio'));
    expect(inputsOf(bridge, 'overlay.url')).toEqual([{ id: 'o1' }, { id: 'o2' }]);
    expect(bridge.opCalls('document.save')).toEqual([]);
    await user.click(screen.getByRole('button', { name: /Abrir vista real/ }));
    await waitFor(() => expect(inputsOf(bridge, 'overlay.open')).toEqual([{ id: 'o2', fit_content: true }]));
  });
});
