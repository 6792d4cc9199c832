import { describe, expect, it } from 'vitest';
import {
  contentBox,
  dragLayer,
  duplicateLayer,
  newLayer,
  newOverlay,
  nudgeLayer,
  overlayDisplayUrl,
  overlayTemplateSet,
  rescaleOverlay,
  swapLayer,
} from './overlayModel';
import type { OverlayElement as Layer } from '../../bridge';

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const layer = (changes: Partial<Layer>): Layer => ({ ...newLayer('text'), ...changes });

describe('new layers and overlays', () => {
  it.each([
    ['chat', 600, 700, '', 8],
    ['alert', 620, 240, '', 100],
    ['progress', 480, 120, 'Objetivo de la comunidad', 100],
    ['text', 480, 120, 'Bienvenido a mi directo', 100],
    ['counter', 480, 120, 'Contador', 100],
    ['timer', 480, 120, '', 100],
    ['image', 480, 120, '', 100],
  ])('a %s layer is %i x %i with text "%s" and goal %i', (kind, width, height, text, goal) => {
    const made = newLayer(kind);
    expect(made).toEqual({
      id: expect.stringMatching(uuid),
      kind, x: 80, y: 80, width, height, text, color: '#d9cfff', background: '#242030',
      font_size: 36, value: 0, goal, asset_id: null, animation: 'none', duration_secs: 300,
    });
    // The document's 15 keys in their declared order.
    expect(Object.keys(made)).toEqual(['id', 'kind', 'x', 'y', 'width', 'height', 'text', 'color', 'background', 'font_size', 'value', 'goal', 'asset_id', 'animation', 'duration_secs']);
  });

  it('builds each start kind on a 1920 x 1080 canvas', () => {
    const summary = (start: Parameters<typeof newOverlay>[0]) => {
      const o = newOverlay(start);
      return [o.name, o.width, o.height, o.elements.map((l) => [l.kind, l.x, l.y, l.width, l.height, l.font_size, l.text])];
    };
    expect(summary('blank')).toEqual(['Mi nuevo overlay', 1920, 1080, []]);
    expect(summary('chat')).toEqual(['Chat de mi comunidad', 1920, 1080, [['chat', 1260, 120, 600, 840, 28, '']]]);
    expect(summary('alerts')).toEqual(['Alertas en directo', 1920, 1080, [['alert', 650, 60, 620, 240, 36, '']]]);
    expect(summary('starting')).toEqual(['Comenzamos pronto', 1920, 1080, [
      ['text', 460, 350, 1000, 120, 64, 'El directo está por comenzar'],
      ['timer', 710, 510, 500, 120, 80, ''],
    ]]);
    expect(Object.keys(newOverlay('blank'))).toEqual(['id', 'name', 'width', 'height', 'elements']);
  });

  it('makes a fresh draft with new ids on every use of a template', () => {
    const [community, starting, minimal] = overlayTemplateSet;
    const a = community.create();
    const b = community.create();
    expect(a).not.toBe(b);
    expect(a.id).not.toBe(b.id);
    expect(a.elements[0].id).not.toBe(b.elements[0].id);
    expect(a.name).toBe('Comunidad violeta');
    expect(a.elements.map((l) => [l.kind, l.x, l.y, l.width, l.height, l.goal, l.text])).toEqual([
      ['chat', 1260, 120, 600, 840, 8, ''],
      ['alert', 650, 60, 620, 240, 100, ''],
      ['progress', 80, 920, 900, 100, 100, 'Objetivo de la comunidad'],
    ]);
    expect(starting.create().name).toBe('Comenzamos pronto');
    const chat = minimal.create();
    expect([chat.name, chat.elements[0].color, chat.elements[0].background, chat.elements[0].font_size]).toEqual(['Chat esmeralda', '#bdf4df', '#122c28', 26]);
    expect(overlayTemplateSet.map((t) => [t.id, t.name])).toEqual([
      ['community', 'Comunidad violeta'],
      ['starting', 'Cuenta atrás del estudio'],
      ['minimal', 'Chat esmeralda'],
    ]);
  });
});

describe('what OBS is given', () => {
  const overlay = { width: 1920, height: 1080, elements: [layer({ x: 100.4, y: 50.7, width: 300, height: 200 }), layer({ x: 900, y: 600, width: 100.2, height: 80.5 })] };

  it('frames the layers with fit on and the whole canvas with fit off or without layers', () => {
    expect(contentBox(overlay, true)).toEqual({ x: 100, y: 50, width: 1001 - 100, height: 681 - 50 });
    expect(contentBox(overlay, false)).toEqual({ x: 0, y: 0, width: 1920, height: 1080 });
    expect(contentBox({ width: 1280, height: 720, elements: [] }, true)).toEqual({ x: 0, y: 0, width: 1280, height: 720 });
  });

  it.each([
    ['', true, ''],
    ['http://127.0.0.1:19765/o/ab/key', true, 'http://127.0.0.1:19765/o/ab/key?view=content#tiktok.studio'],
    ['http://127.0.0.1:19765/o/ab/key', false, 'http://127.0.0.1:19765/o/ab/key#tiktok.studio'],
    ['http://127.0.0.1:19765/o/ab/key?view=content', false, 'http://127.0.0.1:19765/o/ab/key#tiktok.studio'],
    ['http://127.0.0.1:19765/o/ab/key?a=1&view=full#old', true, 'http://127.0.0.1:19765/o/ab/key?a=1&view=content#tiktok.studio'],
    ['http://127.0.0.1:19765/o/ab/key?a=1#old', false, 'http://127.0.0.1:19765/o/ab/key?a=1#tiktok.studio'],
  ])('shows %j with fit %s as %j', (url, fit, shown) => {
    expect(overlayDisplayUrl(url, fit)).toBe(shown);
  });
});

