import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { canonicalJson, defaultSnapshot, refreshSnapshot, type StreamEvent, type VoiceConfig } from '../../bridge';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { initialVoiceStatus, voiceStatusStore } from '../voice/voiceStatus';
import { formatTime } from '../../components/format';
import { ChatScreen } from './ChatScreen';
import { SpeechPlayer } from '../voice/speechPlayer';
import { loadScreen } from '../../shell/registry';
import { resetSession, type SnapshotChanges } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, renderShellScreen, toast } from '../../../tests/screenHelpers';

// Every drawn row formats its time once: the calls count the rows React renders.
vi.mock('../../components/format', async (original) => {
  const format = await original<typeof import('../../components/format')>();
  return { ...format, formatTime: vi.fn(format.formatTime) };
});

const at = Date.UTC(2026, 11, 30, 21, 14, 3);
const chat = (id: string, user: string, message: string, changes: Partial<StreamEvent> = {}): StreamEvent => ({
  id, kind: 'chat', source: 'twitch', user, message, value: null, at, simulated: false, historical: false, ...changes,
});

/** The native side answers the chat screen's ops; saves store their input as the core does (keys sorted). */
function chatSide(changes: SnapshotChanges = {}) {
  const side = nativeSide({ twitch: { state: 'connected', error: null }, ...changes });
  const { bridge, stored } = side;
  const sorted = (value: unknown) => JSON.parse(canonicalJson(value));
  bridge
    .op('tiktok.connect', () => ({ ok: true }))
    .op('tiktok.disconnect', () => ({ ok: true }))
    .op('twitch.send', () => ({ data: [{ message_id: 'm1', is_sent: true }] }))
    .op('voice.save', (input) => {
      stored.voice = sorted(input);
      return { ok: true };
    })
    .op('bot.save', (input) => {
      stored.bot = sorted(input);
      return { ok: true };
    })
    .op('voice.catalog', () => ({ voices: [{ id: 'v-es', name: 'Jorge', lang: 'es-ES' }, { id: 'v-en', name: 'Ava', lang: 'en-US' }], native: true }));
  return side;
}

/** A speech player that never renders; tests spy on the calls the screen makes. */
const stubPlayer = () =>
  new SpeechPlayer({ config: structuredClone(defaultSnapshot.voice), failed: () => {}, changed: () => {}, render: () => new Promise(() => {}) });

/** The smallest MP3 the player takes: a frame sync and 64 bytes. */
const mp3 = btoa(String.fromCharCode(0xff, 0xfb, ...new Array(62).fill(0)));

/** The audio elements the page starts, and how often one was paused. */
function playedAudio() {
  const played = { audios: [] as HTMLMediaElement[], paused: 0 };
  URL.createObjectURL = vi.fn(() => 'blob:clip');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    played.audios.push(this);
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {
    played.paused += 1;
  });
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
  return played;
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const log = () => screen.getByRole('log', { name: 'Mensajes de chat' });
const logLines = () => within(log()).queryAllByRole('listitem').map((li) => li.textContent);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useBridgeForTests(null);
  resetSession();
  voiceStatusStore.setState({ ...initialVoiceStatus });
});

it('registers as the chat screen', async () => {
  expect((await loadScreen('chat'))?.component).toBe(ChatScreen);
});

