import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { OverlaysScreen } from './OverlaysScreen';
import { contentBox, newLayer, newOverlay, overlayEditorStore } from './overlayModel';
import type { Overlay, OverlayDocument, OverlayElement as Layer } from '../../bridge';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const stored1: OverlayDocument = {
  id: '11111111-1111-4111-8111-111111111111',
  name: 'Directo principal',
  width: 1920,
  height: 1080,
  elements: [
    { ...newLayer('chat'), id: 'c1' },
    { ...newLayer('text'), id: 't1', text: 'Un texto bastante largo para la lista' },
  ],
};

/** The overlays page against a native side that stores overlays. */
function overlaysSide(overlays: OverlayDocument[] = [structuredClone(stored1)]) {
  const side = nativeSide({ overlays: overlays as unknown as Overlay[] });
  side.bridge
    .op('document.save', (input) => {
      const { document } = input as { document: OverlayDocument };
      const list = side.stored.overlays as unknown as OverlayDocument[];
      side.stored.overlays = [document, ...list.filter((o) => o.id !== document.id)] as unknown as Overlay[];
      return { ok: true };
    })
    .op('document.delete', () => ({ ok: true }))
    .op('overlay.url', (input) => `http://127.0.0.1:19765/o/${(input as { id: string }).id}/k3y`)
    .op('overlay.rotate', () => ({ ok: true }))
    .op('overlay.open', () => ({ ok: true }))
    .op('event.simulate', () => ({ ok: true }))
    .op('asset.import', () => 'a0000000-0000-4000-8000-000000000001');
  return side;
}

const draft = () => overlayEditorStore.getState().draft;
const dirtyBadge = () => screen.queryByText('Sin guardar');

beforeEach(() => {
  overlayEditorStore.setState({ draft: null, selected: null, saved: '' });
});

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

describe('drafts and the discard question', () => {
  it('counts a template as unsaved and asks before another one replaces it', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(screen.getByRole('button', { name: 'Personalizar Comunidad violeta' }));
    expect(draft()?.name).toBe('Comunidad violeta');
    expect(dirtyBadge()).not.toBeNull();
    const first = draft()!.id;
    await user.click(screen.getByRole('button', { name: 'Personalizar Chat esmeralda' }));
    expect(screen.getByText('Hay cambios sin guardar. ¿Quieres descartarlos?')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Seguir editando' }));
    expect(draft()!.id).toBe(first);
    expect(screen.queryByText('Hay cambios sin guardar. ¿Quieres descartarlos?')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Personalizar Chat esmeralda' }));
    await user.click(screen.getByRole('button', { name: 'Descartar cambios' }));
    expect(draft()!.name).toBe('Chat esmeralda');
  });

  it('opens a stored overlay as a clean copy and asks only once it was changed', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    expect(screen.getByText('Guardado')).toBeInTheDocument();
    expect(draft()).toEqual(stored1);
    await user.selectOptions(screen.getByLabelText('Punto de partida'), 'starting');
    await user.click(screen.getByRole('button', { name: /Nuevo overlay/ }));
    expect(draft()!.name).toBe('Comenzamos pronto');
    await user.click(screen.getByRole('button', { name: /Directo principal/ }));
    expect(screen.getByText('Hay cambios sin guardar. ¿Quieres descartarlos?')).toBeInTheDocument();
  });

  it('lists the layers from the top-most down with the first 18 characters of their text', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    const list = document.querySelector('.layer-list')!;
    expect(Array.from(list.querySelectorAll('button'), (b) => b.textContent)).toEqual(['Texto dinámico · Un texto bastante ', 'Chat en pantalla']);
    expect(screen.getByText('1920 × 1080 · 2 capas')).toBeInTheDocument();
  });

  it('counts one layer in the singular, in the library and under the canvas', async () => {
    const user = userEvent.setup();
    const single: OverlayDocument = { ...structuredClone(stored1), id: '22222222-2222-4222-8222-222222222222', name: 'Solo texto', elements: [{ ...newLayer('text'), id: 't2' }] };
    const empty: OverlayDocument = { ...single, id: '33333333-3333-4333-8333-333333333333', name: 'Vacío', width: 1280, height: 720, elements: [] };
    overlaysSide([single, empty]);
    renderScreen(OverlaysScreen);
    expect(await screen.findByText('1920 × 1080 · 1 capa')).toBeInTheDocument();
    expect(screen.getByText('1280 × 720 · 0 capas')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Solo texto/ }));
    expect(screen.getByText('1 capa · Vista escalada')).toBeInTheDocument();
    await user.click(within(screen.getByRole('toolbar', { name: 'Añadir capa' })).getByRole('button', { name: /Contador/ }));
    expect(screen.getByText('2 capas · Vista escalada')).toBeInTheDocument();
  });

  it('shows the empty editor and creates the selected start kind from it', async () => {
    const user = userEvent.setup();
    overlaysSide([]);
    renderScreen(OverlaysScreen);
    expect(screen.getByText('Tu identidad, capa a capa')).toBeInTheDocument();
    expect(screen.getByText('Crea tu primer lienzo y añade elementos.')).toBeInTheDocument();
    expect(screen.getByText('0 fuentes de navegador conectadas · Incluye OBS y las vistas previas. Si pruebas una alerta, abre antes su overlay en OBS o con Ver overlay real.')).toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText('Punto de partida'), 'alerts');
    await user.click(screen.getByRole('button', { name: /Crear overlay/ }));
    expect(draft()!.name).toBe('Alertas en directo');
  });
});

