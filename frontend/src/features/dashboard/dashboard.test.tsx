import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { sessionStore } from '../../bridge/stores';
import { DashboardScreen } from './DashboardScreen';
import { AppShell } from '../../shell/AppShell';
import type { ObsStatus, Overlay, Snapshot } from '../../bridge';
import { renderWithClient, resetSession, snapshotWith, type Fixture } from '../../../tests/helpers';

afterEach(() => resetSession());

const obs = (changes: Partial<ObsStatus>): ObsStatus => ({
  state: 'disconnected',
  error: null,
  live: false,
  recording: false,
  scene: '',
  stats: {},
  ...changes,
});

const overlay: Fixture<Overlay> = {
  id: 'o1',
  name: 'Escena principal',
  width: 1280,
  height: 720,
  elements: [{ id: 'l1', kind: 'text', x: 0, y: 0, width: 640, height: 360, text: 'Hola' }],
};

const metric = (title: string) => screen.getByText(title, { selector: '.metric-top span' }).closest('.card') as HTMLElement;

function show(snapshot: Snapshot) {
  return renderWithClient(<DashboardScreen snapshot={snapshot} />);
}

describe('dashboard figures', () => {
  it.each([
    [obs({}), 'Sin conexión', 'Conecta para empezar', 'Fuera de directo', 'Grabación inactiva'],
    [obs({ state: 'connected', scene: 'Juego', live: true, recording: true }), 'Conectado', 'Juego', 'En directo', 'Grabación activa'],
    [obs({ state: 'connected', scene: '' }), 'Conectado', 'Sin escena', 'Fuera de directo', 'Grabación inactiva'],
  ])('OBS %j reads %s / %s / %s / %s', (status, value, note, live, recording) => {
    show(snapshotWith({ obs: status }));
    const card = metric('OBS Studio');
    expect(card.querySelector('.metric-value')).toHaveTextContent(value);
    expect(card.querySelector('.metric-note')).toHaveTextContent(note);
    // Connected, the note is the badge of the OBS state labelled with the scene.
    expect(card.querySelector('.metric-note .status')?.classList.contains('status-good') ?? false).toBe(status.state === 'connected');
    const session = metric('Sesión de OBS');
    expect(session.querySelector('.metric-value')).toHaveTextContent(live);
    expect(session.querySelector('.metric-note')).toHaveTextContent(recording);
  });

  it('previews the first overlay with its name and size, or shows the empty canvas', () => {
    const { unmount } = show(snapshotWith({ overlays: [overlay, { ...overlay, id: 'o2', name: 'Otra' }] }));
    const stage = screen.getByText('Tu escenario').closest('.card') as HTMLElement;
    expect(stage.querySelectorAll('.preview-canvas')).toHaveLength(1);
    expect(stage).toHaveTextContent('Escena principal');
    expect(stage).toHaveTextContent('1280 × 720');
    expect(stage).not.toHaveTextContent('Otra');
    unmount();
    show(snapshotWith({}));
    const empty = document.querySelector('.canvas-empty') as HTMLElement;
    expect(empty).toHaveTextContent('Hazlo tuyo.');
    expect(empty).toHaveTextContent('LIENZO LOCAL · 1920 × 1080');
  });

  it('shows the empty activity card without events', () => {
    show(snapshotWith({}));
    const activity = screen.getByText('Actividad reciente', { selector: 'h2' }).closest('.card') as HTMLElement;
    expect(activity.querySelector('.badge')).toHaveTextContent('0');
    expect(within(activity).getByRole('heading', { level: 3 })).toHaveTextContent('Tu comunidad aparecerá aquí');
    expect(activity).toHaveTextContent('Conecta una plataforma o envía un evento de prueba.');
    expect(activity.querySelector('.card-foot')).toHaveTextContent('Los eventos se guardan en tu equipo');
  });

  it('marks the steps that are done and numbers the others', () => {
    show(snapshotWith({ obs: obs({ state: 'connected' }), alerts: [{ id: 'a1' }] }));
    const steps = within(document.querySelector('.setup-steps') as HTMLElement).getAllByRole('button');
    expect(steps.map((step) => (step.querySelector('.step-done') ? 'hecho' : step.textContent))).toEqual([
      'hecho',
      '02Vincula tu plataforma',
      '03Crea tu primer overlay',
      'hecho',
    ]);
  });
});

describe('dashboard shortcuts', () => {
  it.each([
    ['Conectar mi OBS', obs({}), 'obs'],
    ['Crear un overlay', obs({ state: 'connected' }), 'overlays'],
  ])('the banner button "%s" opens its section', async (name, status, page) => {
    const user = userEvent.setup();
    show(snapshotWith({ obs: status }));
    const banner = document.querySelector('.welcome-banner') as HTMLElement;
    await user.click(within(banner).getByRole('button', { name }));
    expect(sessionStore.getState().page).toBe(page);
  });

  it.each([
    ['Abrir editor', 'overlays'],
    ['Crear un overlay', 'overlays'],
    ['Diseña una alerta', 'alerts'],
    ['Crea una regla', 'automations'],
    ['Invita a participar', 'interactions'],
    ['Conecta OBS Studio', 'obs'],
    ['Vincula tu plataforma', 'integrations'],
    ['Crea tu primer overlay', 'overlays'],
    ['Configura una alerta', 'alerts'],
  ])('"%s" opens %s', async (name, page) => {
    const user = userEvent.setup();
    show(snapshotWith({}));
    const columns = document.querySelector('.dashboard-columns') as HTMLElement;
    await user.click(within(columns).getByRole('button', { name: new RegExp(name) }));
    expect(sessionStore.getState().page).toBe(page);
  });

  it.each([
    ['Mi perfil', 'account'],
    ['Actividad reciente', 'dashboard'],
    ['vornalith, inicio', 'dashboard'],
    [/^Mi estudio/, 'account'],
    [/Sin sesión/, 'account'],
  ])('the shell button %s leads from obs to %s', async (name, to) => {
    const user = userEvent.setup();
    sessionStore.setState({ page: 'obs' });
    renderWithClient(<AppShell />);
    await user.click(screen.getByRole('button', { name }));
    expect(sessionStore.getState().page).toBe(to);
  });

  it('the sidebar search button opens the palette with its input focused', async () => {
    const user = userEvent.setup();
    renderWithClient(<AppShell />);
    await user.click(screen.getByRole('button', { name: /Ir a una sección/ }));
    const input = await screen.findByPlaceholderText('Buscar sección…');
    expect(input).toHaveClass('input');
    await waitFor(() => expect(input).toHaveFocus());
  });
});
