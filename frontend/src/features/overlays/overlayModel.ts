// The overlay document as the editor builds and changes it: new layers and overlays, the built-in
// overlay templates, the content box and shown URL that OBS uses, rescaling and the pointer and
// keyboard maths of the canvas. Pure functions; the alerts page reuses several of them.
import { createStore, useStore } from 'zustand';
import { canonicalJson, type OverlayDocument, type OverlayElement } from '../../bridge';
import { clamp, newId, type Template } from '../../components';

/** Layer kinds with their labels, in the order of the add-layer toolbar. */
export const layerKindLabels: ReadonlyArray<readonly [kind: string, label: string]> = [
  ['chat', 'Chat en pantalla'],
  ['text', 'Texto dinámico'],
  ['image', 'Imagen / GIF'],
  ['progress', 'Objetivo'],
  ['counter', 'Contador'],
  ['timer', 'Temporizador'],
  ['alert', 'Zona de alertas'],
];

const kindLabels = new Map(layerKindLabels);
export const layerKindLabel = (kind: string) => kindLabels.get(kind) ?? kind;

export const MAX_LAYERS = 100;
export const MIN_LAYER_SIZE = 20;

const layerTexts: Record<string, string> = {
  progress: 'Objetivo de la comunidad',
  text: 'Bienvenido a mi directo',
  counter: 'Contador',
};

export function newLayer(kind: string): OverlayElement {
  return {
    id: newId(),
    kind,
    x: 80,
    y: 80,
    width: kind === 'chat' ? 600 : kind === 'alert' ? 620 : 480,
    height: kind === 'chat' ? 700 : kind === 'alert' ? 240 : 120,
    text: layerTexts[kind] ?? '',
    color: '#d9cfff',
    background: '#242030',
    font_size: 36,
    value: 0,
    // For chat layers this is the number of lines the renderer shows.
    goal: kind === 'chat' ? 8 : 100,
    asset_id: null,
    animation: 'none',
    duration_secs: 300,
  };
}

export type StartKind = 'blank' | 'chat' | 'alerts' | 'starting';

export const startKindLabels: ReadonlyArray<readonly [StartKind, string]> = [
  ['blank', 'Lienzo vacío'],
  ['chat', 'Chat en pantalla'],
  ['alerts', 'Alertas en directo'],
  ['starting', 'Comenzamos pronto'],
];

const at = (layer: OverlayElement, changes: Partial<OverlayElement>): OverlayElement => ({ ...layer, ...changes });

export function newOverlay(start: StartKind): OverlayDocument {
  const base = (name: string, elements: OverlayElement[]): OverlayDocument => ({ id: newId(), name, width: 1920, height: 1080, elements });
  switch (start) {
    case 'chat':
      return base('Chat de mi comunidad', [at(newLayer('chat'), { x: 1260, y: 120, width: 600, height: 840, font_size: 28 })]);
    case 'alerts':
      return base('Alertas en directo', [at(newLayer('alert'), { x: 650, y: 60 })]);
    case 'starting':
      return base('Comenzamos pronto', [
        at(newLayer('text'), { x: 460, y: 350, width: 1000, height: 120, text: 'El directo está por comenzar', font_size: 64 }),
        at(newLayer('timer'), { x: 710, y: 510, width: 500, height: 120, font_size: 80 }),
      ]);
    default:
      return base('Mi nuevo overlay', []);
  }
}

export const overlayTemplateSet: ReadonlyArray<Template<OverlayDocument>> = [
  {
    id: 'community',
    name: 'Comunidad violeta',
    description: 'Chat lateral, alertas y objetivo en un lienzo transparente.',
    create: () => {
      const overlay = newOverlay('chat');
      overlay.name = 'Comunidad violeta';
      overlay.elements.push(
        at(newLayer('alert'), { x: 650, y: 60 }),
        at(newLayer('progress'), { x: 80, y: 920, width: 900, height: 100, goal: 100 }),
      );
      return overlay;
    },
  },
  {
    id: 'starting',
    name: 'Cuenta atrás del estudio',
    description: 'Pantalla de inicio con temporizador y mensaje personalizable.',
    create: () => newOverlay('starting'),
  },
  {
    id: 'minimal',
    name: 'Chat esmeralda',
    description: 'Chat compacto para un directo con pocos elementos.',
    create: () => {
      const overlay = newOverlay('chat');
      overlay.name = 'Chat esmeralda';
      overlay.elements[0] = at(overlay.elements[0], { color: '#bdf4df', background: '#122c28', font_size: 26 });
      return overlay;
    },
  },
];

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Sized {
  width: number;
  height: number;
  elements?: ReadonlyArray<Box>;
}

