import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { useSnapshotQuery } from '../../bridge/snapshot';
import { SettingsScreen } from './SettingsScreen';
import type { Preferences, Snapshot } from '../../bridge';
import { TestBridge } from '../../../tests/testBridge';
import { renderWithClient, resetSession, snapshotWith } from '../../../tests/helpers';

/** The settings page fed by the live snapshot query, as the shell does. */
function Page() {
  const { data } = useSnapshotQuery();
  return <SettingsScreen snapshot={data} />;
}

// The shell's answer to the notification facility's permission request.
let permissionAnswer: { reply: string } | { error: string } = { reply: 'granted' };
let permissionRequests = 0;

let stored: Snapshot;

/** A native side that stores preferences and permissions and answers the snapshot from them. */
function nativeSide(initial: Partial<Snapshot> = {}) {
  stored = snapshotWith(initial);
  const bridge = new TestBridge()
    .op('snapshot', () => structuredClone(stored))
    .op('preferences.save', (input) => {
      const prefs = input as Preferences;
      // As a generic JSON map the stored object has its keys sorted.
      stored.preferences = { accent: prefs.accent, close_to_tray: prefs.close_to_tray, notifications: prefs.notifications } as Preferences;
      return { ok: true };
    })
    .op('permission.set', (input) => {
      const { capability, granted } = input as { capability: string; granted: boolean };
      stored.permissions = { ...stored.permissions, [capability]: granted };
      return { ok: true };
    })
    .op('asset.import', () => 'asset-id')
    .op('templates.import', () => ({ ok: true }))
    .command('notification|request_permission', () => {
      permissionRequests++;
      if ('error' in permissionAnswer) throw permissionAnswer.error;
      return permissionAnswer.reply;
    });
  useBridgeForTests(bridge);
  return bridge;
}

function choose(input: HTMLInputElement, file: File) {
  fireEvent.change(input, { target: { files: [file] } });
}

function fileOfSize(name: string, size: number, content = 'x', type = '') {
  const file = new File([content], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

const assetInput = () => document.querySelector('input[accept=".png,.jpg,.jpeg,.webp,.gif,.wav,.ogg,.mp3"]') as HTMLInputElement;
const templatesInput = () => document.querySelector('input[accept=".json,application/json"]') as HTMLInputElement;
const toast = () => sessionStore.getState().toast;

beforeEach(() => {
  permissionAnswer = { reply: 'granted' };
  permissionRequests = 0;
});

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('workspace preferences', () => {
  it('sends the full preferences object with the changed accent', async () => {
    const bridge = nativeSide();
    renderWithClient(<Page />);
    const picker = await screen.findByLabelText('Color de acento', { selector: 'input' });
    fireEvent.input(picker, { target: { value: '#10b981' } });
    fireEvent.input(picker, { target: { value: '#10b982' } });
    await waitFor(() => expect(bridge.opCalls('preferences.save')).toHaveLength(2));
    expect(bridge.opCalls('preferences.save').map((c) => c.input)).toEqual([
      { accent: '#10b981', notifications: false, close_to_tray: true },
      { accent: '#10b982', notifications: false, close_to_tray: true },
    ]);
  });

  it('keeps both of two quick changes made before the snapshot is read again', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    bridge.hold('preferences.save');
    renderWithClient(<Page />);
    const tray = await screen.findByRole('switch', { name: /Mantener en la bandeja/ });
    const picker = screen.getByLabelText('Color de acento', { selector: 'input' });
    await user.click(tray);
    fireEvent.input(picker, { target: { value: '#10b981' } });
    expect(tray).not.toBeChecked();
    // One save at a time: the second waits for the first.
    expect(bridge.waiting('preferences.save')).toHaveLength(1);
    await act(async () => bridge.answer('preferences.save', { ok: true }));
    await waitFor(() => expect(bridge.waiting('preferences.save')).toHaveLength(1));
    await act(async () => bridge.answer('preferences.save', { ok: true }));
    expect(bridge.opCalls('preferences.save').map((c) => c.input)).toEqual([
      { accent: '#A393E8', notifications: false, close_to_tray: false },
      { accent: '#10b981', notifications: false, close_to_tray: false },
    ]);
  });

  it('shows the stored value again when a save fails', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    bridge.ops.set('preferences.save', () => {
      throw 'Color de acento inválido';
    });
    renderWithClient(<Page />);
    const tray = await screen.findByRole('switch', { name: /Mantener en la bandeja/ });
    await user.click(tray);
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Color de acento inválido', error: true }));
    expect(tray).toBeChecked();
  });

  it.each([
    [{ reply: 'denied' }, 'Las notificaciones no se han autorizado'],
    [{ reply: 'default' }, 'Las notificaciones no se han autorizado'],
    [{ error: 'Sin servicio de notificaciones' }, 'Sin servicio de notificaciones'],
  ])('switching notifications on with the answer %j saves nothing', async (answer, message) => {
    const user = userEvent.setup();
    permissionAnswer = answer;
    const bridge = nativeSide();
    renderWithClient(<Page />);
    const toggle = await screen.findByRole('switch', { name: /Notificaciones nativas/ });
    await user.click(toggle);
    await waitFor(() => expect(toast()).toMatchObject({ message, error: true }));
    expect(bridge.opCalls('preferences.save')).toEqual([]);
    expect(toggle).not.toBeChecked();
  });

  it('saves notifications on only after permission, and off at once', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    renderWithClient(<Page />);
    const toggle = await screen.findByRole('switch', { name: /Notificaciones nativas/ });
    await user.click(toggle);
    await waitFor(() => expect(toggle).toBeChecked());
    expect(permissionRequests).toBe(1);
    await user.click(toggle);
    await waitFor(() => expect(bridge.opCalls('preferences.save')).toHaveLength(2));
    expect(permissionRequests).toBe(1);
    expect(bridge.opCalls('preferences.save').map((c) => (c.input as Preferences).notifications)).toEqual([true, false]);
    await waitFor(() => expect(toggle).not.toBeChecked());
  });
});

