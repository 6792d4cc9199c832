import { useRef, useState } from 'react';
import { Bell, ExternalLink, Image as ImageIcon, Link2, MessageCircle, Plus, Save, Send, Trash2 } from 'lucide-react';
import { eventKindLabel, eventKindLabels, sessionStore, useOpRunner, type AlertTemplate, type OverlayDocument } from '../../bridge';
import {
  Button,
  Card,
  EmptyState,
  Field,
  ItemSelect,
  ObsUrlField,
  SectionHeading,
  SelectInput,
  StatusBadge,
  TemplateGallery,
  TextInput,
  ToggleRow,
  cn,
  newId,
  numberOf,
  useAssetPreview,
  type Template,
} from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { FramingPanel, obsSourceSize } from '../overlays/FramingPanel';
import { newOverlay, overlayDisplayUrl } from '../overlays/overlayModel';
import './AlertsScreen.css';

export function newAlert(): AlertTemplate {
  return {
    id: newId(),
    name: 'Nueva alerta',
    enabled: true,
    kind: 'follow',
    text: '¡Gracias por seguirnos, {user}!',
    color: '#c5b3ff',
    duration_ms: 5000,
    cooldown_secs: 5,
    priority: 5,
    volume: 0.6,
    sound_id: null,
    image_id: null,
    min_value: 0,
  };
}

const fromTemplate = (name: string, kind: string, text: string, color: string): AlertTemplate => ({
  id: newId(),
  name,
  enabled: false,
  kind,
  text,
  color,
  duration_ms: 6000,
  cooldown_secs: 5,
  priority: 5,
  volume: 0.6,
  sound_id: null,
  image_id: null,
  min_value: 0,
});

export const alertTemplateSet: ReadonlyArray<Template<AlertTemplate>> = [
  {
    id: 'welcome',
    name: 'Bienvenida violeta',
    description: 'Celebra nuevos seguidores con un mensaje de tu comunidad.',
    create: () => fromTemplate('Bienvenida violeta', 'follow', '¡Bienvenido a la comunidad, {user}!', '#c5b3ff'),
  },
  {
    id: 'gift',
    name: 'Regalo dorado',
    description: 'Agradece los regalos de TikTok y muestra su valor.',
    create: () => fromTemplate('Regalo dorado', 'gift', '¡Gracias, {user}! {message} · {value}', '#f5cf75'),
  },
  {
    id: 'subscription',
    name: 'Club esmeralda',
    description: 'Una bienvenida especial para las suscripciones.',
    create: () => fromTemplate('Club esmeralda', 'subscription', '¡{user} ya es parte del club!', '#78e1bf'),
  },
];

/** The alert text with sample values in place of its variables. */
export function alertPreviewText(text: string): string {
  return text.split('{user}').join('Streamer').split('{value}').join('1').split('{message}').join('¡Hola!');
}

/** The duration badge: 6000 ms reads "6 s", 2500 ms "2.5 s". */
export const durationBadge = (ms: number) => `${ms / 1000} s`;

const hasAlertLayer = (overlay: OverlayDocument) => (overlay.elements ?? []).some((layer) => layer.kind === 'alert');

function AlertPreview({ alert }: { alert: AlertTemplate }) {
  const image = useAssetPreview(alert.image_id);
  return (
    <div className="alert-preview">
      <div className="stack alert-preview-body">
        {image ? (
          <img className="alert-preview-image" src={image} alt="" draggable={false} />
        ) : (
          <span className="empty-icon" aria-hidden="true">
            <ImageIcon size={20} />
          </span>
        )}
        <strong className="alert-preview-text" style={{ color: alert.color }}>
          {alertPreviewText(alert.text)}
        </strong>
        <span className="eyebrow">VISTA PREVIA DEL DISEÑO</span>
      </div>
    </div>
  );
}

