import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import type { LeaderboardEntry, ListedInteraction } from '../../bridge';
import { InteractionsScreen, optionLines, rankText, wheelColors, wheelGradient } from './InteractionsScreen';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const interaction = (changes: Partial<ListedInteraction>): ListedInteraction => ({
  id: 'i-1',
  name: 'Ronda',
  kind: 'poll',
  options: [],
  open: true,
  result: null,
  created_at: 1,
  votes: [],
  ...changes,
});

const viewers = (count: number): LeaderboardEntry[] =>
  Array.from({ length: count }, (_, i) => ({ id: `twitch:${i + 1}`, name: `Viewer ${i + 1}`, balance: 5000 - i }));

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('the interaction cards', () => {
  it('splits a wheel into equal slices and cycles its four colours', async () => {
    const options = ['a', 'b', 'c', 'd', 'e'];
    expect(wheelGradient(['x', 'y', 'z'])).toBe(
      `conic-gradient(#9b7bff 0% ${(1 / 3) * 100}%, #322a46 ${(1 / 3) * 100}% ${(2 / 3) * 100}%, #c5b3ff ${(2 / 3) * 100}% 100%)`,
    );
    nativeSide({ interactions: [interaction({ kind: 'wheel', name: 'Ruleta del chat', options })] });
    renderScreen(InteractionsScreen);
    const legend = await screen.findAllByRole('listitem');
    const chips = legend.slice(0, 5).map((item) => item.querySelector('.wheel-chip'));
    expect(chips[4]).toHaveStyle({ background: wheelColors[0] });
    expect(chips[1]).toHaveStyle({ background: wheelColors[1] });
    // A wheel takes no manual entries; its finish button spins it.
    expect(screen.queryByLabelText('Participante manual')).toBeNull();
    expect(screen.getByRole('button', { name: 'Girar ruleta' })).toBeEnabled();
  });

  it('shows a poll without votes at zero and counts the votes of the others', async () => {
    nativeSide({
      interactions: [
        interaction({ id: 'p1', name: 'Sin votos', options: ['Juego', 'Charla'] }),
        interaction({ id: 'p2', name: 'Con votos', options: ['Juego', 'Charla'], votes: [{ choice: 1, count: 3 }, { choice: 0, count: 1 }] }),
      ],
    });
    renderScreen(InteractionsScreen);
    const empty = (await screen.findByRole('heading', { name: 'Sin votos' })).closest('section')!;
    expect(within(empty).getAllByText('0 votos')).toHaveLength(2);
    for (const bar of within(empty).getAllByTestId('vote-bar')) expect(bar).toHaveStyle({ width: '0%' });
    const voted = screen.getByRole('heading', { name: 'Con votos' }).closest('section')!;
    expect(within(voted).getByText('2. Charla')).toBeInTheDocument();
    expect(within(voted).getByText('3 votos')).toBeInTheDocument();
    expect(within(voted).getByText('1 voto')).toBeInTheDocument();
    expect(within(voted).getAllByTestId('vote-bar').map((bar) => bar.style.width)).toEqual(['25%', '75%']);
  });

  it('finishes and enters by hand, and shows a finished one with its result', async () => {
    const user = userEvent.setup();
    const side = nativeSide({
      interactions: [
        interaction({ id: 'r1', kind: 'raffle', name: 'Sorteo', votes: [{ choice: 0, count: 2 }] }),
        interaction({ id: 'p1', name: 'Votación', options: ['Juego', 'Charla'] }),
        interaction({ id: 'c1', kind: 'challenge', name: 'Reto', open: false, result: 'Desafío finalizado' }),
      ],
    });
    side.bridge
      .op('interaction.enter', () => ({ ok: true }))
      .op('interaction.finish', () => {
        throw 'No hay votos';
      });
    renderScreen(InteractionsScreen);
    const raffle = (await screen.findByRole('heading', { name: 'Sorteo' })).closest('section')!;
    expect(within(raffle).getByText('2 participantes')).toBeInTheDocument();
    expect(within(raffle).getByText('Chat: !join')).toBeInTheDocument();
    await user.type(within(raffle).getByLabelText('Participante manual'), '  Ana ');
    await user.click(within(raffle).getByRole('button', { name: 'Añadir participación' }));
    await waitFor(() => expect(toast()?.message).toBe('Participación manual guardada'));
    expect(within(raffle).getByLabelText('Participante manual')).toHaveValue('');

    const poll = screen.getByRole('heading', { name: 'Votación' }).closest('section')!;
    await user.selectOptions(within(poll).getByLabelText('Voto manual'), 'Charla');
    await user.type(within(poll).getByLabelText('Participante manual'), 'Bea');
    await user.click(within(poll).getByRole('button', { name: 'Añadir participación' }));
    await waitFor(() => expect(inputsOf(side.bridge, 'interaction.enter')).toHaveLength(2));
    expect(inputsOf(side.bridge, 'interaction.enter')).toEqual([
      { id: 'r1', user: '  Ana ', choice: 0 },
      { id: 'p1', user: 'Bea', choice: 1 },
    ]);
    await user.click(within(poll).getByRole('button', { name: 'Finalizar' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'No hay votos', error: true }));
    expect(inputsOf(side.bridge, 'interaction.finish')).toEqual([{ id: 'p1' }]);

    const done = screen.getByRole('heading', { name: 'Reto' }).closest('section')!;
    expect(within(done).getByText('Finalizada')).toBeInTheDocument();
    expect(within(done).getByText('Desafío finalizado').tagName).toBe('STRONG');
    expect(within(done).queryByRole('button', { name: 'Finalizar' })).toBeNull();
    expect(within(done).queryByLabelText('Participante manual')).toBeNull();
  });

  it('says so when there is none yet', async () => {
    nativeSide();
    renderScreen(InteractionsScreen);
    expect(await screen.findByText('Que tu comunidad tome el mando')).toBeInTheDocument();
    expect(screen.getByText('Sin participantes todavía')).toBeInTheDocument();
  });
});