describe('capabilities', () => {
  it('shows missing capabilities as off and sends only the switched one', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide({ permissions: { 'obs.write': true } });
    renderWithClient(<Page />);
    const write = await screen.findByRole('switch', { name: /Control manual de OBS/ });
    await waitFor(() => expect(write).toBeChecked());
    const send = screen.getByRole('switch', { name: /Enviar mensajes a Twitch/ });
    expect(send).not.toBeChecked();
    await user.click(send);
    await waitFor(() => expect(send).toBeChecked());
    await user.click(write);
    await waitFor(() => expect(write).not.toBeChecked());
    expect(bridge.opCalls('permission.set').map((c) => c.input)).toEqual([
      { capability: 'chat.send', granted: true },
      { capability: 'obs.write', granted: false },
    ]);
    expect(screen.getAllByRole('switch')).toHaveLength(7);
  });
});

describe('media library', () => {
  it('refuses a file over 20 MiB in the page and sends one of exactly 20 MiB as base64', async () => {
    const bridge = nativeSide();
    renderWithClient(<Page />);
    await screen.findByText('Biblioteca de medios');
    choose(assetInput(), fileOfSize('big.png', 20 * 1024 * 1024 + 1));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Máximo 20 MB por recurso', error: true }));
    expect(bridge.opCalls('asset.import')).toEqual([]);
    choose(assetInput(), fileOfSize('ok.png', 20 * 1024 * 1024, 'hola', 'image/png'));
    await waitFor(() => expect(bridge.opCalls('asset.import')).toEqual([{ op: 'asset.import', input: { name: 'ok.png', base64: 'aG9sYQ==' } }]));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Recurso guardado en SQLite', error: false }));
    expect(assetInput().value).toBe('');
  });

  it('passes an empty file to the operation, which refuses it', async () => {
    const bridge = nativeSide();
    bridge.ops.set('asset.import', () => {
      throw 'Archivo vacío o mayor que 20 MB';
    });
    renderWithClient(<Page />);
    await screen.findByText('Biblioteca de medios');
    choose(assetInput(), new File([], 'vacio.png'));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Archivo vacío o mayor que 20 MB', error: true }));
    expect(bridge.opCalls('asset.import')).toEqual([{ op: 'asset.import', input: { name: 'vacio.png', base64: '' } }]);
  });

  it('lists assets with their size, or the empty state', async () => {
    nativeSide({ assets: [{ id: 'a', mime: 'image/png', name: 'logo.png', size: 1_572_864 }] });
    renderWithClient(<Page />);
    expect(await screen.findByText('logo.png')).toBeInTheDocument();
    expect(screen.getByText('1.5 MB')).toBeInTheDocument();
    expect(screen.queryByText('Los recursos que dan vida a tu estudio')).toBeNull();
  });
});