describe('the chat log', () => {
  const history = [
    chat('c4', 'Streamer', 'prueba de alerta', { source: 'manual', simulated: true }),
    chat('c3', 'pedro', 'hola ANA, ¿qué tal?', { source: 'tiktok' }),
    { id: 'f1', kind: 'follow', source: 'twitch', user: 'ana', at },
    chat('c2', 'Ana', 'buenas', { source: 'youtube', historical: true }),
    chat('c1', 'luis', 'primero'),
  ];

  it.each([
    ['all', '', ['luis primero', 'Ana buenas', 'pedro hola ANA, ¿qué tal?', 'Streamer prueba de alerta']],
    ['manual', '', ['Streamer prueba de alerta']],
    ['youtube', '', ['Ana buenas']],
    ['all', 'ANA', ['Ana buenas', 'pedro hola ANA, ¿qué tal?']],
    ['all', 'pedro hola', ['pedro hola ANA, ¿qué tal?']],
    // The search is not trimmed: a trailing blank must be there too.
    ['all', 'buenas ', []],
    ['twitch', 'ana', []],
  ])('with the filter %s and the search "%s", shows the chat oldest first', async (platform, search, expected) => {
    const user = userEvent.setup();
    chatSide({ chat_messages: history });
    renderScreen(ChatScreen);
    await waitFor(() => expect(within(log()).getAllByRole('listitem')).toHaveLength(4));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Filtrar plataforma' }), platform);
    if (search) await user.type(screen.getByRole('searchbox', { name: 'Buscar mensaje' }), search);
    const rows = within(log()).queryAllByRole('listitem').filter((li) => li.classList.contains('chat-message'));
    expect(rows.map((li) => `${li.querySelector('strong')?.textContent} ${li.querySelector('.chat-text')?.textContent?.split(' ').slice(1).join(' ')}`)).toEqual(expected);
  });

  it('marks test events and history in the badge and shows the time of each', async () => {
    chatSide({ chat_messages: history });
    renderScreen(ChatScreen);
    await waitFor(() => expect(within(log()).getAllByRole('listitem')).toHaveLength(4));
    expect(within(log()).getAllByText(/^(twitch|youtube|tiktok|manual)/).map((b) => b.textContent)).toEqual([
      'twitch', 'youtube · historial', 'tiktok', 'manual · prueba',
    ]);
    expect(within(log()).getAllByText(formatTime(at))).toHaveLength(4);
  });

  it('reads the chat events of "events" when the snapshot has no chat history', async () => {
    chatSide({ events: [chat('e2', 'marta', 'segundo'), { id: 'f', kind: 'follow', user: 'x', at }, chat('e1', 'rosa', 'uno')] });
    renderScreen(ChatScreen);
    await waitFor(() => expect(logLines()).toHaveLength(2));
    expect(logLines()[0]).toContain('rosa uno');
  });

  it('shows the empty state without chat', async () => {
    chatSide({ chat_messages: [{ id: 'f', kind: 'follow', user: 'x', at }] });
    renderScreen(ChatScreen);
    expect(within(log()).getByText('Aquí empieza la conversación')).toBeInTheDocument();
    expect(within(log()).getByText('Autoriza la lectura del chat en Integraciones para recibir mensajes reales.')).toBeInTheDocument();
  });

  it('shows markup in names and messages as text, creating no element', async () => {
    const hostile = '<img src=x onerror="window.hacked=1"><a href="https://evil.example">clic</a>';
    chatSide({ chat_messages: [chat('h', '<b>jefe</b>', hostile)] });
    renderScreen(ChatScreen);
    await waitFor(() => expect(within(log()).getByText('<b>jefe</b>')).toBeInTheDocument());
    expect(log().querySelector('img, a, b, script')).toBeNull();
    expect(log().textContent).toContain(hostile);
  });

  it('draws only the new row when a message arrives; the others are not rendered again', { timeout: 20_000 }, async () => {
    const { stored, bridge } = chatSide({ chat_messages: Array.from({ length: 200 }, (_, i) => chat(`m${199 - i}`, `u${199 - i}`, `mensaje ${199 - i}`)) });
    const { client } = renderScreen(ChatScreen);
    await waitFor(() => expect(logLines()).toHaveLength(200));
    const format = vi.mocked(formatTime);
    format.mockClear();
    for (let n = 200; n < 205; n++) {
      stored.chat_messages = [chat(`m${n}`, `u${n}`, `mensaje ${n}`), ...stored.chat_messages!.slice(0, 199)];
      const before = bridge.opCalls('snapshot').length;
      act(() => refreshSnapshot(client));
      await waitFor(() => expect(log().lastElementChild?.textContent).toContain(`mensaje ${n}`));
      expect(bridge.opCalls('snapshot').length).toBe(before + 1);
    }
    expect(logLines()).toHaveLength(200);
    expect(logLines()[0]).toContain('mensaje 5');
    expect(format).toHaveBeenCalledTimes(5);
  });
});

describe('connections', () => {
  it('shows both states, connects TikTok with the name as typed and disconnects it', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide({ tiktok: { state: 'disconnected', error: null, username: '' } });
    renderScreen(ChatScreen);
    expect(await screen.findByText('Twitch · connected')).toBeInTheDocument();
    expect(screen.getByText('TikTok · disconnected')).toBeInTheDocument();
    const field = screen.getByLabelText(/Usuario de TikTok en directo/);
    expect(field).toHaveAttribute('maxlength', '25');
    expect(field.getAttribute('placeholder')).toMatch(/^@/);
    expect(button('Conectar TikTok')).toBeDisabled();
    await user.type(field, ' @Luna ');
    await user.click(button('Conectar TikTok'));
    await waitFor(() => expect(toast()?.message).toBe('Conectando con TikTok; comprueba el estado del directo'));
    await user.click(button('Desconectar'));
    await waitFor(() => expect(toast()?.message).toBe('TikTok desconectado'));
    expect(inputsOf(bridge, 'tiktok.connect')).toEqual([{ username: ' @Luna ' }]);
    expect(inputsOf(bridge, 'tiktok.disconnect')).toEqual([{}]);
  });

  it.each([
    ['connected', 'r-77', true],
    ['connecting', 'r-77', false],
    ['connected', null, false],
  ])('TikTok %s with room %s shows the room: %s', async (state, room_id, shown) => {
    chatSide({ tiktok: { state, error: 'Sin directo', username: 'luna', room_id, diagnostic: 'webcast 403' } });
    renderScreen(ChatScreen);
    await screen.findByText(`TikTok · ${state}`);
    expect(screen.queryByText('Sala conectada: r-77') !== null).toBe(shown);
    expect(screen.getByRole('alert')).toHaveTextContent('Sin directo');
    expect(screen.getByText('Diagnóstico del conector').closest('details')).not.toHaveAttribute('open');
    expect(screen.getByText('webcast 403')).toBeInTheDocument();
  });

  it('takes the TikTok name of the snapshot, and the participation line names the chat kind', async () => {
    // Opened before the first snapshot: the field takes the name once it arrives.
    chatSide({ tiktok: { state: 'connected', error: null, username: 'luna_live' } });
    renderScreen(ChatScreen);
    await waitFor(() => expect(screen.getByLabelText(/Usuario de TikTok en directo/)).toHaveValue('luna_live'));
    expect(
      screen.getByText('Comandos de participación: !join para sorteos y !vote 1 para votaciones. Los permisos actuales permiten leer mensaje de chat.'),
    ).toBeInTheDocument();
  });

  it('switches to the integrations page', async () => {
    chatSide();
    renderScreen(ChatScreen);
    await userEvent.setup().click(button('Conectar Twitch / YouTube'));
    expect(sessionStore.getState().page).toBe('integrations');
  });
});

