// The integrations screen: the Twitch card, the YouTube card and the VELMORA card beside it, and
// the promises about the connections across.
import { KeyRound, Server, ShieldCheck, Unplug } from 'lucide-react';
import { useOpRunner } from '../../bridge';
import { Card, SectionHeading } from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { usePlatformConfig } from './platformConfig';
import { TwitchCard } from './TwitchCard';
import { YouTubeCard } from './YouTubeCard';
import './IntegrationsScreen.css';

function VelmoraCard() {
  return (
    <Card className="velmora-card">
      <SectionHeading eyebrow="CONEXIÓN FUTURA" title="VELMORA" action={<span className="badge">Pendiente de API</span>} />
      <p className="muted platform-intro">
        Overlays para servidores Minecraft administrados por VELMORA. El contrato contempla eventos versionados y autorización por servidor.
      </p>
      <p className="velmora-line">
        <Server size={14} aria-hidden="true" /> Aplicaciones independientes
      </p>
      <p className="help">
        La conexión se habilitará cuando exista una API autenticada compatible. El acceso directo a la base de datos no forma parte del conector.
      </p>
    </Card>
  );
}

const securityPromises = [
  { icon: ShieldCheck, title: 'Permisos mínimos', text: 'Selecciona las funciones de Twitch antes de autorizar.' },
  { icon: KeyRound, title: 'Secretos en tu equipo', text: 'Los tokens se almacenan en el almacén seguro del sistema.' },
  { icon: Unplug, title: 'Revocación disponible', text: 'Desconecta cada cuenta desde este panel o desde el proveedor.' },
];

function SecurityCard() {
  return (
    <Card>
      <SectionHeading title="Tus conexiones, bajo tu control" />
      <ul className="security-grid integrations-security">
        {securityPromises.map(({ icon: Icon, title, text }) => (
          <li key={title} className="security-item">
            <span className="quick-icon">
              <Icon size={15} aria-hidden="true" />
            </span>
            <span className="stack">
              <strong>{title}</strong>
              <span className="muted">{text}</span>
            </span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function IntegrationsScreen({ snapshot }: ScreenProps) {
  // One runner for every card, so one pending flag holds all their buttons.
  const runner = useOpRunner();
  const config = usePlatformConfig();
  return (
    <div className="integrations-page">
      <div className="integrations-columns">
        <TwitchCard status={snapshot.twitch} stored={snapshot.twitch_config} config={config} runner={runner} />
        <div className="integrations-side">
          <YouTubeCard status={snapshot.youtube} stored={snapshot.youtube_config} config={config} runner={runner} />
          <VelmoraCard />
        </div>
      </div>
      <SecurityCard />
    </div>
  );
}

export const screen: ScreenEntry = { id: 'integrations', component: IntegrationsScreen };