describe('templates', () => {
  it('checks size and JSON in the page and sends the parsed value unchanged', async () => {
    const bridge = nativeSide();
    bridge.ops.set('templates.import', (input) => {
      if (!input || typeof input !== 'object' || Array.isArray(input)) throw 'Archivo de plantillas no válido o mayor que 2 MB';
      return { ok: true };
    });
    renderWithClient(<Page />);
    await screen.findByText('Importar y exportar plantillas');

    choose(templatesInput(), fileOfSize('big.json', 2 * 1024 * 1024 + 1, '{}'));
    await waitFor(() => expect(toast()?.message).toBe('El archivo de configuración debe ser menor que 2 MB'));
    choose(templatesInput(), new File(['{nope'], 'bad.json'));
    await waitFor(() => expect(toast()?.message).toBe('El archivo no contiene un JSON válido'));
    expect(bridge.opCalls('templates.import')).toEqual([]);

    choose(templatesInput(), new File(['[1,2]'], 'array.json'));
    await waitFor(() => expect(toast()?.message).toBe('Archivo de plantillas no válido o mayor que 2 MB'));

    const doc = { format: 'vornalith', version: 1, overlays: [], alerts: [], rules: [] };
    const file = fileOfSize('t.json', 2 * 1024 * 1024, JSON.stringify(doc));
    choose(templatesInput(), file);
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Plantillas importadas', error: false }));
    choose(templatesInput(), file);
    await waitFor(() => expect(bridge.opCalls('templates.import')).toHaveLength(3));
    expect(bridge.opCalls('templates.import').map((c) => c.input)).toEqual([[1, 2], doc, doc]);
  });

  it.each([
    [true, 'Plantillas exportadas'],
    [false, null],
  ])('export replying %s shows %s', async (reply, message) => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    bridge.command('export_file', () => reply);
    renderWithClient(<Page />);
    await user.click(await screen.findByRole('button', { name: /Exportar/ }));
    await waitFor(() => expect(bridge.calls.some((c) => c.command === 'export_file')).toBe(true));
    await act(async () => {});
    expect(toast()?.message ?? null).toBe(message);
  });
});

describe('busy states', () => {
  it('disables "Exportar" while an operation of the page runs', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    bridge.hold('permission.set');
    renderWithClient(<Page />);
    const exportButton = await screen.findByRole('button', { name: /Exportar/ });
    expect(exportButton).toBeEnabled();
    await user.click(screen.getByRole('switch', { name: /Grabación de OBS/ }));
    expect(exportButton).toBeDisabled();
    await act(async () => bridge.answer('permission.set', { ok: true }));
    await waitFor(() => expect(exportButton).toBeEnabled());
  });

  it('reads "Comprobando…" and is disabled while a check runs', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    let answer!: (reply: unknown) => void;
    bridge.command('update_check', () => new Promise((resolve) => (answer = resolve)));
    renderWithClient(<Page />);
    await user.click(screen.getByRole('button', { name: 'Comprobar actualizaciones' }));
    expect(screen.getByRole('button', { name: 'Comprobando…' })).toBeDisabled();
    await act(async () => answer({ configured: true, available: false, version: null }));
    expect(await screen.findByRole('button', { name: 'Comprobar actualizaciones' })).toBeEnabled();
    expect(screen.getByText('No hay actualizaciones disponibles.')).toBeInTheDocument();
  });
});

describe('updates', () => {
  it('shows no update and no install button, or the version and a working install', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    let reply: unknown = { configured: true, available: false, version: null };
    bridge.command('update_check', () => reply).command('update_install', () => null);
    renderWithClient(<Page />);
    expect(screen.getByText(/vornalith v0\.9\.16/).parentElement).toHaveTextContent('vornalith v0.9.16 · Versión de prueba');
    await user.click(screen.getByRole('button', { name: 'Comprobar actualizaciones' }));
    expect(await screen.findByText('No hay actualizaciones disponibles.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Instalar actualización firmada' })).toBeNull();

    reply = { configured: true, available: true, version: '0.9.17' };
    await user.click(screen.getByRole('button', { name: 'Comprobar actualizaciones' }));
    expect(await screen.findByText('Disponible: 0.9.17')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Instalar actualización firmada' }));
    await waitFor(() => expect(toast()?.message).toBe('Actualización instalada. Cierra y vuelve a abrir vornalith.'));
  });

  it('keeps the previous result when a check fails', async () => {
    const user = userEvent.setup();
    const bridge = nativeSide();
    let fail = false;
    bridge.command('update_check', () => {
      if (fail) throw 'Sin conexión con el canal de actualizaciones';
      return { configured: true, available: false, version: null };
    });
    renderWithClient(<Page />);
    await user.click(screen.getByRole('button', { name: 'Comprobar actualizaciones' }));
    await screen.findByText('No hay actualizaciones disponibles.');
    fail = true;
    await user.click(screen.getByRole('button', { name: 'Comprobar actualizaciones' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Sin conexión con el canal de actualizaciones', error: true }));
    expect(screen.getByText('No hay actualizaciones disponibles.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Comprobar actualizaciones' })).toBeEnabled();
  });
});