describe('saving, URL and deletion', () => {
  it('saves the draft as it is and then shows it as saved', async () => {
    const user = userEvent.setup();
    const { bridge } = overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(screen.getByRole('button', { name: 'Personalizar Comunidad violeta' }));
    const sent = structuredClone(draft());
    await user.click(screen.getByRole('button', { name: /^Guardar$/ }));
    await waitFor(() => expect(screen.getByText('Guardado')).toBeInTheDocument());
    expect(inputsOf(bridge, 'document.save')).toEqual([{ bucket: 'overlays', document: sent }]);
    expect(toast()).toMatchObject({ message: 'Overlay guardado; OBS recibe los cambios', error: false });
  });

  it('keeps a refused draft unsaved and shows the refusal', async () => {
    const user = userEvent.setup();
    const { bridge } = overlaysSide();
    bridge.op('document.save', () => {
      throw 'Capa fuera del lienzo';
    });
    renderScreen(OverlaysScreen);
    await user.click(screen.getByRole('button', { name: 'Personalizar Comunidad violeta' }));
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    await waitFor(() => expect(toast()).toEqual(expect.objectContaining({ message: 'Capa fuera del lienzo', error: true })));
    expect(dirtyBadge()).not.toBeNull();
    expect(bridge.opCalls('overlay.url')).toEqual([]);
    expect(screen.queryByLabelText('URL local para OBS')).toBeNull();
  });

  it('saves before fetching the URL, frames it by the fit flag and revokes it', async () => {
    const user = userEvent.setup();
    const { bridge } = overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    const field = await screen.findByLabelText('URL local para OBS');
    expect(bridge.opCalls().map((c) => c.op).filter((op) => op !== 'snapshot')).toEqual(['document.save', 'overlay.url']);
    expect(field).toHaveValue(`http://127.0.0.1:19765/o/${stored1.id}/k3y?view=content#tiktok.studio`);
    // Chat 600 x 700 and text 480 x 120 both at 80, 80: the content box is 600 x 700, doubled.
    expect(screen.getByText(/^En OBS usa ancho 1200 y alto 1400\./)).toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText('Encuadre para OBS'), 'canvas');
    expect(field).toHaveValue(`http://127.0.0.1:19765/o/${stored1.id}/k3y#tiktok.studio`);
    await user.selectOptions(screen.getByLabelText('Resolución de la fuente'), '1');
    expect(screen.getByText(/^En OBS usa ancho 1920 y alto 1080\./)).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Ver overlay real/ }));
    await user.click(screen.getByRole('button', { name: /Probar mensaje/ }));
    await waitFor(() => expect(toast()?.message).toBe('Mensaje de prueba enviado a los overlays abiertos'));
    expect(inputsOf(bridge, 'overlay.open')).toEqual([{ id: stored1.id, fit_content: false }]);
    expect(inputsOf(bridge, 'event.simulate')).toEqual([{ kind: 'chat' }]);
    await user.click(screen.getByRole('button', { name: /Revocar URL/ }));
    await waitFor(() => expect(screen.queryByLabelText('URL local para OBS')).toBeNull());
    expect(inputsOf(bridge, 'overlay.rotate')).toEqual([{ id: stored1.id }]);
    expect(toast()?.message).toBe('Acceso anterior revocado');
  });

  it('tells, for every framing choice, the URL and the source size at which OBS shows the layers as placed', async () => {
    // The renderer's browser suite opens this overlay with each URL at each size and checks where every
    // layer lands; here the page has to tell exactly those URLs and sizes, and the guide has to point at them.
    const framing = JSON.parse(readFileSync(join(import.meta.dirname, '../../../../tests/e2e/overlay-renderer/framing-cases.json'), 'utf8')) as {
      overlay: OverlayDocument;
      choices: Array<{ framing: string; resolution: string; default: boolean; url_suffix: string; origin: { x: number; y: number }; obs: { width: number; height: number } }>;
    };
    const user = userEvent.setup();
    overlaysSide([structuredClone(framing.overlay)]);
    renderScreen(OverlaysScreen);
    expect(
      screen.getByText('En OBS: Fuentes → + → Navegador. Pega la URL y usa el ancho y alto que vornalith indica junto a ella. Mantén vornalith abierto.'),
    ).toBeInTheDocument();
    await user.click(await screen.findByRole('button', { name: /Directo con chat/ }));
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    const field = await screen.findByLabelText('URL local para OBS');
    const raw = `http://127.0.0.1:19765/o/${framing.overlay.id}/k3y`;
    const tells = (choice: (typeof framing.choices)[number]) => {
      expect(field).toHaveValue(raw + choice.url_suffix);
      expect(screen.getByText(new RegExp(`^En OBS usa ancho ${choice.obs.width} y alto ${choice.obs.height}\\.`))).toBeInTheDocument();
      const box = contentBox(framing.overlay, choice.framing === 'Ajustado al contenido');
      expect({ x: box.x, y: box.y }).toEqual(choice.origin);
    };
    const defaults = framing.choices.filter((c) => c.default);
    expect(defaults).toHaveLength(1);
    tells(defaults[0]);
    const offered = (label: string) => Array.from((screen.getByLabelText(label) as HTMLSelectElement).options, (o) => o.text).sort();
    expect(offered('Encuadre para OBS')).toEqual([...new Set(framing.choices.map((c) => c.framing))].sort());
    expect(offered('Resolución de la fuente')).toEqual([...new Set(framing.choices.map((c) => c.resolution))].sort());
    for (const choice of framing.choices) {
      await user.selectOptions(screen.getByLabelText('Encuadre para OBS'), choice.framing);
      await user.selectOptions(screen.getByLabelText('Resolución de la fuente'), choice.resolution);
      tells(choice);
    }
  });

  it('clears the URL after a revocation that failed', async () => {
    const user = userEvent.setup();
    const { bridge } = overlaysSide();
    bridge.op('overlay.rotate', () => {
      throw 'Documento no encontrado';
    });
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    await user.click(await screen.findByRole('button', { name: /Revocar URL/ }));
    await waitFor(() => expect(screen.queryByLabelText('URL local para OBS')).toBeNull());
    expect(toast()).toEqual(expect.objectContaining({ message: 'Documento no encontrado', error: true }));
  });

  it.each([
    ['is granted', true, { message: 'URL copiada', error: false }],
    ['is refused', false, { message: 'Selecciona y copia la URL manualmente', error: true }],
  ])('copies the shown URL when the clipboard %s', async (_, granted, expected) => {
    const user = userEvent.setup();
    overlaysSide();
    const written: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => (granted ? void written.push(text) : Promise.reject(new Error('denied'))) },
    });
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    await user.click(screen.getByRole('button', { name: /URL del overlay/ }));
    await user.click(await screen.findByRole('button', { name: /Copiar URL/ }));
    await waitFor(() => expect(toast()).toMatchObject(expected));
    expect(written).toEqual(granted ? [`http://127.0.0.1:19765/o/${stored1.id}/k3y?view=content#tiktok.studio`] : []);
  });

  it('deletes without asking and closes the draft only when the deletion succeeded', async () => {
    const user = userEvent.setup();
    const { bridge } = overlaysSide();
    bridge.op('document.delete', () => {
      throw 'Base de datos ocupada';
    });
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    await user.click(screen.getByRole('button', { name: 'Eliminar overlay' }));
    await waitFor(() => expect(toast()?.message).toBe('Base de datos ocupada'));
    expect(draft()?.id).toBe(stored1.id);
    bridge.op('document.delete', () => ({ ok: true }));
    await user.click(screen.getByRole('button', { name: 'Eliminar overlay' }));
    await waitFor(() => expect(draft()).toBeNull());
    expect(inputsOf(bridge, 'document.delete')).toEqual([
      { bucket: 'overlays', id: stored1.id },
      { bucket: 'overlays', id: stored1.id },
    ]);
  });
});