describe('sending to Twitch', () => {
  it.each([
    ['connected', 'hola', true],
    ['connected', '   ', false],
    ['authorizing', 'hola', false],
    ['reconnecting', 'hola', false],
    ['disconnected', 'hola', false],
  ])('with Twitch %s and the text "%s" the button is enabled: %s', async (state, text, enabled) => {
    chatSide({ twitch: { state, error: null } });
    renderScreen(ChatScreen);
    await screen.findByText(`Twitch · ${state}`);
    const field = screen.getByRole('textbox', { name: 'Mensaje para Twitch' });
    expect(field).toHaveAttribute('maxlength', '500');
    await userEvent.setup().type(field, text);
    expect(button('Enviar')).toHaveProperty('disabled', !enabled);
  });

  it('sends the text as typed and clears it; a refusal keeps it', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    renderScreen(ChatScreen);
    const field = await screen.findByRole('textbox', { name: 'Mensaje para Twitch' });
    await waitFor(() => expect(screen.getByText('Twitch · connected')).toBeInTheDocument());
    await user.type(field, ' ¡hola chat! {enter}');
    await waitFor(() => expect(field).toHaveValue(''));
    expect(toast()?.message).toBe('Mensaje enviado');
    bridge.op('twitch.send', () => {
      throw 'Activa el permiso para enviar mensajes';
    });
    await user.type(field, 'otra vez');
    await user.click(button('Enviar'));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Activa el permiso para enviar mensajes', error: true }));
    expect(field).toHaveValue('otra vez');
    expect(inputsOf(bridge, 'twitch.send')).toEqual([{ message: ' ¡hola chat! ' }, { message: 'otra vez' }]);
  });
});

describe('reading YouTube chat', () => {
  it('offers only the broadcasts with a live chat and reads the chosen one once per press', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    bridge
      .op('youtube.broadcasts', () => ({
        items: [{ snippet: { title: 'Sin chat' } }, { snippet: { title: 'Directo del viernes', liveChatId: 'lc-1' } }, 'x'],
      }))
      .op('youtube.messages', () => ({ ok: true }));
    renderScreen(ChatScreen);
    expect(screen.queryByRole('combobox', { name: 'Emisión de YouTube' })).toBeNull();
    expect(button(/Actualizar chat/)).toBeDisabled();
    await user.click(button('Consultar mis emisiones'));
    const select = await screen.findByRole('combobox', { name: 'Emisión de YouTube' });
    expect(within(select).getAllByRole('option').map((o) => [o.textContent, o.getAttribute('value')])).toEqual([
      ['Selecciona un directo', ''],
      ['Directo del viernes', 'lc-1'],
    ]);
    await user.selectOptions(select, 'lc-1');
    await user.click(button(/Actualizar chat/));
    await waitFor(() => expect(toast()?.message).toBe('Chat actualizado'));
    expect(inputsOf(bridge, 'youtube.messages')).toEqual([{ chat_id: 'lc-1' }]);
  });

  it('with no live chat in the reply leaves only the empty choice and the button disabled', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    bridge.op('youtube.broadcasts', () => ({ items: [{ snippet: { title: 'Terminado' } }] }));
    renderScreen(ChatScreen);
    await user.click(button('Consultar mis emisiones'));
    const select = await screen.findByRole('combobox', { name: 'Emisión de YouTube' });
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Selecciona un directo']);
    expect(button(/Actualizar chat/)).toBeDisabled();
  });
});

/** Opens the reader dialog on one of its tabs. */
async function openReader(user: ReturnType<typeof userEvent.setup>, tab?: string) {
  await user.click(button('Configurar lector'));
  const dialog = await screen.findByRole('dialog', { name: 'Configurar lector de voz' });
  if (tab) await user.click(within(dialog).getByRole('tab', { name: tab }));
  return dialog;
}

