import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Avatar, Button, LayerPreview, ModalDialog, OverlayPreview, StatusBadge, ToggleRow, clamp, cn, formatCount, formatMegabytes, formatTime } from '.';
import type { PreviewOverlay as Overlay, PreviewLayer as OverlayElement } from '.';
import { useBridgeForTests } from '../bridge/nativeBridge';
import { TestBridge } from '../../tests/testBridge';
import { newClient, renderWithClient } from '../../tests/helpers';

describe('StatusBadge', () => {
  it.each([
    ['connected', 'status-good', 'Conectado'],
    ['authorized', 'status-good', 'Conectado'],
    ['connecting', 'status-waiting', 'Conectando'],
    ['authorizing', 'status-waiting', 'Conectando'],
    ['reconnecting', 'status-waiting', 'Conectando'],
    ['error', 'status-error', 'Revisar conexión'],
    ['disconnected', null, 'Desconectado'],
    ['toString', null, 'Desconectado'],
  ])('%s shows its tone and text', (state, tone, text) => {
    const { container } = render(<StatusBadge state={state} />);
    const badge = container.querySelector('.status')!;
    expect(badge).toHaveTextContent(text);
    expect(badge.className.split(' ').filter((c) => c.startsWith('status-'))).toEqual(tone ? [tone] : []);
  });

  it('a label, even empty, replaces the text but keeps the tone', () => {
    const { container } = render(
      <>
        <StatusBadge state="reconnecting" label="OBS desconectado" />
        <StatusBadge state="connected" label="" />
      </>,
    );
    const [a, b] = container.querySelectorAll('.status');
    expect(a).toHaveTextContent('OBS desconectado');
    expect(a).toHaveClass('status-waiting');
    expect(b.textContent).toBe('');
    expect(b).toHaveClass('status-good');
  });
});

describe('Avatar', () => {
  it.each([
    ['  ana', 'A'],
    ['', 'V'],
    ['   ', 'V'],
    ['ñandú', 'Ñ'],
    ['😀 smile', '😀'],
  ])('name %j shows %s', (name, letter) => {
    const { container } = render(<Avatar name={name} />);
    const avatar = container.querySelector('[role="img"]')!;
    expect(avatar).toHaveAttribute('aria-label', `Perfil de ${name}`);
    expect(avatar).toHaveTextContent(letter);
  });

  it('lays only PNG data URLs over the letter, hiding a picture that fails to load', () => {
    const { container, rerender } = render(<Avatar name="Ana" photo="data:image/jpeg;base64,AAAA" />);
    expect(container.querySelector('img')).toBeNull();
    rerender(<Avatar name="Ana" photo="data:image/png;base64,AAAA" />);
    const img = container.querySelector('img')!;
    fireEvent.error(img);
    expect(img).not.toBeVisible();
    fireEvent.load(img);
    expect(img).toBeVisible();
  });
});

describe('LayerPreview', () => {
  const layer = (changes: Partial<OverlayElement>): OverlayElement => ({ kind: 'text', x: 0, y: 0, width: 10, height: 10, ...changes });
  const barWidth = (container: HTMLElement) => (container.querySelector('.progress-bar > div') as HTMLElement).style.width;

  it.each([
    [{ value: 5, goal: 0 }, '0%'],
    [{ value: 150, goal: 100 }, '100%'],
    [{ value: 25, goal: 100 }, '25%'],
    [{ value: -4, goal: 10 }, '0%'],
  ])('progress %j fills %s', (numbers, width) => {
    const { container } = render(<LayerPreview layer={layer({ kind: 'progress', text: 'Meta', color: '#ff0000', ...numbers })} />);
    expect(container.querySelector('.preview-progress')).toHaveTextContent(`Meta · ${numbers.value}/${numbers.goal}`);
    expect(barWidth(container)).toBe(width);
  });

  it('shows timers as MM:SS, counters, alert zones and text', () => {
    const { container } = render(
      <>
        <div data-testid="timer"><LayerPreview layer={layer({ kind: 'timer', duration_secs: 605 })} /></div>
        <div data-testid="counter"><LayerPreview layer={layer({ kind: 'counter', text: 'Seguidores', value: 7 })} /></div>
        <div data-testid="alert"><LayerPreview layer={layer({ kind: 'alert' })} /></div>
        <div data-testid="other"><LayerPreview layer={layer({ kind: 'banner', text: 'Hola' })} /></div>
      </>,
    );
    expect(screen.getByTestId('timer')).toHaveTextContent('10:05');
    expect(screen.getByTestId('counter')).toHaveTextContent('Seguidores 7');
    expect(container.querySelector('.alert-placeholder')).toHaveTextContent('Zona de alertas');
    expect(screen.getByTestId('other')).toHaveTextContent('Hola');
  });
});

