import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import {
  ArrowDown,
  ArrowUp,
  Copy,
  ExternalLink,
  Layers,
  Link2,
  MessageSquare,
  MonitorPlay,
  Plus,
  Save,
  ShieldOff,
  Trash2,
  Upload,
} from 'lucide-react';
import { sessionStore, useOpRunner, type OverlayDocument, type OverlayElement } from '../../bridge';
import {
  Button,
  Card,
  Field,
  FileButton,
  ItemSelect,
  LayerPreview,
  ObsUrlField,
  OverlayPreview,
  SectionHeading,
  SelectInput,
  TemplateGallery,
  TextInput,
  clamp,
  cn,
  formatCount,
  numberOf,
  readAsBase64,
} from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { FramingPanel } from './FramingPanel';
import {
  MAX_LAYERS,
  MIN_LAYER_SIZE,
  dragLayer,
  duplicateLayer,
  isDirty,
  layerKindLabel,
  layerKindLabels,
  newLayer,
  newOverlay,
  nudgeLayer,
  overlayDisplayUrl,
  overlayEditorStore,
  overlayJson,
  overlayTemplateSet,
  rescaleOverlay,
  startKindLabels,
  swapLayer,
  useOverlayEditor,
  type StartKind,
} from './overlayModel';
import './OverlaysScreen.css';

export const MAX_IMAGE_BYTES = 20 * 1024 * 1024;

const resolutions: ReadonlyArray<readonly [width: number, height: number, label: string]> = [
  [1920, 1080, '1920 × 1080 · Horizontal'],
  [1080, 1920, '1080 × 1920 · Vertical'],
  [1280, 720, '1280 × 720'],
];

const animations: ReadonlyArray<readonly [string, string]> = [
  ['none', 'Ninguna'],
  ['fade', 'Aparecer'],
  ['slide', 'Deslizar'],
  ['pulse', 'Pulsar'],
];

const arrowMoves: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** The first characters of a text, without splitting a character in two. */
const firstChars = (text: string, count: number) => Array.from(text).slice(0, count).join('');

const layerCount = (count: number) => formatCount(count, 'capa', 'capas');

export function layerListLabel(layer: OverlayElement): string {
  return layer.text ? `${layerKindLabel(layer.kind)} · ${firstChars(layer.text, 18)}` : layerKindLabel(layer.kind);
}

/* ---------- Draft changes (the store outlives the page) ---------- */

const editor = overlayEditorStore;

function setDraft(change: (draft: OverlayDocument) => OverlayDocument) {
  const { draft } = editor.getState();
  if (draft) editor.setState({ draft: change(draft) });
}

function updateLayer(id: string, change: (layer: OverlayElement, draft: OverlayDocument) => OverlayElement) {
  setDraft((draft) => ({ ...draft, elements: draft.elements.map((l) => (l.id === id ? change(l, draft) : l)) }));
}

function startDraft(draft: OverlayDocument, saved = '') {
  editor.setState({ draft, selected: null, saved });
}

interface Drag {
  pointerX: number;
  pointerY: number;
  start: OverlayElement;
  resize: boolean;
}