describe('the voice reader', () => {
  it('sends the comma lists without empty entries, keeps them in the draft and stays unsaved', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user, 'Filtros');
    const words = within(dialog).getByLabelText(/Palabras bloqueadas/);
    await user.type(words, 'a, ,b,');
    expect(words).toHaveValue('a, ,b,');
    await user.type(within(dialog).getByLabelText(/Usuarios silenciados/), 'Nightbot, Streamlabs');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar voz' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toast()?.message).toBe('Preferencias de voz guardadas');
    expect(inputsOf(bridge, 'voice.save')).toMatchObject([{ blocked_words: ['a', 'b'], blocked_users: ['Nightbot', 'Streamlabs'] }]);
    await waitFor(() => expect(bridge.opCalls('snapshot').length).toBeGreaterThan(1));
    expect(screen.getByText('Cambios sin guardar')).toBeInTheDocument();
    const reopened = await openReader(user, 'Filtros');
    expect(within(reopened).getByLabelText(/Palabras bloqueadas/)).toHaveValue('a,,b,');
  });

  it('a saved draft equals the stored settings, whatever their key order: the badge goes', async () => {
    const user = userEvent.setup();
    chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user);
    await user.click(within(dialog).getByRole('switch', { name: 'Leer mensajes nuevos en voz alta' }));
    expect(screen.getByText('Cambios sin guardar')).toBeInTheDocument();
    expect(screen.getByText('Lectura activada en ajustes')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Guardar voz' }));
    await waitFor(() => expect(screen.queryByText('Cambios sin guardar')).toBeNull());
  });

  it('sends an emptied number as 0 and keeps the dialog open when the core refuses it', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    bridge.op('voice.save', () => {
      throw 'Filtros o eventos de voz inválidos';
    });
    renderScreen(ChatScreen);
    const dialog = await openReader(user, 'Filtros');
    await user.clear(within(dialog).getByLabelText('Máximo de caracteres'));
    await user.click(within(dialog).getByRole('button', { name: 'Guardar voz' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Filtros o eventos de voz inválidos', error: true }));
    expect(inputsOf(bridge, 'voice.save')).toMatchObject([{ max_chars: 0 }]);
    expect(screen.getByRole('dialog', { name: 'Configurar lector de voz' })).toBeInTheDocument();
  });

  it('adds spoken commands up to 20, numbering !voz after the first, and removes a row', async () => {
    const user = userEvent.setup();
    chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user, 'Comandos');
    const add = within(dialog).getByRole('button', { name: 'Añadir comando hablado' });
    for (let i = 0; i < 4; i++) await user.click(add);
    expect(within(dialog).getAllByRole('textbox', { name: /^Comando hablado/ }).map((f) => (f as HTMLInputElement).value)).toEqual(['!hola', '!voz2', '!voz3', '!voz4']);
    await user.click(within(dialog).getByRole('button', { name: 'Eliminar comando hablado 2' }));
    expect(within(dialog).getByRole('textbox', { name: 'Comando hablado 2' })).toHaveValue('!voz3');
    for (let i = 0; i < 17; i++) await user.click(add);
    expect(within(dialog).getAllByRole('textbox', { name: /^Comando hablado/ })).toHaveLength(20);
    expect(add).toBeDisabled();
    expect(screen.getByText(/20 comandos hablados/)).toBeInTheDocument();
  });

  it('moves between tabs with the arrow keys, Home and End, the chosen tab taking the focus', async () => {
    const user = userEvent.setup();
    chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user);
    const tabs = within(dialog).getByRole('tablist', { name: 'Ajustes del lector' });
    const selected = () => within(tabs).getByRole('tab', { selected: true });
    expect(within(tabs).getAllByRole('tab').map((t) => t.textContent)).toEqual(['Voz', 'Filtros', 'Eventos', 'Comandos', 'Plantillas', 'Cola']);
    selected().focus();
    for (const [key, name] of [
      ['{ArrowLeft}', 'Cola'], ['{ArrowRight}', 'Voz'], ['{ArrowRight}', 'Filtros'], ['{End}', 'Cola'], ['{Home}', 'Voz'], ['a', 'Voz'],
    ]) {
      await user.keyboard(key);
      expect(selected()).toHaveTextContent(name);
      expect(selected()).toHaveFocus();
    }
    expect(within(tabs).getAllByRole('tab').map((t) => t.tabIndex)).toEqual([0, -1, -1, -1, -1, -1]);
  });

  it('a preset sets its keys with the reading off and goes back to the voice tab', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide({ voice: { ...structuredClone(defaultSnapshot.voice), enabled: true } });
    renderScreen(ChatScreen);
    await screen.findByText('Lectura activada en ajustes');
    const dialog = await openReader(user, 'Plantillas');
    await user.click(within(dialog).getByRole('button', { name: 'Personalizar Lectura tranquila' }));
    expect(within(dialog).getByRole('tab', { selected: true })).toHaveTextContent('Voz');
    expect(within(dialog).getByRole('switch', { name: 'Leer mensajes nuevos en voz alta' })).not.toBeChecked();
    await user.click(within(dialog).getByRole('button', { name: 'Guardar voz' }));
    await waitFor(() => expect(inputsOf(bridge, 'voice.save')).toHaveLength(1));
    expect(inputsOf(bridge, 'voice.save')[0]).toMatchObject({ enabled: false, rate: 0.95, volume: 0.75, max_chars: 160, cooldown_secs: 4, strip_emojis: true });
  });

  it('lists the installed voices and the languages they have; a voice brings its language', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide({ voice: { ...structuredClone(defaultSnapshot.voice), lang: 'ca-ES' } });
    renderScreen(ChatScreen);
    const dialog = await openReader(user);
    const voice = within(dialog).getByRole('combobox', { name: 'Voz de espeak-ng instalada' });
    await waitFor(() => expect(within(voice).getAllByRole('option').map((o) => o.textContent)).toEqual(['Automática según idioma', 'Jorge · es-ES', 'Ava · en-US']));
    const lang = within(dialog).getByRole('combobox', { name: 'Idioma de voz' });
    expect(within(lang).getAllByRole('option').map((o) => [o.textContent, (o as HTMLOptionElement).disabled])).toEqual([
      ['ca-ES · no instalado', true], ['es-ES', false], ['en-US', false],
    ]);
    await user.selectOptions(voice, 'v-en');
    expect(lang).toHaveValue('en-US');
    // Reopening within 60 s reuses the catalogue.
    await user.click(within(dialog).getByRole('button', { name: 'Volver al chat' }));
    await openReader(user);
    expect(bridge.opCalls('voice.catalog')).toHaveLength(1);
  });

  it('switches to the online engine without saving, with its nine languages', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user);
    await user.click(within(dialog).getByRole('button', { name: 'Usar voces de Bot Voice online' }));
    expect(toast()?.message).toBe('Bot Voice online seleccionado. El texto se enviará a Google. Prueba la voz y guarda los ajustes.');
    expect(within(dialog).getByRole('combobox', { name: 'Motor de voz' })).toHaveValue('bot_voice');
    expect(within(dialog).queryByRole('combobox', { name: 'Voz de espeak-ng instalada' })).toBeNull();
    expect(within(within(dialog).getByRole('combobox', { name: 'Idioma de voz' })).getAllByRole('option')).toHaveLength(9);
    expect(screen.getByText('Bot Voice online · es-ES')).toBeInTheDocument();
    expect(inputsOf(bridge, 'voice.save')).toEqual([]);
  });

  it('previews the unsaved draft through the player, and says why when it cannot', async () => {
    const user = userEvent.setup();
    chatSide();
    renderScreen(ChatScreen);
    await user.click(button('Probar voz'));
    expect(toast()).toMatchObject({ message: 'El lector todavía no está listo', error: true });
    const player = stubPlayer();
    const preview = vi.spyOn(player, 'preview').mockImplementation(() => {});
    act(() => voiceStatusStore.setState({ player }));
    const dialog = await openReader(user, 'Filtros');
    await user.type(within(dialog).getByLabelText('Prefijo del nombre'), '!');
    await user.click(within(dialog).getByRole('button', { name: /Probar voz/ }));
    expect(preview).toHaveBeenCalledTimes(1);
    expect(preview.mock.calls[0][0]).toMatchObject({ prefix: 'dice:!' });
    useBridgeForTests(null);
    await user.click(within(dialog).getByRole('button', { name: /Probar voz/ }));
    expect(toast()).toMatchObject({ message: 'Prueba la voz desde la app de escritorio', error: true });
    expect(preview).toHaveBeenCalledTimes(1);
  });

  it('after a local render error saves the online engine and plays the test once the snapshot has it', async () => {
    const user = userEvent.setup();
    const { bridge, stored } = chatSide({ voice: { ...structuredClone(defaultSnapshot.voice), enabled: true, cooldown_secs: 0 } });
    const missing = 'La voz o el idioma elegido no están instalados. Selecciona una voz disponible o el motor Bot Voice online.';
    bridge.op('voice.render', async (input) => {
      if ((input as { engine: string }).engine === 'windows') throw missing;
      // The online voice answers after a while, as it does over the network.
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { mime: 'audio/mpeg', audio: mp3, voice: 'Bot Voice · Google Translate · es-ES', lang: 'es-ES' };
    });
    const played = playedAudio();
    // The shell's speech player with the chat screen, both fed by the live snapshot.
    const { client } = renderShellScreen(ChatScreen);
    await screen.findByText('Lectura activada en ajustes');
    await waitFor(() => expect(bridge.listenerCount('vornalith:event')).toBeGreaterThan(0));
    act(() => bridge.emit('vornalith:event', { type: 'event', event: chat('r1', 'ana', 'hola', { at: Date.now() }) }));
    await waitFor(() => expect(voiceStatusStore.getState().error).toBe(`No se pudo generar la voz: ${missing}`));

    const dialog = await openReader(user);
    expect(within(dialog).getByRole('alert')).toHaveTextContent(missing);
    await user.click(within(dialog).getByRole('button', { name: 'Usar Bot Voice online y probar' }));
    await waitFor(() => expect(toast()?.message).toBe('Bot Voice online guardado'));
    expect(inputsOf(bridge, 'voice.save')).toMatchObject([{ engine: 'bot_voice', voice_id: '', lang: 'es-ES' }]);
    expect(within(dialog).getByRole('combobox', { name: 'Motor de voz' })).toHaveValue('bot_voice');
    // The snapshot with the saved settings arrives (the draft is no longer unsaved) and the test
    // clip plays; a later snapshot with the same settings does not cut it.
    await waitFor(() => expect(played.audios).toHaveLength(1));
    expect(stored.voice.engine).toBe('bot_voice');
    expect(screen.queryByText('Cambios sin guardar')).toBeNull();
    expect(inputsOf(bridge, 'voice.render').at(-1)).toEqual({ text: 'vornalith está listo para leer el chat de tu comunidad.', lang: 'es-ES', engine: 'bot_voice', voice_id: '' });
    await act(async () => refreshSnapshot(client));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(played.paused).toBe(0);
    expect(voiceStatusStore.getState()).toMatchObject({ active: 'vornalith está listo para leer el chat de tu comunidad.', error: null });
    act(() => played.audios[0].dispatchEvent(new Event('ended')));
    expect(voiceStatusStore.getState().active).toBeNull();
    expect(within(dialog).getByText('Motor: Bot Voice · Google Translate · es-ES · es-ES · Bot Voice online')).toBeInTheDocument();
  });

  it('a failed refresh of the installed voices empties the list and shows why', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    renderScreen(ChatScreen);
    const dialog = await openReader(user);
    const voice = within(dialog).getByRole('combobox', { name: 'Voz de espeak-ng instalada' });
    await waitFor(() => expect(within(voice).getAllByRole('option')).toHaveLength(3));
    bridge.op('voice.catalog', () => {
      throw 'No se pudo iniciar el motor de voz';
    });
    await user.click(within(dialog).getByRole('button', { name: 'Actualizar voces instaladas' }));
    await within(dialog).findByText('No se pudo iniciar el motor de voz');
    expect(within(voice).getAllByRole('option').map((o) => o.textContent)).toEqual(['Automática según idioma']);
    const lang = within(dialog).getByRole('combobox', { name: 'Idioma de voz' });
    expect(within(lang).getAllByRole('option').map((o) => [o.textContent, (o as HTMLOptionElement).disabled])).toEqual([['es-ES', false]]);
    // A good answer again brings the list back.
    bridge.op('voice.catalog', () => ({ voices: [{ id: 'roa/es', name: 'Spanish (Spain)', lang: 'es' }], native: true }));
    await user.click(within(dialog).getByRole('button', { name: 'Actualizar voces instaladas' }));
    await waitFor(() => expect(within(voice).getAllByRole('option')).toHaveLength(2));
    expect(within(dialog).queryByText('No se pudo iniciar el motor de voz')).toBeNull();
  });

  it('shows the queue and drives the player from it', async () => {
    const user = userEvent.setup();
    chatSide();
    const player = stubPlayer();
    const skip = vi.spyOn(player, 'skip').mockImplementation(() => {});
    const pause = vi.spyOn(player, 'togglePause').mockImplementation(() => {});
    voiceStatusStore.setState({ player, active: 'ana dice hola', pending: ['luis dice uno', 'rosa dice dos'], segment: 2, segments: 3, dropped: 4 });
    renderScreen(ChatScreen);
    expect(screen.getByText('Leyendo: ana dice hola · 2/10 pendientes')).toBeInTheDocument();
    await user.click(button('Ver cola'));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByRole('tab', { selected: true })).toHaveTextContent('Cola');
    expect(within(dialog).getByRole('status')).toHaveTextContent('Leyendo · 2/10 pendientes');
    expect(within(dialog).getByText('Ahora: ana dice hola')).toBeInTheDocument();
    expect(within(dialog).getByText('Fragmento 2 de 3')).toBeInTheDocument();
    expect(within(dialog).getByText('Mensajes omitidos para mantener el chat al día: 4')).toBeInTheDocument();
    expect(within(dialog).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['luis dice uno', 'rosa dice dos']);
    await user.click(within(dialog).getByRole('button', { name: /Saltar lectura actual/ }));
    await user.click(within(dialog).getByRole('button', { name: /Pausar voz/ }));
    expect([skip.mock.calls.length, pause.mock.calls.length]).toEqual([1, 1]);
    act(() => voiceStatusStore.setState({ active: null, pending: [], paused: true }));
    expect(within(dialog).getByRole('status')).toHaveTextContent('En pausa · 0/10 pendientes');
    expect(within(dialog).getByRole('button', { name: /Reanudar voz/ })).toBeEnabled();
    expect(within(dialog).getByRole('button', { name: /Saltar lectura actual/ })).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: /Vaciar cola de voz/ })).toBeDisabled();
  });

  describe('importing Bot_Voice', () => {
    const file = (text: string, size?: number) => {
      const chosen = new File([text], 'config.json', { type: 'application/json' });
      if (size !== undefined) Object.defineProperty(chosen, 'size', { value: size });
      return chosen;
    };
    const valid = JSON.stringify({
      voice: { lang: 'en-US', volume: 50 },
      filters: { cooldownMs: 1500 },
      events: {},
      commands: { list: [{ trigger: '!Saludo', response: 'Hola {user}' }] },
    });

    it('loads the file into the draft only, replacing the spoken commands', async () => {
      const user = userEvent.setup();
      const { bridge } = chatSide({ voice: { ...structuredClone(defaultSnapshot.voice), enabled: true, commands: [{ trigger: '!vieja', response: 'x', cooldown_secs: 30 }] } });
      renderScreen(ChatScreen);
      await screen.findByText('Lectura activada en ajustes');
      const dialog = await openReader(user, 'Plantillas');
      const input = within(dialog).getByLabelText(/Importar configuración de Bot_Voice/);
      expect(input).toHaveAttribute('accept', 'application/json,.json');
      await user.upload(input, file(valid));
      await waitFor(() => expect(toast()?.message).toBe('Configuración importada al borrador. Revisa y guarda la voz.'));
      expect(input).toHaveValue('');
      expect(screen.getByText('Lectura desactivada')).toBeInTheDocument();
      expect(screen.getByText('Bot Voice online · en-US')).toBeInTheDocument();
      expect(screen.getByText('Volumen 50% · Velocidad 1× · 1 comando hablado')).toBeInTheDocument();
      expect(bridge.opCalls('voice.save')).toEqual([]);
      await user.click(within(dialog).getByRole('button', { name: 'Guardar voz' }));
      await waitFor(() => expect(inputsOf(bridge, 'voice.save')).toHaveLength(1));
      expect(inputsOf(bridge, 'voice.save')[0]).toMatchObject({ cooldown_secs: 2, strip_emojis: true, commands: [{ trigger: '!saludo', response: 'Hola {user}', cooldown_secs: 15 }] });
    });

    it.each([
      ['over 128 KiB', () => file('{}', 128 * 1024 + 1), 'El archivo supera 128 KB'],
      ['without a command list', () => file(JSON.stringify({ voice: {}, filters: {}, events: {}, commands: {} })), 'Error: Máximo 20 comandos hablados'],
      ['that is not JSON', () => file('no es json'), /^SyntaxError: /],
    ])('refuses a file %s and leaves the draft as it was', async (_, chosen, message) => {
      const user = userEvent.setup();
      chatSide();
      renderScreen(ChatScreen);
      const dialog = await openReader(user, 'Plantillas');
      await user.upload(within(dialog).getByLabelText(/Importar configuración de Bot_Voice/), chosen());
      await waitFor(() => expect(toast()?.error).toBe(true));
      expect(toast()?.message).toMatch(message);
      expect(screen.getByText('espeak-ng · es-ES')).toBeInTheDocument();
      expect(screen.queryByText('Cambios sin guardar')).toBeNull();
    });
  });
});

