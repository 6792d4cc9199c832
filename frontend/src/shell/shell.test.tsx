import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { QueryClientProvider } from '@tanstack/react-query';
import { useBridgeForTests } from '../bridge/nativeBridge';
import { sessionStore } from '../bridge/stores';
import { AppShell } from './AppShell';
import { ToastHost } from './Toast';
import { navSections, paletteKeyHint, paletteMatches, sectionFor } from './navigation';
import { loadLaterFeatures, screenFor } from './registry';
import type { Snapshot, StreamEvent } from '../bridge';
import { TestBridge } from '../../tests/testBridge';
import { newClient, renderWithClient, resetSession, snapshotWith } from '../../tests/helpers';

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
  vi.useRealTimers();
});

const signedIn = { state: 'signed_in', account: { user: { id: 'u1', name: 'Ana Cuenta' } } };

function desktop(snapshot: Snapshot, account: unknown = { state: 'signed_out' }) {
  const bridge = new TestBridge(snapshot)
    .op('account.status', () => account)
    .op('profile.get', (input) => ({ user_id: (input as { user_id: string }).user_id, name: '', photo: null }))
    .op('event.simulate', () => ({ ok: true }))
    .op('account.logout', () => ({ ok: true }));
  useBridgeForTests(bridge);
  return bridge;
}

const events = (n: number, extra: Partial<StreamEvent> = {}): StreamEvent[] =>
  Array.from({ length: n }, (_, i) => ({ id: `e${i}`, kind: 'follow', user: `fan${i}`, at: 1_700_000_000_000 + i, ...extra }));

