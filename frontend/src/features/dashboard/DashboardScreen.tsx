import type { ReactNode } from 'react';
import {
  ArrowRight,
  AudioWaveform,
  Bell,
  Check,
  ChevronRight,
  Layers,
  Monitor,
  Plug,
  Radio,
  Workflow,
} from 'lucide-react';
import { eventKindLabel, sessionStore, type Snapshot } from '../../bridge';
import { Button, Card, EmptyState, OverlayPreview, SectionHeading, StatusBadge, TextLink, cn, formatCount, formatTime } from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import './DashboardScreen.css';

const go = (id: string) => sessionStore.getState().setPage(id);

const isLinked = (state: string | undefined) => state === 'connected' || state === 'authorized';

/** The dashboard's figures, from the snapshot. */
export function dashboardFigures(snapshot: Snapshot) {
  return {
    connectedPlatforms: [snapshot.twitch?.state, snapshot.youtube?.state].filter(isLinked).length,
    recentEvents: (snapshot.events ?? []).slice(0, 6),
    enabledRules: (snapshot.rules ?? []).filter((rule) => rule.enabled === true).length,
  };
}

function WelcomeBanner({ obsConnected }: { obsConnected: boolean }) {
  return (
    <section className="welcome-banner">
      <div className="welcome-copy">
        <span className="badge badge-violet">
          <AudioWaveform size={12} aria-hidden="true" /> TU DIRECTO EMPIEZA AQUÍ
        </span>
        <h2>
          Menos ventanas.
          <br />
          Más conexión.
        </h2>
        <p>
          OBS, alertas y automatizaciones.
          <br />
          Tu estudio trabaja contigo.
        </p>
        {obsConnected ? (
          <Button onClick={() => go('overlays')}>
            Crear un overlay <ArrowRight size={15} aria-hidden="true" />
          </Button>
        ) : (
          <Button onClick={() => go('obs')}>
            Conectar mi OBS <ArrowRight size={15} aria-hidden="true" />
          </Button>
        )}
      </div>
      <div className="signal-art" aria-hidden="true">
        <span className="signal-orbit orbit-one" />
        <span className="signal-orbit orbit-two" />
        <span className="signal-orbit orbit-three" />
        <span className="signal-core">
          <AudioWaveform size={30} />
        </span>
        <span className="signal-chip chip-obs">OBS Studio</span>
        <span className="signal-chip chip-live">Tu próximo directo</span>
        <span className="signal-chip chip-alert">Cada interacción cuenta</span>
        <span className="signal-star">✦</span>
      </div>
    </section>
  );
}

function Metric({ title, icon, value, note }: { title: string; icon: ReactNode; value: ReactNode; note: ReactNode }) {
  return (
    <Card>
      <div className="metric-top">
        <span>{title}</span>
        {icon}
      </div>
      <div className="metric-value">{value}</div>
      <div className="metric-note">{note}</div>
    </Card>
  );
}

const setupSteps = [
  { name: 'Conecta OBS Studio', target: 'obs' },
  { name: 'Vincula tu plataforma', target: 'integrations' },
  { name: 'Crea tu primer overlay', target: 'overlays' },
  { name: 'Configura una alerta', target: 'alerts' },
] as const;