describe('the create dialog', () => {
  it('sends the option lines trimmed without the blank ones, also for a kind that hides them', async () => {
    const user = userEvent.setup();
    const side = nativeSide();
    side.bridge.op('interaction.create', (input) => ({ ...(input as object), id: 'new', open: true, result: null, created_at: 1 }));
    expect(optionLines('  a \n\n   \nb')).toEqual(['a', 'b']);
    renderScreen(InteractionsScreen);
    await user.click(await screen.findByRole('button', { name: /Ruleta.*Deja que el azar decida/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Crear ruleta' });
    await user.type(within(dialog).getByLabelText('Nombre'), '¿Qué hacemos?');
    await user.type(within(dialog).getByLabelText('Opciones, una por línea'), '  Juego  {Enter}{Enter}   {Enter}Charla');
    await user.selectOptions(within(dialog).getByLabelText('Tipo'), 'Sorteo');
    expect(screen.getByRole('dialog', { name: 'Crear sorteo' })).toBeInTheDocument();
    expect(within(dialog).queryByLabelText('Opciones, una por línea')).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Crear interacción' }));
    await waitFor(() => expect(toast()?.message).toBe('Interacción creada'));
    expect(inputsOf(side.bridge, 'interaction.create')).toEqual([{ name: '¿Qué hacemos?', kind: 'raffle', options: ['Juego', 'Charla'] }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    // The kind stays; name and options start empty.
    await user.click(screen.getByRole('button', { name: /Votación.*Escucha a tu audiencia/ }));
    const again = await screen.findByRole('dialog', { name: 'Crear votación' });
    expect(within(again).getByLabelText('Nombre')).toHaveValue('');
    expect(within(again).getByLabelText('Opciones, una por línea')).toHaveValue('');
  });

  it('keeps the dialog and its text when the core refuses, and fills it from a template', async () => {
    const user = userEvent.setup();
    const side = nativeSide();
    side.bridge.op('interaction.create', () => {
      throw 'Añade al menos dos opciones';
    });
    renderScreen(InteractionsScreen);
    await user.click(await screen.findByRole('button', { name: 'Personalizar La comunidad decide' }));
    const dialog = await screen.findByRole('dialog', { name: 'Crear votación' });
    expect(within(dialog).getByLabelText('Opciones, una por línea')).toHaveValue('Juego\nCharla\nReto');
    await user.clear(within(dialog).getByLabelText('Opciones, una por línea'));
    await user.type(within(dialog).getByLabelText('Opciones, una por línea'), 'Juego');
    await user.click(within(dialog).getByRole('button', { name: 'Crear interacción' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Añade al menos dos opciones', error: true }));
    expect(screen.getByRole('dialog', { name: 'Crear votación' })).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Nombre')).toHaveValue('La comunidad decide');
    expect(within(dialog).getByText(/Se vota con !vote 1, !vote 2, etc\./)).toBeInTheDocument();
  });
});

describe('the leaderboard', () => {
  it('shows the first five with two-digit ranks and its foot', async () => {
    expect(rankText(7)).toBe('07');
    nativeSide({ leaderboard: viewers(3) });
    const { unmount } = renderScreen(InteractionsScreen);
    expect(await screen.findByText('Primeros 3 de 3')).toBeInTheDocument();
    expect(screen.getByTitle('Viewer 1').closest('li')).toHaveTextContent('01Viewer 15000 pt');
    unmount();
    nativeSide({ leaderboard: viewers(12) });
    renderScreen(InteractionsScreen);
    expect(await screen.findByText('Primeros 5 de 12')).toBeInTheDocument();
    expect(screen.queryByTitle('Viewer 6')).toBeNull();
  });

  it('searches trimmed, keeps each overall rank and notes the first 100 only at 100 rows', async () => {
    const user = userEvent.setup();
    nativeSide({ leaderboard: viewers(100) });
    renderScreen(InteractionsScreen);
    await user.click(await screen.findByRole('button', { name: 'Ver clasificación' }));
    const dialog = await screen.findByRole('dialog', { name: 'Puntos de participación' });
    expect(within(dialog).getByText('100 participantes · Se muestran los 100 primeros del estudio')).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Buscar participante'), '  VIEWER 7  ');
    const rows = within(dialog).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      `07Viewer 7${(4994).toLocaleString()} pt`,
      `70Viewer 70${(4931).toLocaleString()} pt`,
      `71Viewer 71${(4930).toLocaleString()} pt`,
      ...Array.from({ length: 8 }, (_, i) => `${72 + i}Viewer ${72 + i}${(4929 - i).toLocaleString()} pt`),
    ]);
    expect(within(dialog).getByText('11 participantes · Se muestran los 100 primeros del estudio')).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('Buscar participante'));
    await user.type(within(dialog).getByLabelText('Buscar participante'), 'nadie');
    expect(within(dialog).getByText('No hay coincidencias')).toBeInTheDocument();
    // Closing empties the search.
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: 'Ver clasificación' }));
    expect(within(await screen.findByRole('dialog')).getByLabelText('Buscar participante')).toHaveValue('');
  });

  it('leaves the note out below 100 rows', async () => {
    const user = userEvent.setup();
    nativeSide({ leaderboard: viewers(99) });
    renderScreen(InteractionsScreen);
    await user.click(await screen.findByRole('button', { name: 'Ver clasificación' }));
    expect(within(await screen.findByRole('dialog')).getByText('99 participantes')).toBeInTheDocument();
  });
});