export function AlertsScreen({ snapshot }: ScreenProps) {
  const { pending, run } = useOpRunner();
  const [edited, setEdited] = useState<AlertTemplate | null>(null);
  const outputRef = useRef<HTMLElement>(null);
  const alerts = snapshot.alerts ?? [];
  const overlays = snapshot.overlays ?? [];
  const assets = snapshot.assets ?? [];
  const images = assets.filter((a) => a.mime.startsWith('image/'));
  const sounds = assets.filter((a) => a.mime.startsWith('audio/'));

  const set = (changes: Partial<AlertTemplate>) => setEdited((current) => (current ? { ...current, ...changes } : current));

  const save = () => {
    if (edited) void run('document.save', { bucket: 'alerts', document: edited }, 'Alerta guardada');
  };

  const test = async () => {
    if (!edited) return;
    if (!overlays.some(hasAlertLayer)) {
      const region = outputRef.current;
      region?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
      region?.focus({ preventScroll: true });
      sessionStore.getState().notify('Pulsa URL del overlay debajo del editor para preparar la salida');
      return;
    }
    const template = edited;
    const saved = await run('document.save', { bucket: 'alerts', document: template });
    if (!saved.ok) return;
    const result = await run('alert.test', { id: template.id });
    if (!result.ok) return;
    sessionStore
      .getState()
      .notify(
        result.value?.played === true
          ? 'Prueba emitida. Se verá en las fuentes abiertas con Zona de alertas; abre la URL si no aparece.'
          : 'Cooldown activo; espera antes de repetir',
      );
  };

  const remove = async () => {
    if (!edited) return;
    await run('document.delete', { bucket: 'alerts', id: edited.id });
    setEdited(null);
  };

  const tiktok = String(snapshot.tiktok?.state ?? 'disconnected');
  const twitch = String(snapshot.twitch?.state ?? 'disconnected');

  return (
    <div className="alerts-page">
      <div className="row gap wrap connector-row">
        <span className="badge">
          <StatusBadge state={tiktok} label={`TikTok · ${tiktok}`} />
        </span>
        <span className="badge">
          <StatusBadge state={twitch} label={`Twitch · ${twitch}`} />
        </span>
        <Button variant="secondary" size="sm" onClick={() => sessionStore.getState().setPage('chat')}>
          <MessageCircle size={13} aria-hidden="true" /> Conectar chat
        </Button>
        <details className="disclosure">
          <summary>Condiciones de activación</summary>
          <p className="muted small">
            Habilita la alerta y conecta el chat. Se aplican el valor mínimo y el cooldown. En regalos de TikTok se cuenta el total de
            diamantes del combo terminado.
          </p>
        </details>
      </div>

      <TemplateGallery title="Plantillas de alertas" templates={alertTemplateSet} onUse={setEdited} />

      <div className="row gap spread">
        <h2 className="page-subtitle">Cada interacción merece su momento.</h2>
        <Button onClick={() => setEdited(newAlert())}>
          <Plus size={15} aria-hidden="true" /> Nueva alerta
        </Button>
      </div>

      <div className="rules-layout alerts-layout">
        <Card className="rules-library">
          <SectionHeading title="Biblioteca de alertas" />
          {alerts.length === 0 ? (
            <EmptyState icon={<Bell size={20} />} title="Celebra el próximo momento" text="Crea una alerta y añade una zona de alertas en tu overlay." />
          ) : (
            alerts.map((alert) => (
              <button
                key={alert.id}
                type="button"
                className={cn('rule-item', edited?.id === alert.id && 'selected')}
                onClick={() => setEdited(structuredClone(alert))}
              >
                <span className="stack">
                  <strong className="ellipsis">{alert.name}</strong>
                  <span className="muted small">{`${eventKindLabel(alert.kind)} · ${alert.enabled ? 'Activa' : 'Pausada'}`}</span>
                </span>
                <span className="badge">{durationBadge(alert.duration_ms)}</span>
              </button>
            ))
          )}
        </Card>

        <div className="stack alerts-main">
          <Card>
            <SectionHeading
              title="Editor de alerta"
              action={
                edited ? (
                  <Button variant="ghost" size="icon" aria-label="Eliminar alerta" title="Eliminar alerta" onClick={() => void remove()}>
                    <Trash2 size={15} aria-hidden="true" />
                  </Button>
                ) : undefined
              }
            />
            {!edited ? (
              <EmptyState icon={<Bell size={20} />} title="Diseña tu próxima alerta" text="Selecciona una alerta o crea una nueva." />
            ) : (
              <div className="alert-editor">
                <AlertPreview alert={edited} />
                <div className="form-grid">
                  <Field label="Nombre">
                    <TextInput value={edited.name} onChange={(e) => set({ name: e.currentTarget.value })} />
                  </Field>
                  <Field label="Evento">
                    <SelectInput
                      value={edited.kind}
                      onChange={(e) => set({ kind: e.currentTarget.value })}
                      options={eventKindLabels.map(([value, label]) => ({ value, label }))}
                    />
                  </Field>
                </div>
                <div className="form-grid-three alert-message-row">
                  <Field label="Mensaje" hint="Variables: {user}, {value}, {message}">
                    <TextInput value={edited.text} onChange={(e) => set({ text: e.currentTarget.value })} />
                  </Field>
                  <Field label="Color">
                    <TextInput type="color" value={edited.color} onChange={(e) => set({ color: e.currentTarget.value })} />
                  </Field>
                  <Field label="Duración (ms)">
                    <TextInput type="number" min={500} max={30000} step={500} value={String(edited.duration_ms)} onChange={(e) => set({ duration_ms: numberOf(e.currentTarget.value) })} />
                  </Field>
                </div>
                <div className="form-grid-three">
                  <Field label="Cooldown (s)">
                    <TextInput type="number" min={0} max={3600} value={String(edited.cooldown_secs)} onChange={(e) => set({ cooldown_secs: numberOf(e.currentTarget.value) })} />
                  </Field>
                  <Field label="Prioridad">
                    <TextInput type="number" min={0} max={10} value={String(edited.priority)} onChange={(e) => set({ priority: numberOf(e.currentTarget.value) })} />
                  </Field>
                  <Field label="Valor mínimo del evento">
                    <TextInput type="number" value={String(edited.min_value)} onChange={(e) => set({ min_value: numberOf(e.currentTarget.value) })} />
                  </Field>
                </div>
                <div className="form-grid">
                  <Field label="Imagen / GIF">
                    <ItemSelect value={edited.image_id ?? ''} none="Sin imagen" items={images} onChange={(id) => set({ image_id: id || null })} />
                  </Field>
                  <Field label="Sonido">
                    <ItemSelect value={edited.sound_id ?? ''} none="Sin sonido" items={sounds} onChange={(id) => set({ sound_id: id || null })} />
                  </Field>
                </div>
                <Field label={`Volumen · ${Math.round(edited.volume * 100)}%`}>
                  <input type="range" min={0} max={1} step={0.05} value={edited.volume} onChange={(e) => set({ volume: Number(e.currentTarget.value) })} />
                </Field>
                <ToggleRow label="Alerta habilitada" checked={edited.enabled} onChange={(enabled) => set({ enabled })} />
                <div className="row gap wrap card-actions">
                  <Button disabled={pending} onClick={save}>
                    <Save size={14} aria-hidden="true" /> Guardar
                  </Button>
                  <Button variant="secondary" disabled={pending} onClick={() => void test()}>
                    <Send size={14} aria-hidden="true" /> Probar en OBS
                  </Button>
                </div>
              </div>
            )}
          </Card>
          <AlertOutputPanel overlays={overlays} regionRef={outputRef} busyOp={pending} run={run} />
        </div>
      </div>
    </div>
  );
}