export function DashboardScreen({ snapshot }: ScreenProps) {
  const { connectedPlatforms, recentEvents, enabledRules } = dashboardFigures(snapshot);
  const obs = snapshot.obs;
  const obsConnected = obs?.state === 'connected';
  const overlay = snapshot.overlays?.[0];
  const events = snapshot.events ?? [];
  const done = [obsConnected, connectedPlatforms > 0, (snapshot.overlays?.length ?? 0) > 0, (snapshot.alerts?.length ?? 0) > 0];

  return (
    <div className="dashboard">
      <WelcomeBanner obsConnected={obsConnected} />

      <div className="metrics">
        <Metric
          title="OBS Studio"
          icon={<Monitor size={16} aria-hidden="true" />}
          value={obsConnected ? 'Conectado' : 'Sin conexión'}
          note={obsConnected ? <StatusBadge state={obs.state} label={obs.scene ? obs.scene : 'Sin escena'} /> : 'Conecta para empezar'}
        />
        <Metric
          title="Plataformas"
          icon={<Plug size={16} aria-hidden="true" />}
          value={
            <>
              {connectedPlatforms} <small>/ 2 conectadas</small>
            </>
          }
          note="Twitch · YouTube"
        />
        <Metric
          title="Automatizaciones"
          icon={<Workflow size={16} aria-hidden="true" />}
          value={
            <>
              {enabledRules} <small>activas</small>
            </>
          }
          note={formatCount(snapshot.active_jobs ?? 0, 'ejecución en curso', 'ejecuciones en curso')}
        />
        <Metric
          title="Sesión de OBS"
          icon={<Radio size={16} aria-hidden="true" />}
          value={obs?.live ? 'En directo' : 'Fuera de directo'}
          note={obs?.recording ? 'Grabación activa' : 'Grabación inactiva'}
        />
      </div>

      <div className="dashboard-columns">
        <div className="dashboard-left">
          <Card>
            <SectionHeading eyebrow="OVERLAYS" title="Tu escenario" action={<TextLink onClick={() => go('overlays')}>Abrir editor</TextLink>} />
            {overlay ? (
              <div className="dashboard-preview">
                <OverlayPreview overlay={overlay} />
                <div className="row gap muted">
                  <Layers size={14} aria-hidden="true" />
                  <span>{overlay.name}</span>
                  <span>
                    {overlay.width} × {overlay.height}
                  </span>
                </div>
              </div>
            ) : (
              <div className="canvas-empty">
                <div className="canvas-guide">
                  <span className="empty-icon">
                    <Layers size={20} aria-hidden="true" />
                  </span>
                  <h3>Hazlo tuyo.</h3>
                  <p className="muted">
                    Añade tu primer overlay y dale
                    <br />
                    una identidad a tu transmisión.
                  </p>
                  <Button variant="secondary" size="sm" onClick={() => go('overlays')}>
                    Crear un overlay
                  </Button>
                </div>
                <span className="canvas-caption">LIENZO LOCAL · 1920 × 1080</span>
              </div>
            )}
          </Card>
          <Card className="quick-actions">
            <SectionHeading title="Dale vida a tu directo" />
            {[
              { icon: Bell, title: 'Diseña una alerta', text: 'Celebra cada nueva conexión', target: 'alerts' },
              { icon: Workflow, title: 'Crea una regla', text: 'Deja que tu estudio reaccione', target: 'automations' },
              { icon: Radio, title: 'Invita a participar', text: 'Ruletas, sorteos y votaciones', target: 'interactions' },
            ].map(({ icon: Icon, title, text, target }) => (
              <button key={target} type="button" onClick={() => go(target)}>
                <span className="quick-icon">
                  <Icon size={17} aria-hidden="true" />
                </span>
                <span className="stack">
                  <strong>{title}</strong>
                  <small className="muted">{text}</small>
                </span>
                <ChevronRight size={15} aria-hidden="true" />
              </button>
            ))}
          </Card>
        </div>

        <div className="dashboard-right">
          <Card>
            <SectionHeading title="Actividad reciente" action={<span className="badge">{events.length}</span>} />
            {recentEvents.length > 0 ? (
              <ul className="event-list">
                {recentEvents.map((event, index) => (
                  <li key={event.id ?? index} className="event-row">
                    <span className={cn('event-icon', event.simulated && 'simulated')}>
                      <Bell size={14} aria-hidden="true" />
                    </span>
                    <span className="stack">
                      <strong>{event.user}</strong>
                      <small className="muted">
                        {eventKindLabel(event.kind)}
                        {event.simulated ? ' · prueba' : ''}
                      </small>
                    </span>
                    <time className="muted">{formatTime(event.at)}</time>
                  </li>
                ))}
              </ul>
            ) : (
              <EmptyState
                icon={<AudioWaveform size={20} aria-hidden="true" />}
                title="Tu comunidad aparecerá aquí"
                text="Conecta una plataforma o envía un evento de prueba."
              />
            )}
            <div className="card-foot">
              <span className="dot" aria-hidden="true" /> Los eventos se guardan en tu equipo
            </div>
          </Card>
          <Card className="setup-card">
            <SectionHeading eyebrow="PRIMEROS PASOS" title="Prepara tu estudio" />
            <div className="setup-steps">
              {setupSteps.map((step, index) => (
                <button key={step.target} type="button" onClick={() => go(step.target)}>
                  {done[index] ? (
                    <span className="step-done" aria-label="Hecho">
                      <Check size={13} aria-hidden="true" />
                    </span>
                  ) : (
                    <span className="step-number">{String(index + 1).padStart(2, '0')}</span>
                  )}
                  <span>{step.name}</span>
                  <ChevronRight size={15} aria-hidden="true" />
                </button>
              ))}
            </div>
          </Card>
        </div>
      </div>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'dashboard', component: DashboardScreen };