describe('layers', () => {
  const select = async (user: ReturnType<typeof userEvent.setup>, name: string) => user.click(screen.getByRole('button', { name }));

  it('adds a layer on top and selects it; at 100 layers adding and duplicating do nothing', async () => {
    const user = userEvent.setup();
    overlaysSide();
    const full = newOverlay('blank');
    full.elements = Array.from({ length: 99 }, () => newLayer('text'));
    overlayEditorStore.setState({ draft: full, selected: null, saved: '' });
    renderScreen(OverlaysScreen);
    const toolbar = screen.getByRole('toolbar', { name: 'Añadir capa' });
    await user.click(within(toolbar).getByRole('button', { name: /Contador/ }));
    const state = overlayEditorStore.getState();
    expect(state.draft!.elements).toHaveLength(100);
    expect(state.draft!.elements[99].kind).toBe('counter');
    expect(state.selected).toBe(state.draft!.elements[99].id);
    for (const button of within(toolbar).getAllByRole('button')) expect(button).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Duplicar capa' }));
    expect(draft()!.elements).toHaveLength(100);
  });

  it('moves, duplicates and removes the selected layer', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    await select(user, 'Capa Chat en pantalla');
    const ids = () => draft()!.elements.map((l) => l.id);
    await user.click(screen.getByRole('button', { name: 'Bajar capa' }));
    expect(ids()).toEqual(['c1', 't1']);
    await user.click(screen.getByRole('button', { name: 'Subir capa' }));
    expect(ids()).toEqual(['t1', 'c1']);
    await user.click(screen.getByRole('button', { name: 'Subir capa' }));
    expect(ids()).toEqual(['t1', 'c1']);
    await user.click(screen.getByRole('button', { name: 'Duplicar capa' }));
    const copy = draft()!.elements[2];
    expect(copy).toMatchObject({ kind: 'chat', x: 104, y: 104 });
    expect(overlayEditorStore.getState().selected).toBe(copy.id);
    await user.click(screen.getByRole('button', { name: 'Eliminar capa' }));
    expect(ids()).toEqual(['t1', 'c1']);
    expect(screen.getByText('Selecciona una capa en el lienzo para editarla. Importa imágenes y sonidos desde Configuración.')).toBeInTheDocument();
  });

  it('clamps typed positions and sizes to the canvas, an emptied field counting as 0', async () => {
    const user = userEvent.setup();
    overlaysSide();
    const small = newOverlay('blank');
    small.width = 1280;
    small.height = 720;
    overlayEditorStore.setState({ draft: small, selected: null, saved: '' });
    renderScreen(OverlaysScreen);
    // A chat layer (600 x 700 at 80, 80) does not fit a 720 px high canvas; moving it clamps it.
    await user.click(within(screen.getByRole('toolbar', { name: 'Añadir capa' })).getByRole('button', { name: /Chat en pantalla/ }));
    const layer = () => draft()!.elements[0];
    expect(layer()).toMatchObject({ y: 80, height: 700 });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Capa Chat en pantalla' }), { key: 'ArrowDown' });
    expect(layer().y).toBe(20);
    fireEvent.change(screen.getByLabelText('Posición X'), { target: { value: '5000' } });
    expect(layer().x).toBe(680);
    fireEvent.change(screen.getByLabelText('Ancho'), { target: { value: '5' } });
    expect(layer().width).toBe(20);
    fireEvent.change(screen.getByLabelText('Alto'), { target: { value: '' } });
    expect(layer().height).toBe(20);
    fireEvent.change(screen.getByLabelText('Posición Y'), { target: { value: '' } });
    expect(layer().y).toBe(0);
    fireEvent.change(screen.getByLabelText('Tamaño de fuente'), { target: { value: '500' } });
    expect(layer().font_size).toBe(500);
  });

  it('nudges with the arrow keys, ten pixels with Shift, and selects with Enter', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    const text = screen.getByRole('button', { name: 'Capa Texto dinámico' });
    fireEvent.keyDown(text, { key: 'Enter' });
    expect(overlayEditorStore.getState().selected).toBe('t1');
    const chat = screen.getByRole('button', { name: 'Capa Chat en pantalla' });
    const event = new KeyboardEvent('keydown', { key: 'ArrowLeft', shiftKey: true, bubbles: true, cancelable: true });
    act(() => void chat.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(overlayEditorStore.getState().selected).toBe('c1');
    expect(draft()!.elements[0]).toMatchObject({ x: 70, y: 80 });
    fireEvent.keyDown(chat, { key: 'ArrowUp' });
    expect(draft()!.elements[0]).toMatchObject({ x: 70, y: 79 });
  });

  it('drags a layer by the pointer, scaled to the canvas, and stops at the edge', async () => {
    const user = userEvent.setup();
    overlaysSide();
    renderScreen(OverlaysScreen);
    await user.click(await screen.findByRole('button', { name: /Directo principal/ }));
    const canvas = document.querySelector('.editor-canvas') as HTMLElement;
    canvas.getBoundingClientRect = () => ({ width: 640, height: 360, x: 0, y: 0, top: 0, left: 0, right: 640, bottom: 360, toJSON: () => ({}) });
    const chat = screen.getByRole('button', { name: 'Capa Chat en pantalla' });
    fireEvent.pointerDown(chat, { clientX: 100, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(chat, { clientX: 110, clientY: 90, pointerId: 1 });
    // 3 canvas pixels per screen pixel.
    expect(draft()!.elements[0]).toMatchObject({ x: 110, y: 50 });
    fireEvent.pointerMove(chat, { clientX: 900, clientY: 900, pointerId: 1 });
    expect(draft()!.elements[0]).toMatchObject({ x: 1320, y: 380 });
    fireEvent.pointerUp(chat, { pointerId: 1 });
    fireEvent.pointerMove(chat, { clientX: 0, clientY: 0, pointerId: 1 });
    expect(draft()!.elements[0]).toMatchObject({ x: 1320, y: 380 });
    const handle = screen.getByTestId('resize-handle');
    fireEvent.pointerDown(handle, { clientX: 0, clientY: 0, pointerId: 2 });
    fireEvent.pointerMove(handle, { clientX: -1000, clientY: 10, pointerId: 2 });
    expect(draft()!.elements[0]).toMatchObject({ x: 1320, y: 380, width: 20, height: 700 });
  });

  it('rescales every layer when the resolution changes and offers a custom size as a fourth entry', async () => {
    const user = userEvent.setup();
    overlaysSide();
    const custom = { ...structuredClone(stored1), width: 1600, height: 900 };
    overlayEditorStore.setState({ draft: custom, selected: null, saved: '' });
    renderScreen(OverlaysScreen);
    const picker = screen.getByLabelText('Resolución del lienzo');
    expect(Array.from((picker as HTMLSelectElement).options, (o) => o.textContent)).toEqual([
      '1920 × 1080 · Horizontal',
      '1080 × 1920 · Vertical',
      '1280 × 720',
      '1600 × 900',
    ]);
    await user.selectOptions(picker, '1080x1920');
    expect(draft()).toMatchObject({ width: 1080, height: 1920 });
    expect(draft()!.elements[0]).toMatchObject({ x: 54, y: 171, width: 405, height: 1493 });
  });
});

describe('image import', () => {
  function imageDraft(): Layer {
    const overlay = newOverlay('blank');
    const image = newLayer('image');
    overlay.elements = [image];
    overlayEditorStore.setState({ draft: overlay, selected: image.id, saved: '' });
    return image;
  }
  const fileInput = () => document.querySelector('input[type=file]') as HTMLInputElement;
  const fileOf = (size: number) => {
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'logo.png', { type: 'image/png' });
    if (size) Object.defineProperty(file, 'size', { value: size });
    return file;
  };

  it('imports the chosen image and puts it on the layer that was selected', async () => {
    const { bridge } = overlaysSide();
    const image = imageDraft();
    renderScreen(OverlaysScreen);
    fireEvent.change(fileInput(), { target: { files: [fileOf(0)] } });
    await waitFor(() => expect(draft()!.elements[0].asset_id).toBe('a0000000-0000-4000-8000-000000000001'));
    expect(inputsOf(bridge, 'asset.import')).toEqual([{ name: 'logo.png', base64: 'iVBORw==' }]);
    expect(draft()!.elements[0].id).toBe(image.id);
    expect(toast()?.message).toBe('Imagen guardada en la biblioteca');
  });

  it('refuses a file over 20 MB without sending it', async () => {
    const { bridge } = overlaysSide();
    imageDraft();
    renderScreen(OverlaysScreen);
    fireEvent.change(fileInput(), { target: { files: [fileOf(20 * 1024 * 1024 + 1)] } });
    expect(toast()).toEqual(expect.objectContaining({ message: 'Máximo 20 MB por imagen', error: true }));
    expect(bridge.opCalls('asset.import')).toEqual([]);
  });

  it('leaves another overlay opened meanwhile untouched', async () => {
    const { bridge } = overlaysSide();
    bridge.hold('asset.import');
    imageDraft();
    renderScreen(OverlaysScreen);
    fireEvent.change(fileInput(), { target: { files: [fileOf(0)] } });
    await waitFor(() => expect(bridge.waiting('asset.import')).toHaveLength(1));
    const other = structuredClone(stored1);
    act(() => overlayEditorStore.setState({ draft: other, selected: 'c1', saved: '' }));
    await act(async () => bridge.answer('asset.import', 'a0000000-0000-4000-8000-000000000002'));
    expect(draft()).toEqual(other);
  });
});