describe('OverlayPreview', () => {
  const overlay: Overlay = {
    id: 'o1',
    name: 'Principal',
    width: 1920,
    height: 1080,
    elements: [
      { id: 'a', kind: 'chat', x: 960, y: 540, width: 480, height: 270, color: '#ffffff', background: '#101014', font_size: 30 },
      { id: 'b', kind: 'alert', x: 0, y: 0, width: 1920, height: 1080, color: '#ff0000', background: '#00ff00', font_size: 24 },
    ],
  };

  it('places each layer in percent of the canvas, in list order, at a third of the size before measuring', () => {
    const { container } = renderWithClient(<OverlayPreview overlay={overlay} />);
    const canvas = container.querySelector('.preview-canvas') as HTMLElement;
    expect(canvas.style.aspectRatio).toBe('1920 / 1080');
    const [chat, alert] = Array.from(container.querySelectorAll<HTMLElement>('.preview-layer'));
    expect([chat.style.left, chat.style.top, chat.style.width, chat.style.height]).toEqual(['50%', '50%', '25%', '25%']);
    expect(chat.style.fontSize).toBe('10px');
    expect(chat.style.padding).toBe('4px');
    expect(chat.style.background).toBe('rgb(16, 16, 20)');
    expect(chat.querySelector('.preview-chat')).toHaveTextContent(
      'Tu comunidad¡Hola! Así se verá el chat en OBS.Ejemplo de diseño · El directo muestra mensajes nuevos',
    );
    expect(alert.style.background).toBe('transparent');
    expect(alert.style.color).toBe('rgb(255, 0, 0)');
    expect(alert.querySelector('.alert-placeholder')).toHaveTextContent('Zona de alertas');
  });

  it('shows the picture of an image layer, read once, or an icon while there is none', async () => {
    const bridge = new TestBridge().op('asset.preview', (input) => `data:image/png;base64,${(input as { id: string }).id}`);
    useBridgeForTests(bridge);
    const image: OverlayElement = { kind: 'image', x: 0, y: 0, width: 10, height: 10, asset_id: 'logo' };
    const client = newClient();
    const first = renderWithClient(<LayerPreview layer={image} />, client);
    expect(first.container.querySelector('svg')).not.toBeNull();
    const picture = await screen.findByAltText('Recurso del overlay');
    expect(picture).toHaveAttribute('src', 'data:image/png;base64,logo');
    expect(picture).toHaveAttribute('draggable', 'false');
    first.unmount();
    renderWithClient(<LayerPreview layer={image} />, client);
    expect(await screen.findByAltText('Recurso del overlay')).toBeInTheDocument();
    expect(bridge.opCalls('asset.preview')).toEqual([{ op: 'asset.preview', input: { id: 'logo' } }]);
    // No id, no read.
    renderWithClient(<LayerPreview layer={{ ...image, asset_id: '' }} />, client);
    expect(bridge.opCalls('asset.preview')).toHaveLength(1);
    useBridgeForTests(null);
  });
});

describe('formatting helpers', () => {
  it('formats megabytes with one decimal', () => {
    expect(formatMegabytes(1_572_864)).toBe('1.5 MB');
    expect(formatMegabytes(0)).toBe('0.0 MB');
    expect(formatMegabytes(20 * 1024 * 1024)).toBe('20.0 MB');
  });

  it.each([
    [0, '0 votos'],
    [1, '1 voto'],
    [2, '2 votos'],
    [21, '21 votos'],
  ])('counts %i as %s', (count, text) => {
    expect(formatCount(count, 'voto', 'votos')).toBe(text);
  });

  it('clamps, and a value that is not a finite number gives the lower bound', () => {
    expect(clamp(5, 0, 3)).toBe(3);
    expect(clamp(-1, 0, 3)).toBe(0);
    expect(clamp(Number.NaN, 2, 9)).toBe(2);
    expect(clamp(Infinity, 2, 9)).toBe(2);
    expect(clamp('4' as unknown as number, 2, 9)).toBe(2);
  });

  it('formats the time of day as HH:MM:SS', () => {
    expect(formatTime(new Date(2026, 0, 2, 9, 5, 7).getTime())).toBe('09:05:07');
  });
});

describe('Button and class merging', () => {
  it('combines base, variant and size classes with the caller classes', () => {
    render(
      <>
        <Button>Uno</Button>
        <Button variant="destructive" size="sm" className="extra">Dos</Button>
        <Button variant="ghost" size="icon" aria-label="Tres" />
      </>,
    );
    expect(screen.getByText('Uno').className).toBe('button button-primary');
    expect(screen.getByText('Dos').className).toBe('button button-danger button-sm extra');
    expect(screen.getByLabelText('Tres').className).toBe('button button-ghost button-icon');
  });

  it('lets a later utility class replace a conflicting earlier one', () => {
    expect(cn('block card', 'hidden')).toBe('card hidden');
    expect(cn('fixed', { static: true }, 'invisible', 'visible')).toBe('static visible');
  });
});

describe('ToggleRow', () => {
  it('is a switch that reports the new state', async () => {
    const onChange = vi.fn();
    render(<ToggleRow label="Mantener" description="Desc" checked={false} onChange={onChange} />);
    await userEvent.click(screen.getByRole('switch', { name: /Mantener/ }));
    expect(onChange).toHaveBeenCalledWith(true);
  });
});

describe('ModalDialog', () => {
  function Harness({ onOpenChange }: { onOpenChange?: (open: boolean) => void }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Abrir</button>
        <ModalDialog
          open={open}
          onOpenChange={(next) => {
            onOpenChange?.(next);
            setOpen(next);
          }}
          title="Probar"
          footer={<button>Aceptar</button>}
        >
          <p>Cuerpo</p>
        </ModalDialog>
      </>
    );
  }

  it('shows the default description, a named scrollable body, and returns focus on close', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const opener = screen.getByText('Abrir');
    await user.click(opener);
    expect(screen.getByText('Configura esta función de vornalith.')).toBeInTheDocument();
    const body = screen.getByRole('region', { name: 'Contenido de Probar' });
    expect(body).toHaveAttribute('tabindex', '0');
    await user.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(screen.queryByText('Cuerpo')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('asks the caller on Escape instead of closing by itself', async () => {
    const user = userEvent.setup();
    const asked = vi.fn();
    function Stubborn() {
      return (
        <ModalDialog open onOpenChange={asked} title="Fijo">
          <p>Sigue abierto</p>
        </ModalDialog>
      );
    }
    render(<Stubborn />);
    await user.keyboard('{Escape}');
    expect(asked).toHaveBeenCalledWith(false);
    expect(screen.getByText('Sigue abierto')).toBeInTheDocument();
  });
});