describe('rescaling', () => {
  it('keeps every layer at least 20 x 20, inside the new canvas and with a font size of 8 to 200', () => {
    const overlay = {
      id: 'o', name: 'n', width: 1920, height: 1080,
      elements: [
        layer({ x: 1260, y: 120, width: 600, height: 840, font_size: 28 }),
        layer({ x: 0, y: 1050, width: 30, height: 30, font_size: 8 }),
        layer({ x: 1900, y: 0, width: 20, height: 1080, font_size: 200 }),
      ],
    };
    const out = rescaleOverlay(overlay, 1080, 1920);
    expect([out.width, out.height]).toEqual([1080, 1920]);
    for (const l of out.elements) {
      expect(l.width).toBeGreaterThanOrEqual(20);
      expect(l.height).toBeGreaterThanOrEqual(20);
      expect(l.x).toBeGreaterThanOrEqual(0);
      expect(l.y).toBeGreaterThanOrEqual(0);
      expect(l.x + l.width).toBeLessThanOrEqual(1080);
      expect(l.y + l.height).toBeLessThanOrEqual(1920);
      expect(l.font_size).toBeGreaterThanOrEqual(8);
      expect(l.font_size).toBeLessThanOrEqual(200);
    }
    // cx = 0.5625, cy = 1.777…: the chat layer scales by each axis and its font by the smaller.
    expect(out.elements[0]).toMatchObject({ x: 709, y: 213, width: 338, height: 1493, font_size: 16 });
    expect(out.elements[1]).toMatchObject({ x: 0, y: 1867, width: 20, height: 53, font_size: 8 });
    expect(out.elements[2]).toMatchObject({ x: 1060, y: 0, width: 20, height: 1920, font_size: 113 });
  });
});

describe('pointer and keyboard editing', () => {
  const start = layer({ x: 100, y: 100, width: 300, height: 200 });

  it.each([
    ['moves by the pointer', 50, -30, false, { x: 150, y: 70, width: 300, height: 200 }],
    ['stops a move at the top-left edge', -500, -500, false, { x: 0, y: 0 }],
    ['stops a move at the bottom-right edge', 5000, 5000, false, { x: 1620, y: 880 }],
    ['resizes by the pointer, to whole pixels', 10.4, 20.6, true, { x: 100, y: 100, width: 310, height: 221 }],
    ['stops a resize at 20 px', -1000, -1000, true, { width: 20, height: 20 }],
    ['stops a resize at the canvas edge', 5000, 5000, true, { width: 1820, height: 980 }],
  ])('%s', (_, dx, dy, resize, expected) => {
    expect(dragLayer(start, dx, dy, resize, 1920, 1080)).toMatchObject(expected);
  });

  it('nudges inside the canvas', () => {
    expect(nudgeLayer(start, -10, 1, 1920, 1080)).toMatchObject({ x: 90, y: 101 });
    expect(nudgeLayer(layer({ x: 3, y: 879, width: 300, height: 200 }), -10, 10, 1920, 1080)).toMatchObject({ x: 0, y: 880 });
  });

  it('swaps with a neighbour and leaves the ends alone', () => {
    const list = [layer({ id: 'a' }), layer({ id: 'b' }), layer({ id: 'c' })];
    const ids = (l: Layer[]) => l.map((x) => x.id);
    expect(ids(swapLayer(list, 'b', -1))).toEqual(['b', 'a', 'c']);
    expect(ids(swapLayer(list, 'b', 1))).toEqual(['a', 'c', 'b']);
    expect(swapLayer(list, 'a', -1)).toBe(list);
    expect(swapLayer(list, 'c', 1)).toBe(list);
  });

  it('duplicates 24 px away with a new id, inside the canvas', () => {
    const copy = duplicateLayer(start, 1920, 1080);
    expect(copy).toMatchObject({ x: 124, y: 124, width: 300, height: 200 });
    expect(copy.id).not.toBe(start.id);
    expect(duplicateLayer(layer({ x: 1610, y: 870, width: 300, height: 200 }), 1920, 1080)).toMatchObject({ x: 1620, y: 880 });
  });
});
