import { SelectInput } from '../../components';
import { contentBox, type Box } from './overlayModel';
import './FramingPanel.css';

interface Framed {
  width: number;
  height: number;
  elements?: ReadonlyArray<Box>;
}

/** The browser-source size OBS needs: the content box times the density. */
export function obsSourceSize(overlay: Framed, fit: boolean, density: number): { width: number; height: number } {
  const box = contentBox(overlay, fit);
  return { width: box.width * density, height: box.height * density };
}

/** The framing and resolution choices of an overlay's OBS source, with the size to use. */
export function FramingPanel({
  overlay,
  fit,
  density,
  onFitChange,
  onDensityChange,
}: {
  overlay: Framed;
  fit: boolean;
  density: number;
  onFitChange: (fit: boolean) => void;
  onDensityChange: (density: number) => void;
}) {
  const size = obsSourceSize(overlay, fit, density);
  return (
    <div className="stack framing-panel">
      <div className="form-grid">
        <label className="field">
          <span>Encuadre para OBS</span>
          <SelectInput
            value={fit ? 'content' : 'canvas'}
            onChange={(event) => onFitChange(event.currentTarget.value === 'content')}
            options={[
              { value: 'content', label: 'Ajustado al contenido' },
              { value: 'canvas', label: 'Lienzo completo' },
            ]}
          />
        </label>
        <label className="field">
          <span>Resolución de la fuente</span>
          <SelectInput
            value={String(density)}
            onChange={(event) => onDensityChange(Number(event.currentTarget.value))}
            options={[
              { value: '1', label: 'Nativa · 1×' },
              { value: '2', label: 'Alta · 2×' },
            ]}
          />
        </label>
      </div>
      <p className="help">
        {`En OBS usa ancho ${size.width} y alto ${size.height}. El modo ajustado elimina los márgenes exteriores entre el contenido y el lienzo, sin cambiar el diseño guardado. En 2× el navegador renderiza el texto a mayor resolución; las imágenes pequeñas no ganan detalle.`}
      </p>
      <p className="help">
        Si la fuente ya estaba recortada, restablece su transformación y actualiza URL, ancho y alto. Colócala y reduce su tamaño si
        hace falta; evita ampliarla por encima de su resolución de origen.
      </p>
    </div>
  );
}