export function OverlaysScreen({ snapshot }: ScreenProps) {
  const { pending, run } = useOpRunner();
  const draft = useOverlayEditor((s) => s.draft);
  const selectedId = useOverlayEditor((s) => s.selected);
  const dirty = useOverlayEditor(isDirty);
  const overlays = snapshot.overlays ?? [];
  const clients = snapshot.overlay_clients ?? 0;
  const assets = snapshot.assets ?? [];

  const [url, setUrl] = useState('');
  const [fit, setFit] = useState(true);
  const [density, setDensity] = useState(2);
  const [scale, setScale] = useState(1 / 3);
  const [startKind, setStartKind] = useState<StartKind>('blank');
  const [pendingAction, setPendingAction] = useState<{ run: () => void } | null>(null);
  const drag = useRef<Drag | null>(null);
  const canvas = useRef<HTMLDivElement>(null);
  const editorSection = useRef<HTMLElement>(null);
  // Raised by "Nuevo overlay": the editor then comes into view once it shows the new draft.
  const [revealEditor, setRevealEditor] = useState(0);
  useEffect(() => {
    if (revealEditor > 0) editorSection.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [revealEditor]);

  const selected = draft?.elements.find((l) => l.id === selectedId) ?? null;

  // The canvas scale follows its rendered width.
  const draftId = draft?.id;
  const draftWidth = draft?.width ?? 0;
  useEffect(() => {
    const node = canvas.current;
    if (!node || !draftWidth || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const shown = node.getBoundingClientRect().width;
      if (shown > 0) setScale(shown / draftWidth);
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, [draftId, draftWidth]);

  /** Runs an action that replaces the draft, asking first when the draft has unsaved changes. */
  const guarded = (action: () => void) => {
    if (isDirty(editor.getState())) setPendingAction({ run: action });
    else action();
  };
  const replaceDraft = (next: OverlayDocument, saved = '') => {
    startDraft(next, saved);
    setUrl('');
  };
  const openStored = (overlay: OverlayDocument) => {
    const copy = structuredClone(overlay);
    replaceDraft(copy, overlayJson(copy));
  };

  const save = async (): Promise<boolean> => {
    const current = editor.getState().draft;
    if (!current) return false;
    const result = await run('document.save', { bucket: 'overlays', document: current }, 'Overlay guardado; OBS recibe los cambios');
    if (!result.ok) return false;
    // Only mark saved what was sent, and only while that overlay is still the draft.
    if (editor.getState().draft?.id === current.id) editor.setState({ saved: overlayJson(current) });
    return true;
  };

  const fetchUrl = async () => {
    const current = editor.getState().draft;
    if (!current || !(await save())) return;
    const result = await run('overlay.url', { id: current.id });
    if (result.ok && editor.getState().draft?.id === current.id) setUrl(String(result.value));
  };

  const deleteOverlay = async () => {
    if (!draft) return;
    const result = await run('document.delete', { bucket: 'overlays', id: draft.id });
    if (result.ok) {
      editor.setState({ draft: null, selected: null, saved: '' });
      setUrl('');
    }
  };

  const revoke = async () => {
    if (!draft) return;
    await run('overlay.rotate', { id: draft.id }, 'Acceso anterior revocado');
    setUrl('');
  };

  const importImage = async (file: File) => {
    const state = editor.getState();
    if (!state.draft || !state.selected) return;
    const overlayId = state.draft.id;
    const layerId = state.selected;
    if (file.size > MAX_IMAGE_BYTES) {
      sessionStore.getState().notify('Máximo 20 MB por imagen', true);
      return;
    }
    let base64: string;
    try {
      base64 = await readAsBase64(file);
    } catch {
      sessionStore.getState().notify('No se pudo leer la imagen', true);
      return;
    }
    const result = await run('asset.import', { name: file.name, base64 }, 'Imagen guardada en la biblioteca');
    // The streamer may have opened another overlay meanwhile: then the asset only joins the library.
    if (result.ok && editor.getState().draft?.id === overlayId) {
      updateLayer(layerId, (layer) => ({ ...layer, asset_id: String(result.value) }));
    }
  };

  const changeResolution = (value: string) => {
    const [width, height] = value.split('x').map(Number);
    if (!draft || !width || !height) return;
    setDraft((d) => rescaleOverlay(d, width, height));
    setUrl('');
  };

  /* Pointer editing */
  const beginDrag = (event: PointerEvent<HTMLElement>, layer: OverlayElement, resize: boolean) => {
    event.stopPropagation();
    editor.setState({ selected: layer.id });
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      /* a synthetic pointer cannot be captured */
    }
    drag.current = { pointerX: event.clientX, pointerY: event.clientY, start: { ...layer }, resize };
  };
  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    const node = canvas.current;
    if (!current || !node || !draft) return;
    const shown = node.getBoundingClientRect().width;
    const f = shown > 0 ? draft.width / shown : 1 / scale;
    const dx = (event.clientX - current.pointerX) * f;
    const dy = (event.clientY - current.pointerY) * f;
    const next = dragLayer(current.start, dx, dy, current.resize, draft.width, draft.height);
    updateLayer(current.start.id, () => next);
  };
  const endDrag = () => {
    drag.current = null;
  };

  const onLayerKey = (event: KeyboardEvent<HTMLDivElement>, layer: OverlayElement) => {
    if (!draft) return;
    if (event.key === 'Enter') {
      editor.setState({ selected: layer.id });
      return;
    }
    const move = arrowMoves[event.key];
    if (!move) return;
    event.preventDefault();
    const step = event.shiftKey ? 10 : 1;
    editor.setState({ selected: layer.id });
    updateLayer(layer.id, (l, d) => nudgeLayer(l, move[0] * step, move[1] * step, d.width, d.height));
  };

  const storedOfDraft = draft ? overlays.find((o) => o.id === draft.id) ?? draft : null;
  const shownUrl = overlayDisplayUrl(url, fit);
  const resolutionValue = draft ? `${draft.width}x${draft.height}` : '';
  const customResolution = draft && !resolutions.some(([w, h]) => w === draft.width && h === draft.height);
  const full = (draft?.elements.length ?? 0) >= MAX_LAYERS;
  const imageAssets = assets.filter((a) => a.mime.startsWith('image/'));

  return (
    <div className="overlays-page">
      <TemplateGallery title="Plantillas de overlays" templates={overlayTemplateSet} onUse={(next) => guarded(() => replaceDraft(next))} />

      <Card>
        <SectionHeading eyebrow="GUÍA RÁPIDA" title="Tu overlay en 3 pasos" />
        <ol className="overlay-steps">
          <li>
            <strong>1. Crea</strong>
            <p className="muted">Elige una plantilla y personaliza sus capas. El fondo cuadriculado es transparente.</p>
          </li>
          <li>
            <strong>2. Guarda</strong>
            <p className="muted">Genera la URL local. Para recibir alertas, añade una zona de alertas y configura una plantilla en Alertas.</p>
          </li>
          <li>
            {/* The source size follows the framing and resolution chosen beside the URL (the content box, doubled
                at 2×), so the guide sends the streamer there rather than to the canvas size. */}
            <strong>3. Llévalo a OBS</strong>
            <p className="muted">En OBS: Fuentes → + → Navegador. Pega la URL y usa el ancho y alto que vornalith indica junto a ella. Mantén vornalith abierto.</p>
          </li>
        </ol>
      </Card>

      <div className="notice">
        <MonitorPlay size={16} aria-hidden="true" />
        <span>
          {`${formatCount(clients, 'fuente de navegador conectada', 'fuentes de navegador conectadas')} · Incluye OBS y las vistas previas.`}
          {clients === 0 ? ' Si pruebas una alerta, abre antes su overlay en OBS o con Ver overlay real.' : null}
        </span>
      </div>

      {pendingAction ? (
        <div className="notice discard-question" role="alertdialog" aria-label="Cambios sin guardar">
          <span>Hay cambios sin guardar. ¿Quieres descartarlos?</span>
          <span className="row gap">
            <Button variant="secondary" size="sm" onClick={() => setPendingAction(null)}>
              Seguir editando
            </Button>
            <Button
              variant="destructive"
              size="sm"
              onClick={() => {
                pendingAction.run();
                setPendingAction(null);
              }}
            >
              Descartar cambios
            </Button>
          </span>
        </div>
      ) : null}

      <div className="row gap spread wrap library-bar">
        <span className="muted small">{`${formatCount(overlays.length, 'plantilla guardada', 'plantillas guardadas')} · Funcionan sin Internet`}</span>
        <span className="row gap">
          <SelectInput
            aria-label="Punto de partida"
            value={startKind}
            onChange={(event) => setStartKind(event.currentTarget.value as StartKind)}
            options={startKindLabels.map(([value, label]) => ({ value, label }))}
          />
          <Button
            onClick={() =>
              guarded(() => {
                replaceDraft(newOverlay(startKind));
                setRevealEditor((n) => n + 1);
              })
            }
          >
            <Plus size={15} aria-hidden="true" /> Nuevo overlay
          </Button>
        </span>
      </div>

      <div className="overlay-layout">
        <aside className="overlay-library" aria-label="Mis overlays">
          <span className="eyebrow">Mis overlays</span>
          {overlays.length === 0 ? <p className="muted small">Crea tu primer lienzo y añade elementos.</p> : null}
          {overlays.map((overlay) => (
            <button
              key={overlay.id}
              type="button"
              className={cn('library-item', draft?.id === overlay.id && 'selected')}
              onClick={() => guarded(() => openStored(overlay))}
            >
              <span className="library-thumb" aria-hidden="true">
                <OverlayPreview overlay={overlay} />
              </span>
              <span className="stack">
                <strong className="ellipsis">{overlay.name}</strong>
                <span className="muted small">{`${overlay.width} × ${overlay.height} · ${layerCount(overlay.elements?.length ?? 0)}`}</span>
              </span>
            </button>
          ))}
          {draft ? (
            <div className="layer-list">
              <span className="eyebrow">Capas del lienzo</span>
              {draft.elements
                .slice()
                .reverse()
                .map((layer) => (
                  <button
                    key={layer.id}
                    type="button"
                    className={cn('library-item layer-item', layer.id === selectedId && 'selected')}
                    onClick={() => editor.setState({ selected: layer.id })}
                  >
                    <Layers size={13} aria-hidden="true" />
                    <span className="ellipsis">{layerListLabel(layer)}</span>
                  </button>
                ))}
            </div>
          ) : null}
          <p className="library-hint">Arrastra las capas en el lienzo. Usa el punto inferior para cambiar su tamaño.</p>
        </aside>

        <section className="overlay-editor" aria-label="Editor de overlay" ref={editorSection}>
          {!draft ? (
            <div className="canvas-empty">
              <div className="canvas-guide">
                <div className="empty-icon">
                  <Layers size={20} aria-hidden="true" />
                </div>
                <h3>Tu identidad, capa a capa</h3>
                <p className="muted">Elige una plantilla en el selector superior y pulsa Nuevo overlay.</p>
                <p className="muted">Textos, alertas y objetivos conectados a tu directo.</p>
                <Button onClick={() => guarded(() => replaceDraft(newOverlay(startKind)))}>
                  <Plus size={15} aria-hidden="true" /> Crear overlay
                </Button>
              </div>
            </div>
          ) : (
            <>
              <div className="editor-topbar">
                <TextInput
                  aria-label="Nombre del overlay"
                  className="overlay-name"
                  value={draft.name}
                  onChange={(event) => {
                    const name = event.currentTarget.value;
                    setDraft((d) => ({ ...d, name }));
                  }}
                />
                <span className="row gap">
                  <SelectInput aria-label="Resolución del lienzo" value={resolutionValue} onChange={(event) => changeResolution(event.currentTarget.value)}>
                    {resolutions.map(([w, h, label]) => (
                      <option key={label} value={`${w}x${h}`}>
                        {label}
                      </option>
                    ))}
                    {customResolution ? <option value={resolutionValue}>{`${draft.width} × ${draft.height}`}</option> : null}
                  </SelectInput>
                  <span className={cn('badge', dirty && 'badge-violet')}>{dirty ? 'Sin guardar' : 'Guardado'}</span>
                  <Button disabled={pending} onClick={() => void save()}>
                    <Save size={14} aria-hidden="true" /> Guardar
                  </Button>
                </span>
              </div>

              <div className="editor-toolbar" role="toolbar" aria-label="Añadir capa">
                {layerKindLabels.map(([kind, label]) => (
                  <Button
                    key={kind}
                    variant="secondary"
                    size="sm"
                    disabled={full}
                    onClick={() => {
                      const layer = newLayer(kind);
                      setDraft((d) => (d.elements.length >= MAX_LAYERS ? d : { ...d, elements: [...d.elements, layer] }));
                      editor.setState({ selected: layer.id });
                    }}
                  >
                    <Plus size={12} aria-hidden="true" /> {label}
                  </Button>
                ))}
              </div>

              <div className="editor-stage-area">
                <div
                  ref={canvas}
                  className="editor-canvas"
                  style={{ aspectRatio: `${draft.width} / ${draft.height}` }}
                  onPointerDown={(event) => {
                    if (event.target === event.currentTarget) editor.setState({ selected: null });
                  }}
                  onPointerMove={moveDrag}
                  onPointerUp={endDrag}
                  onLostPointerCapture={endDrag}
                >
                  {draft.elements.length === 0 ? <div className="canvas-placeholder muted">Añade tu primera capa</div> : null}
                  {draft.elements.map((layer) => (
                    <div
                      key={layer.id}
                      role="button"
                      tabIndex={0}
                      aria-label={`Capa ${layerKindLabel(layer.kind)}`}
                      aria-pressed={layer.id === selectedId}
                      className={cn('editor-layer preview-layer', layer.id === selectedId && 'selected')}
                      style={{
                        left: `${(layer.x / draft.width) * 100}%`,
                        top: `${(layer.y / draft.height) * 100}%`,
                        width: `${(layer.width / draft.width) * 100}%`,
                        height: `${(layer.height / draft.height) * 100}%`,
                        color: layer.color,
                        background: layer.kind === 'alert' ? 'transparent' : layer.background,
                        fontSize: `${layer.font_size * scale}px`,
                        padding: `${12 * scale}px`,
                        borderRadius: `${16 * scale}px`,
                        overflow: 'visible',
                      }}
                      onPointerDown={(event) => beginDrag(event, layer, false)}
                      onKeyDown={(event) => onLayerKey(event, layer)}
                    >
                      <LayerPreview layer={layer} />
                      {layer.id === selectedId ? (
                        <span
                          className="resize-handle"
                          aria-hidden="true"
                          data-testid="resize-handle"
                          onPointerDown={(event) => beginDrag(event, layer, true)}
                        />
                      ) : null}
                    </div>
                  ))}
                </div>
                <div className="row spread canvas-foot">
                  <span className="eyebrow">LIENZO LOCAL</span>
                  <span className="canvas-size">{`${layerCount(draft.elements.length)} · Vista escalada`}</span>
                </div>
              </div>

              <div className="editor-bottom">
                <Button disabled={pending} onClick={() => void fetchUrl()}>
                  <Link2 size={14} aria-hidden="true" /> URL del overlay
                </Button>
                <span className="muted small editor-note">OBS: fuente Navegador. LIVE Studio: fuente Enlace; conserva #tiktok.studio.</span>
                <Button variant="ghost" size="icon" aria-label="Eliminar overlay" title="Eliminar overlay" onClick={() => void deleteOverlay()}>
                  <Trash2 size={15} aria-hidden="true" />
                </Button>
              </div>

              {url ? (
                <Card className="url-panel">
                  <FramingPanel overlay={storedOfDraft ?? draft} fit={fit} density={density} onFitChange={setFit} onDensityChange={setDensity} />
                  <div className="row gap wrap">
                    <Button variant="secondary" size="sm" onClick={() => void run('overlay.open', { id: draft.id, fit_content: fit })}>
                      <ExternalLink size={13} aria-hidden="true" /> Ver overlay real
                    </Button>
                    <Button
                      variant="secondary"
                      size="sm"
                      onClick={() => void run('event.simulate', { kind: 'chat' }, 'Mensaje de prueba enviado a los overlays abiertos')}
                    >
                      <MessageSquare size={13} aria-hidden="true" /> Probar mensaje
                    </Button>
                  </div>
                  <ObsUrlField label="URL local para OBS" url={shownUrl}>
                    <Button variant="destructive" size="sm" onClick={() => void revoke()}>
                      <ShieldOff size={13} aria-hidden="true" /> Revocar URL
                    </Button>
                  </ObsUrlField>
                </Card>
              ) : null}
            </>
          )}
        </section>
      </div>

      {draft ? (
        <Card>
          <SectionHeading
            title="Propiedades de la capa"
            description={selected ? layerKindLabel(selected.kind) : undefined}
            action={
              selected ? (
                <>
                  <Button variant="ghost" size="icon" aria-label="Bajar capa" title="Bajar capa" onClick={() => setDraft((d) => ({ ...d, elements: swapLayer(d.elements, selected.id, -1) }))}>
                    <ArrowDown size={15} aria-hidden="true" />
                  </Button>
                  <Button variant="ghost" size="icon" aria-label="Subir capa" title="Subir capa" onClick={() => setDraft((d) => ({ ...d, elements: swapLayer(d.elements, selected.id, 1) }))}>
                    <ArrowUp size={15} aria-hidden="true" />
                  </Button>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label="Duplicar capa"
                    title="Duplicar capa"
                    onClick={() => {
                      const current = editor.getState().draft;
                      if (!current || current.elements.length >= MAX_LAYERS) return;
                      const copy = duplicateLayer(selected, current.width, current.height);
                      editor.setState({ draft: { ...current, elements: [...current.elements, copy] }, selected: copy.id });
                    }}
                  >
                    <Copy size={15} aria-hidden="true" />
                  </Button>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label="Eliminar capa"
                    title="Eliminar capa"
                    onClick={() => {
                      setDraft((d) => ({ ...d, elements: d.elements.filter((l) => l.id !== selected.id) }));
                      editor.setState({ selected: null });
                    }}
                  >
                    <Trash2 size={15} aria-hidden="true" />
                  </Button>
                </>
              ) : undefined
            }
          />
          {selected ? (
            <LayerFields layer={selected} overlay={draft} imageAssets={imageAssets} onImport={importImage} />
          ) : (
            <p className="muted small">Selecciona una capa en el lienzo para editarla. Importa imágenes y sonidos desde Configuración.</p>
          )}
        </Card>
      ) : null}
    </div>
  );
}

function LayerFields({
  layer,
  overlay,
  imageAssets,
  onImport,
}: {
  layer: OverlayElement;
  overlay: OverlayDocument;
  imageAssets: ReadonlyArray<{ id: string; name: string }>;
  onImport: (file: File) => void;
}) {
  const W = overlay.width;
  const H = overlay.height;
  const set = (change: (layer: OverlayElement) => Partial<OverlayElement>) => updateLayer(layer.id, (l) => ({ ...l, ...change(l) }));
  const numberField = (label: string, value: number, apply: (n: number) => Partial<OverlayElement>, attrs: { min?: number; max?: number } = {}) => (
    <Field label={label}>
      <TextInput type="number" value={String(value)} {...attrs} onChange={(event) => { const n = numberOf(event.currentTarget.value); set(() => apply(n)); }} />
    </Field>
  );
  return (
    <div className="layer-fields">
      <div className="form-grid-four">
        {numberField('Posición X', layer.x, (n) => ({ x: clamp(n, 0, W - layer.width) }))}
        {numberField('Posición Y', layer.y, (n) => ({ y: clamp(n, 0, H - layer.height) }))}
        {numberField('Ancho', layer.width, (n) => ({ width: clamp(n, MIN_LAYER_SIZE, W - layer.x) }))}
        {numberField('Alto', layer.height, (n) => ({ height: clamp(n, MIN_LAYER_SIZE, H - layer.y) }))}
      </div>
      {layer.kind === 'image' ? (
        <div className="form-grid">
          <Field label="Imagen de la biblioteca">
            <ItemSelect value={layer.asset_id ?? ''} none="Selecciona una imagen" items={imageAssets} onChange={(id) => set(() => ({ asset_id: id === '' ? null : id }))} />
          </Field>
          <div className="field">
            <span>Importar imagen o GIF</span>
            <FileButton accept="image/png,image/jpeg,image/gif,image/webp" onFile={onImport}>
              <Upload size={14} aria-hidden="true" /> Importar imagen o GIF
            </FileButton>
            <small>PNG, JPEG, GIF o WebP. Se guarda localmente; no necesitas subirlo a Internet.</small>
          </div>
        </div>
      ) : null}
      <Field label="Texto" hint="Variables: {user}, {value}, {message}">
        <TextInput value={layer.text} maxLength={2000} onChange={(event) => { const text = event.currentTarget.value; set(() => ({ text })); }} />
      </Field>
      <div className="form-grid-four">
        <Field label="Color del texto">
          <TextInput type="color" value={layer.color} onChange={(event) => { const color = event.currentTarget.value.toLowerCase(); set(() => ({ color })); }} />
        </Field>
        <Field label="Fondo">
          <TextInput type="color" value={layer.background} onChange={(event) => { const background = event.currentTarget.value.toLowerCase(); set(() => ({ background })); }} />
        </Field>
        <Field label="Animación">
          <SelectInput
            value={layer.animation}
            onChange={(event) => { const animation = event.currentTarget.value; set(() => ({ animation })); }}
            options={animations.map(([value, label]) => ({ value, label }))}
          />
        </Field>
        {numberField('Tamaño de fuente', layer.font_size, (n) => ({ font_size: n }), { min: 8, max: 200 })}
      </div>
      <div className="form-grid-four">
        {layer.kind === 'counter' || layer.kind === 'progress' ? numberField('Valor', layer.value, (n) => ({ value: n })) : null}
        {layer.kind === 'progress' ? numberField('Objetivo', layer.goal, (n) => ({ goal: n }), { min: 1 }) : null}
        {layer.kind === 'timer' ? numberField('Duración en segundos', layer.duration_secs, (n) => ({ duration_secs: n }), { min: 0, max: 86400 }) : null}
      </div>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'overlays', component: OverlaysScreen };