describe('AppShell in the browser', () => {
  it('shows the default snapshot, the browser notice and no account', () => {
    renderWithClient(<AppShell />);
    expect(screen.getByText(/Vista de navegador\. Los controles reales requieren/)).toBeInTheDocument();
    expect(screen.getByText('Todo listo para tu próximo directo.')).toBeInTheDocument();
    expect(screen.getByText('Estudio local')).toBeInTheDocument();
    expect(screen.getByText('Sin sesión')).toBeInTheDocument();
    expect(screen.getByText('OBS desconectado')).toBeInTheDocument();
    expect(screen.getByText('0.9.16', { exact: false })).toHaveTextContent('v0.9.16 · versión de prueba');
  });

  it('sends no event and shows the desktop-only toast for a test event', async () => {
    const user = userEvent.setup();
    renderWithClient(<AppShell />);
    await user.click(screen.getByRole('button', { name: /Probar evento/ }));
    await user.click(screen.getByRole('button', { name: 'Enviar prueba' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Error: Abre vornalith en la aplicación de escritorio para usar esta función.',
    );
  });
});

describe('navigation and palette', () => {
  it('filters sections by label, never listing settings or account', () => {
    expect(paletteMatches('AUTO').map((s) => s.label)).toEqual(['Automatizaciones']);
    expect(paletteMatches('zzz')).toEqual([]);
    expect(paletteMatches('').map((s) => s.id)).toEqual(['dashboard', 'obs', 'alerts', 'overlays', 'automations', 'interactions', 'chat', 'integrations']);
    expect(paletteMatches('conf')).toEqual([]);
    expect(sectionFor('nope').id).toBe('dashboard');
  });

  it.each([
    ['Linux x86_64', 'Ctrl K'],
    ['', 'Ctrl K'],
    ['Win32', 'Ctrl K'],
    ['MacIntel', '⌘ K'],
  ])('on the platform "%s" the search hint reads %s', (platform, hint) => {
    expect(paletteKeyHint(platform)).toBe(hint);
  });

  it('toggles with Ctrl+K, ignores Ctrl+Shift+K, and chooses a section', async () => {
    const user = userEvent.setup();
    renderWithClient(<AppShell />);
    fireEvent.keyDown(window, { key: 'K', ctrlKey: true, shiftKey: true });
    expect(screen.queryByPlaceholderText('Buscar sección…')).toBeNull();
    const event = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, cancelable: true, bubbles: true });
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    const input = await screen.findByPlaceholderText('Buscar sección…');
    await user.type(input, 'AUTO');
    const list = document.querySelector('.command-list') as HTMLElement;
    expect(within(list).getAllByRole('button').map((b) => b.textContent)).toEqual(['Automatizaciones']);
    fireEvent.keyDown(window, { key: 'k', metaKey: true });
    await waitFor(() => expect(screen.queryByPlaceholderText('Buscar sección…')).toBeNull());
    // Reopened: the search text was kept.
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(await screen.findByPlaceholderText('Buscar sección…')).toHaveValue('AUTO');
    await user.click(within(document.querySelector('.command-list') as HTMLElement).getByText('Automatizaciones'));
    expect(sessionStore.getState().page).toBe('automations');
    await waitFor(() => expect(screen.queryByPlaceholderText('Buscar sección…')).toBeNull());
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Automatizaciones');
    expect(screen.getByText('Control local, a tu manera.')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(await screen.findByPlaceholderText('Buscar sección…')).toHaveValue('');
  });

  it('marks the current section, shows unbuilt sections as empty and unknown ids as the dashboard', async () => {
    await loadLaterFeatures();
    const user = userEvent.setup();
    renderWithClient(<AppShell />);
    const nav = screen.getByRole('navigation', { name: 'Principal' });
    await user.click(within(nav).getByText('Control de OBS'));
    expect(within(nav).getByText('Control de OBS').closest('button')).toHaveClass('nav-item', 'active');
    expect(document.querySelector('.breadcrumb')).toHaveTextContent('Mi estudioControl de OBS');
    // Sections whose screen is not built yet show the empty section.
    const unbuilt = navSections.find((section) => !screenFor(section.id));
    if (unbuilt) {
      await user.click(within(nav).getByText(unbuilt.label));
      expect(screen.getByText('Esta sección estará disponible en una próxima versión de vornalith.')).toBeInTheDocument();
    }
    act(() => sessionStore.getState().setPage('whatever'));
    expect(screen.getByText('Todo listo para tu próximo directo.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Configuración/ }));
    expect(screen.getByText('Tu espacio de trabajo')).toBeInTheDocument();
  });
});

describe('AppShell in the desktop application', () => {
  it('sends the chosen test event and keeps the dialog open', async () => {
    const user = userEvent.setup();
    const bridge = desktop(snapshotWith({}));
    renderWithClient(<AppShell />);
    await user.click(screen.getByRole('button', { name: /Probar evento/ }));
    const select = screen.getByRole('combobox', { name: 'Tipo de evento' });
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toHaveLength(13);
    await user.selectOptions(select, 'cheer');
    await user.click(screen.getByRole('button', { name: 'Enviar prueba' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Evento de prueba enviado');
    expect(bridge.opCalls('event.simulate')).toEqual([{ op: 'event.simulate', input: { kind: 'cheer' } }]);
    expect(screen.getByRole('button', { name: 'Enviar prueba' })).toBeInTheDocument();
  });

  it('disables "Enviar prueba" while the test event is under way', async () => {
    const user = userEvent.setup();
    const bridge = desktop(snapshotWith({}));
    bridge.hold('event.simulate');
    renderWithClient(<AppShell />);
    await user.click(screen.getByRole('button', { name: /Probar evento/ }));
    await user.click(screen.getByRole('button', { name: 'Enviar prueba' }));
    expect(screen.getByRole('button', { name: 'Enviar prueba' })).toBeDisabled();
    await act(async () => bridge.answer('event.simulate', { ok: true }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Enviar prueba' })).toBeEnabled());
  });

  it('counts platforms, recent events and enabled rules on the dashboard', async () => {
    desktop(
      snapshotWith({
        twitch: { state: 'authorized', error: null },
        youtube: { state: 'connected', error: null },
        tiktok: { state: 'connected', error: null },
        events: events(200, { simulated: true }),
        rules: [{ enabled: true }, { enabled: false }, { enabled: true }],
        active_jobs: 3,
      }),
    );
    renderWithClient(<AppShell />);
    await waitFor(() => expect(document.querySelectorAll('.event-row')).toHaveLength(6));
    const platforms = screen.getByText('Plataformas').closest('.card') as HTMLElement;
    expect(platforms.querySelector('.metric-value')).toHaveTextContent('2 / 2 conectadas');
    const rules = screen.getByText('Automatizaciones', { selector: '.metric-top span' }).closest('.card') as HTMLElement;
    expect(rules).toHaveTextContent('2 activas');
    expect(rules).toHaveTextContent('3 ejecuciones en curso');
    const activity = screen.getByText('Actividad reciente', { selector: 'h2' }).closest('.card') as HTMLElement;
    expect(activity.querySelector('.badge')).toHaveTextContent('200');
    expect(activity.querySelector('.event-row')).toHaveTextContent('fan0Nuevo seguidor · prueba');
    const steps = document.querySelector('.setup-steps') as HTMLElement;
    const step = within(steps).getByText('Vincula tu plataforma').closest('button')!;
    expect(step.querySelector('.step-done')).not.toBeNull();
    expect(within(steps).getByText('Conecta OBS Studio').closest('button')).toHaveTextContent('01');
    // The chat entry carries no dot without chat events.
    expect(document.querySelector('.nav-dot')).toBeNull();
  });

  it('leaves the platform count at 0 with only TikTok connected', async () => {
    desktop(snapshotWith({ tiktok: { state: 'connected', error: null }, events: events(1, { kind: 'chat' }) }));
    renderWithClient(<AppShell />);
    await waitFor(() => expect(document.querySelector('.nav-dot')).not.toBeNull());
    const platforms = screen.getByText('Plataformas').closest('.card') as HTMLElement;
    expect(platforms.querySelector('.metric-value')).toHaveTextContent('0 / 2 conectadas');
  });

  it('shows the account name, and "Estudio local" at once after a logout', async () => {
    desktop(snapshotWith({ obs: { state: 'connected', error: null, live: true, recording: false, scene: 'Juego', stats: {} } }), signedIn);
    renderWithClient(<AppShell />);
    expect(await screen.findByText('Ana Cuenta')).toBeInTheDocument();
    expect(screen.getByText('Mi cuenta')).toBeInTheDocument();
    expect(screen.getByText('OBS conectado')).toBeInTheDocument();
    expect(document.querySelector('.welcome-banner')).toHaveTextContent('Crear un overlay');
    act(() => sessionStore.setState({ sessionLost: true }));
    expect(screen.getByText('Estudio local')).toBeInTheDocument();
    expect(screen.getByText('Sin sesión')).toBeInTheDocument();
  });

  it('shows a failed snapshot as an error notice', async () => {
    const bridge = new TestBridge().op('snapshot', () => {
      throw 'Base de datos ocupada';
    }).op('account.status', () => ({ state: 'signed_out' }));
    useBridgeForTests(bridge);
    renderWithClient(<AppShell />);
    expect(await screen.findByText('No se pudo cargar el estudio: Base de datos ocupada')).toHaveClass('notice', 'notice-error');
  });

  it('applies the accent of the snapshot', async () => {
    desktop(snapshotWith({ preferences: { accent: '#10b981', notifications: false, close_to_tray: true } }));
    renderWithClient(<AppShell />);
    await waitFor(() => expect(document.documentElement.style.getPropertyValue('--accent')).toBe('#10b981'));
  });
});

describe('toast', () => {
  it('lasts 7 s from the latest toast and closes on its button', () => {
    vi.useFakeTimers();
    const client = newClient();
    render(
      <QueryClientProvider client={client}>
        <ToastHost />
      </QueryClientProvider>,
    );
    act(() => sessionStore.getState().notify('Primero'));
    act(() => void vi.advanceTimersByTime(5000));
    act(() => sessionStore.getState().notify('Segundo', true));
    expect(screen.getByRole('alert')).toHaveTextContent('Segundo');
    act(() => void vi.advanceTimersByTime(6999));
    expect(screen.getByRole('alert')).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => sessionStore.getState().notify('Tercero'));
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar notificación' }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