/** The part of the canvas OBS shows: the layers' bounding box with fit on, else the whole canvas. */
export function contentBox(overlay: Sized, fit: boolean): Box {
  const layers = overlay.elements ?? [];
  if (!fit || layers.length === 0) return { x: 0, y: 0, width: overlay.width, height: overlay.height };
  const x = Math.floor(Math.min(...layers.map((l) => l.x)));
  const y = Math.floor(Math.min(...layers.map((l) => l.y)));
  const right = Math.ceil(Math.max(...layers.map((l) => l.x + l.width)));
  const bottom = Math.ceil(Math.max(...layers.map((l) => l.y + l.height)));
  return { x, y, width: right - x, height: bottom - y };
}

/** The URL as shown and copied: view=content with fit on, and the LIVE Studio fragment. */
export function overlayDisplayUrl(url: string, fit: boolean): string {
  if (!url) return '';
  // Built by hand: older Chromium leaves a bare "?" behind when the last parameter is removed.
  const hashAt = url.indexOf('#');
  const withoutHash = hashAt >= 0 ? url.slice(0, hashAt) : url;
  const queryAt = withoutHash.indexOf('?');
  const base = queryAt >= 0 ? withoutHash.slice(0, queryAt) : withoutHash;
  const params = new URLSearchParams(queryAt >= 0 ? withoutHash.slice(queryAt + 1) : '');
  if (fit) params.set('view', 'content');
  else params.delete('view');
  const query = params.toString();
  return `${base}${query ? `?${query}` : ''}#tiktok.studio`;
}

/** Fits every layer to a new canvas size, scaling positions, sizes and font sizes. */
export function rescaleOverlay(overlay: OverlayDocument, width: number, height: number): OverlayDocument {
  const cx = width / overlay.width;
  const cy = height / overlay.height;
  const elements = overlay.elements.map((layer) => {
    let x = Math.round(layer.x * cx);
    let y = Math.round(layer.y * cy);
    let w = Math.max(MIN_LAYER_SIZE, Math.round(layer.width * cx));
    let h = Math.max(MIN_LAYER_SIZE, Math.round(layer.height * cy));
    const fontSize = Math.round(clamp(layer.font_size * Math.min(cx, cy), 8, 200));
    x = clamp(x, 0, width - w);
    y = clamp(y, 0, height - h);
    w = Math.min(width, w);
    h = Math.min(height, h);
    return { ...layer, x, y, width: w, height: h, font_size: fontSize };
  });
  return { ...overlay, width, height, elements };
}

/** A layer dragged by (dx, dy) canvas pixels from its start copy, moved or resized. */
export function dragLayer(start: OverlayElement, dx: number, dy: number, resize: boolean, width: number, height: number): OverlayElement {
  if (resize) {
    return {
      ...start,
      width: Math.round(clamp(start.width + dx, MIN_LAYER_SIZE, width - start.x)),
      height: Math.round(clamp(start.height + dy, MIN_LAYER_SIZE, height - start.y)),
    };
  }
  return {
    ...start,
    x: Math.round(clamp(start.x + dx, 0, width - start.width)),
    y: Math.round(clamp(start.y + dy, 0, height - start.height)),
  };
}

/** A layer moved by whole pixels with the keyboard, kept inside the canvas. */
export function nudgeLayer(layer: OverlayElement, dx: number, dy: number, width: number, height: number): OverlayElement {
  return {
    ...layer,
    x: clamp(layer.x + dx, 0, width - layer.width),
    y: clamp(layer.y + dy, 0, height - layer.height),
  };
}

/** The layer list with one layer swapped with its neighbour (-1 down, +1 up); ends stay put. */
export function swapLayer(elements: OverlayElement[], id: string, direction: -1 | 1): OverlayElement[] {
  const index = elements.findIndex((l) => l.id === id);
  const other = index + direction;
  if (index < 0 || other < 0 || other >= elements.length) return elements;
  const next = elements.slice();
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** A copy of a layer with a new id, 24 px down and right, inside the canvas. */
export function duplicateLayer(layer: OverlayElement, width: number, height: number): OverlayElement {
  return {
    ...layer,
    id: newId(),
    x: clamp(layer.x + 24, 0, width - layer.width),
    y: clamp(layer.y + 24, 0, height - layer.height),
  };
}

/* ---------- The editor's draft, kept while the application runs ---------- */

export interface OverlayEditorState {
  draft: OverlayDocument | null;
  selected: string | null;
  /** JSON text of the draft as last saved or loaded; empty when never saved. */
  saved: string;
}

export const overlayEditorStore = createStore<OverlayEditorState>()(() => ({ draft: null, selected: null, saved: '' }));

export function useOverlayEditor<T>(selector: (state: OverlayEditorState) => T): T {
  return useStore(overlayEditorStore, selector);
}

export function isDirty(state: OverlayEditorState): boolean {
  return state.draft !== null && canonicalJson(state.draft) !== state.saved;
}

export const overlayJson = (overlay: OverlayDocument) => canonicalJson(overlay);