/** Opens the bot dialog. */
async function openBot(user: ReturnType<typeof userEvent.setup>) {
  await user.click(button('Configurar bot'));
  return screen.findByRole('dialog', { name: 'Configurar bot de Twitch' });
}

describe('the bot', () => {
  it('adds !hola, then !comando and the row number; labels each cooldown by its trigger or "comando"', async () => {
    const user = userEvent.setup();
    chatSide();
    renderScreen(ChatScreen);
    expect(screen.getByText('Configura respuestas para tu comunidad.')).toBeInTheDocument();
    const dialog = await openBot(user);
    const add = within(dialog).getByRole('button', { name: 'Añadir comando' });
    const revealed: Element[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      revealed.push(this);
    });
    for (let i = 0; i < 3; i++) await user.click(add);
    expect(within(dialog).getAllByRole('textbox', { name: /^Comando \d/ }).map((f) => (f as HTMLInputElement).value)).toEqual(['!hola', '!comando2', '!comando3']);
    // Each new row comes into view with its trigger focused.
    expect(within(dialog).getByRole('textbox', { name: 'Comando 3' })).toHaveFocus();
    expect(revealed).toHaveLength(3);
    expect(revealed.at(-1)).toContainElement(within(dialog).getByLabelText('Cooldown de !comando3 (segundos) 3'));
    delete (Element.prototype as Partial<Element>).scrollIntoView;
    expect(within(dialog).getByRole('textbox', { name: 'Respuesta 1' })).toHaveValue('Hola, {user} 👋');
    expect(within(dialog).getByRole('textbox', { name: 'Respuesta 1' })).toHaveAttribute('maxlength', '400');
    await user.clear(within(dialog).getByRole('textbox', { name: 'Comando 2' }));
    expect(within(dialog).getByLabelText('Cooldown de comando (segundos) 2')).toHaveValue(15);
    expect(within(dialog).getByLabelText('Cooldown de !hola (segundos) 1')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Eliminar comando 1' }));
    expect(within(dialog).getByLabelText('Cooldown de !comando3 (segundos) 2')).toBeInTheDocument();
    expect(screen.getByText('2/20 comandos')).toBeInTheDocument();
    // The emptied trigger stays in the summary as an empty text.
    expect(screen.getByText('· !comando3')).toBeInTheDocument();
  });

  it('a command set replaces the whole draft with the bot off', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide({ bot: { enabled: false, commands: [{ trigger: '!mio', response: 'x', cooldown_secs: 9 }] } });
    renderScreen(ChatScreen);
    await screen.findByText('!mio');
    const dialog = await openBot(user);
    await user.click(within(dialog).getByRole('switch', { name: 'Responder automáticamente a comandos' }));
    expect(screen.getByText('Bot activado en ajustes')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Personalizar Comunidad acogedora' }));
    expect(screen.getByText('!hola · !redes · !reglas')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Guardar bot' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toast()?.message).toBe('Comandos guardados');
    expect(inputsOf(bridge, 'bot.save')).toEqual([
      {
        enabled: false,
        commands: [
          { trigger: '!hola', response: '¡Hola, {user}! Bienvenido a la comunidad.', cooldown_secs: 15 },
          { trigger: '!redes', response: 'Consulta mis redes en la descripción del canal.', cooldown_secs: 30 },
          { trigger: '!reglas', response: 'Respeta a la comunidad y disfruta del directo.', cooldown_secs: 30 },
        ],
      },
    ]);
    await waitFor(() => expect(screen.queryByText('Cambios sin guardar')).toBeNull());
  });

  it('sends rows as they stand; a refusal keeps the dialog and the draft', async () => {
    const user = userEvent.setup();
    const { bridge } = chatSide();
    bridge.op('bot.save', () => {
      throw 'Respuesta o cooldown no válido';
    });
    renderScreen(ChatScreen);
    const dialog = await openBot(user);
    await user.click(within(dialog).getByRole('button', { name: 'Añadir comando' }));
    const cooldown = within(dialog).getByLabelText('Cooldown de !hola (segundos) 1');
    await user.clear(cooldown);
    await user.type(cooldown, '4');
    await user.type(within(dialog).getByRole('textbox', { name: 'Comando 1' }), ' ');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar bot' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'Respuesta o cooldown no válido', error: true }));
    expect(inputsOf(bridge, 'bot.save')).toEqual([{ enabled: false, commands: [{ trigger: '!hola ', response: 'Hola, {user} 👋', cooldown_secs: 4 }] }]);
    expect(within(screen.getByRole('dialog')).getByRole('textbox', { name: 'Comando 1' })).toHaveValue('!hola ');
    expect(screen.getByText('Cambios sin guardar')).toBeInTheDocument();
  });

  it('stops adding at 20 commands', async () => {
    const user = userEvent.setup();
    chatSide({ bot: { enabled: true, commands: Array.from({ length: 19 }, (_, i) => ({ trigger: `!c${i}`, response: 'r', cooldown_secs: 5 })) } });
    renderScreen(ChatScreen);
    await screen.findByText('19/20 comandos');
    const dialog = await openBot(user);
    const add = within(dialog).getByRole('button', { name: 'Añadir comando' });
    await user.click(add);
    expect(add).toBeDisabled();
    expect(within(dialog).getByRole('textbox', { name: 'Comando 20' })).toHaveValue('!comando20');
  });

  it('keeps the drafts while the screen stays open, though snapshots change', async () => {
    const user = userEvent.setup();
    const { stored } = chatSide();
    const { client } = renderScreen(ChatScreen);
    const dialog = await openBot(user);
    await user.click(within(dialog).getByRole('button', { name: 'Añadir comando' }));
    stored.bot = { enabled: true, commands: [] };
    const voice: VoiceConfig = { ...stored.voice, volume: 0.3 };
    stored.voice = voice;
    act(() => refreshSnapshot(client));
    await waitFor(() => expect(screen.getAllByText('Cambios sin guardar')).toHaveLength(2));
    expect(screen.getByText('1/20 comandos')).toBeInTheDocument();
    expect(screen.getByText(/^Volumen 80%/)).toBeInTheDocument();
  });
});
