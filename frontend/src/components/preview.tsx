import { useEffect, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Image as ImageIcon, RadioTower, Timer } from 'lucide-react';
import { callOp, isDesktop, type OverlayDocument, type OverlayElement } from '../bridge';
import { clamp } from './format';

/** What the preview reads of a layer: the placement and kind, the rest when the layer has it. */
export type PreviewLayer = Pick<OverlayElement, 'kind' | 'x' | 'y' | 'width' | 'height'> & Partial<OverlayElement>;

/** What the preview reads of an overlay: its size and, when it has them, its layers. */
export type PreviewOverlay = Pick<OverlayDocument, 'width' | 'height'> &
  Partial<Omit<OverlayDocument, 'elements'>> & { elements?: PreviewLayer[] };

/** The picture of an asset as a data URL, read once per page life. */
export function useAssetPreview(assetId: string | null | undefined): string | undefined {
  const id = assetId ?? '';
  const query = useQuery({
    queryKey: ['asset', id],
    queryFn: () => callOp('asset.preview', { id }),
    enabled: isDesktop() && id !== '',
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
  });
  return typeof query.data === 'string' ? query.data : undefined;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** A duration in seconds as MM:SS. */
export function formatTimer(durationSecs: unknown): string {
  const total = typeof durationSecs === 'number' && Number.isFinite(durationSecs) ? Math.max(0, Math.floor(durationSecs)) : 0;
  return `${pad2(Math.floor(total / 60))}:${pad2(total % 60)}`;
}

/** The filled share of a progress layer, in percent. */
export function progressPercent(value: unknown, goal: unknown): number {
  if (typeof goal !== 'number' || !(goal > 0)) return 0;
  return clamp(((typeof value === 'number' ? value : Number.NaN) / goal) * 100, 0, 100);
}

function ImagePreview({ assetId }: { assetId?: string | null }) {
  const src = useAssetPreview(assetId);
  if (!src) return <ImageIcon size={22} aria-hidden="true" />;
  return <img src={src} alt="Recurso del overlay" draggable={false} />;
}

export function LayerPreview({ layer }: { layer: PreviewLayer }) {
  switch (layer.kind) {
    case 'chat':
      return (
        <div className="preview-chat">
          <strong>Tu comunidad</strong>
          <span>¡Hola! Así se verá el chat en OBS.</span>
          <small>Ejemplo de diseño · El directo muestra mensajes nuevos</small>
        </div>
      );
    case 'image':
      return <ImagePreview assetId={layer.asset_id} />;
    case 'progress':
      return (
        <div className="preview-progress">
          <span>
            {layer.text} · {layer.value}/{layer.goal}
          </span>
          <div className="progress-bar">
            <div style={{ width: `${progressPercent(layer.value, layer.goal)}%`, background: layer.color }} />
          </div>
        </div>
      );
    case 'counter':
      return (
        <>
          {layer.text} {layer.value}
        </>
      );
    case 'timer':
      return (
        <>
          <Timer size={16} aria-hidden="true" /> {formatTimer(layer.duration_secs)}
        </>
      );
    case 'alert':
      return (
        <div className="alert-placeholder">
          <RadioTower size={18} aria-hidden="true" />
          <span>Zona de alertas</span>
        </div>
      );
    default:
      return <>{layer.text}</>;
  }
}

/** An overlay drawn to the width of its container. */
export function OverlayPreview({ overlay }: { overlay: PreviewOverlay }) {
  const canvas = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1 / 3);
  const width = overlay.width > 0 ? overlay.width : 1;
  const height = overlay.height > 0 ? overlay.height : 1;

  useEffect(() => {
    const node = canvas.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const shown = node.getBoundingClientRect().width;
      if (shown > 0) setScale(shown / width);
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, [width]);

  return (
    <div ref={canvas} className="preview-canvas" style={{ aspectRatio: `${width} / ${height}` }}>
      {overlay.elements?.map((layer, index) => (
        <div
          key={layer.id ?? index}
          className="preview-layer"
          style={{
            left: `${(layer.x / width) * 100}%`,
            top: `${(layer.y / height) * 100}%`,
            width: `${(layer.width / width) * 100}%`,
            height: `${(layer.height / height) * 100}%`,
            color: layer.color,
            background: layer.kind === 'alert' ? 'transparent' : layer.background,
            fontSize: `${(layer.font_size ?? 0) * scale}px`,
            padding: `${12 * scale}px`,
            borderRadius: `${16 * scale}px`,
          }}
        >
          <LayerPreview layer={layer} />
        </div>
      ))}
    </div>
  );
}
