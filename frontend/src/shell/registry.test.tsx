import { afterEach, describe, expect, it } from 'vitest';
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { sessionStore } from '../bridge/stores';
import { AppShell } from './AppShell';
import { screenFor } from './registry';
import { renderWithClient, resetSession } from '../../tests/helpers';

// This file starts with the registry as the page starts: only the dashboard is registered, the
// other features come with the later chunk.
afterEach(() => resetSession());

const EMPTY_SECTION = 'Esta sección estará disponible en una próxima versión de vornalith.';

describe('the shell before the later features have loaded', () => {
  it('shows the dashboard at once and a section opened early once its screen is there, never as empty', async () => {
    const user = userEvent.setup();
    renderWithClient(<AppShell />);
    expect(screenFor('settings')).toBeUndefined();
    expect(screen.getByText('TU DIRECTO EMPIEZA AQUÍ')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Configuración/ }));
    expect(screen.queryByText(EMPTY_SECTION)).toBeNull();
    expect(await screen.findByText('Tu espacio de trabajo')).toBeInTheDocument();
    expect(screen.queryByText(EMPTY_SECTION)).toBeNull();
  });

  it('mounts the shell extensions once they arrive: a sign-in asked for meanwhile still shows', async () => {
    renderWithClient(<AppShell />);
    act(() => sessionStore.getState().requestLogin());
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Inicia sesión para continuar' })).toBeInTheDocument());
  });
});