function AlertOutputPanel({
  overlays,
  regionRef,
  busyOp,
  run,
}: {
  overlays: OverlayDocument[];
  regionRef: React.RefObject<HTMLElement | null>;
  busyOp: boolean;
  run: ReturnType<typeof useOpRunner>['run'];
}) {
  const [chosenId, setChosenId] = useState('');
  const [held, setHeld] = useState<{ url: string; id: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [fit, setFit] = useState(true);
  const [density, setDensity] = useState(2);

  const candidates = overlays.filter(hasAlertLayer);
  const chosen = candidates.find((o) => o.id === chosenId) ?? candidates[0];

  const obtain = async (target: OverlayDocument | undefined) => {
    setBusy(true);
    try {
      let overlay = target;
      if (!overlay) {
        const created = newOverlay('alerts');
        const saved = await run('document.save', { bucket: 'overlays', document: created });
        if (!saved.ok) return;
        overlay = created;
      }
      const id = overlay.id;
      setChosenId(id);
      const result = await run('overlay.url', { id });
      if (result.ok) setHeld({ url: String(result.value), id });
    } finally {
      setBusy(false);
    }
  };

  const shown = held && chosen && held.id === chosen.id ? overlayDisplayUrl(held.url, fit) : '';
  const size = chosen ? obsSourceSize(chosen, fit, density) : null;

  return (
    <section ref={regionRef} className="card alert-output" tabIndex={-1} role="region" aria-label="Salida de alertas">
      <SectionHeading eyebrow="OBS · LIVE STUDIO" title="Salida de alertas" />
      {candidates.length > 1 ? (
        <Field label="Overlay con zona de alertas">
          <SelectInput
            value={chosen?.id ?? ''}
            onChange={(event) => {
              const next = candidates.find((o) => o.id === event.currentTarget.value);
              setChosenId(event.currentTarget.value);
              setHeld(null);
              void obtain(next);
            }}
            options={candidates.map((o) => ({ value: o.id, label: `${o.name} · ${o.width} × ${o.height}` }))}
          />
        </Field>
      ) : null}
      <div className="row gap wrap">
        <Button disabled={busy || busyOp} onClick={() => void obtain(chosen)}>
          <Link2 size={14} aria-hidden="true" /> URL del overlay
        </Button>
      </div>
      {shown && chosen && size ? (
        <>
          <ObsUrlField label="URL de alertas para OBS" url={shown}>
            <Button variant="secondary" size="sm" onClick={() => void run('overlay.open', { id: chosen.id, fit_content: fit })}>
              <ExternalLink size={13} aria-hidden="true" /> Abrir vista real
            </Button>
          </ObsUrlField>
          <p className="help">{`Fuente Navegador en OBS · Ancho ${size.width} · Alto ${size.height}. Mantén vornalith abierto.`}</p>
          <p className="help">LIVE Studio: Añadir fuente → Enlace. Pega la URL completa, incluido #tiktok.studio.</p>
          <details className="disclosure">
            <summary>Encuadre y resolución</summary>
            <FramingPanel overlay={chosen} fit={fit} density={density} onFitChange={setFit} onDensityChange={setDensity} />
          </details>
        </>
      ) : (
        <p className="muted small">
          {candidates.length > 0
            ? 'Genera el enlace para mostrar tus alertas en OBS o LIVE Studio.'
            : 'Genera el enlace para preparar tu salida de alertas.'}
        </p>
      )}
    </section>
  );
}

export const screen: ScreenEntry = { id: 'alerts', component: AlertsScreen };
