import { useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ExternalLink, KeyRound, ListVideo, LogIn, MessageSquareText, RotateCcw, Server, ShieldCheck, Unplug } from 'lucide-react';
import {
  PLATFORM_CONFIG_KEY,
  callOp,
  googleSignInSecret,
  isDesktop,
  openExternalLink,
  platformClientIds,
  storedTwitchClientId,
  twitchQueryRows,
  twitchResumeInput,
  twitchStatusOf,
  useOpRunner,
  youtubeBroadcasts,
  youtubeBroadcastsKey,
  youtubeStatusOf,
  errorText,
  sessionStore,
  type OpRunner,
  type PlatformClientIds,
  type TwitchConfig,
  type TwitchDeviceCode,
  type TwitchFeature,
  type TwitchQueryResource,
} from '../bridge';
import { Button, Card, Field, SectionHeading, StatusBadge, TextInput, ToggleRow, formatCount } from '../components';
import type { ScreenEntry, ScreenProps } from '../shell/registry';
import './IntegrationsScreen.css';

/** The features a Twitch sign-in can ask for, in the order the card lists them. */
export const twitchFeatureLabels: ReadonlyArray<{ feature: TwitchFeature; label: string }> = [
  { feature: 'follow', label: 'Seguidores' },
  { feature: 'subscription', label: 'Suscripciones' },
  { feature: 'cheer', label: 'Cheers' },
  { feature: 'redemption', label: 'Canjes de puntos' },
  { feature: 'poll', label: 'Encuestas' },
  { feature: 'prediction', label: 'Predicciones' },
  { feature: 'chat', label: 'Lectura del chat' },
  { feature: 'chat.write', label: 'Enviar mensajes / bot' },
];

/** What the connected card can look up on Twitch. */
export const twitchQueryResources: ReadonlyArray<{ resource: TwitchQueryResource; label: string }> = [
  { resource: 'channels', label: 'Información del canal' },
  { resource: 'clips', label: 'Clips' },
  { resource: 'streams', label: 'Estado del directo' },
  { resource: 'polls', label: 'Encuestas' },
  { resource: 'predictions', label: 'Predicciones' },
];

/** Minutes left on a device code, rounded up. */
export const expiryMinutes = (expiresInSecs: number) => Math.ceil(expiresInSecs / 60);

/** The first id that is not empty: the typed one, then the one stored by the last sign-in (Twitch), then the publisher's. */
export const effectiveClientId = (...ids: string[]) => ids.find((id) => id !== '') ?? '';

interface PlatformConfig {
  ids: PlatformClientIds;
  /** The publisher's configuration has been answered, or its fetch failed. */
  settled: boolean;
}

/** The publisher's configuration, read once per page inside the desktop application. */
function usePlatformConfig(): PlatformConfig {
  const query = useQuery({
    queryKey: PLATFORM_CONFIG_KEY,
    queryFn: () => callOp('account.config'),
    enabled: isDesktop(),
    staleTime: Infinity,
    retry: false,
  });
  return { ids: platformClientIds(query.data), settled: query.isSuccess || query.isError };
}

/** A platform card's title: the platform's mark on its coloured tile, then its name. */
function PlatformTitle({ logo, mark, name }: { logo: string; mark: ReactNode; name: string }) {
  return (
    <span className="platform-title">
      <span className={`platform-logo ${logo}`}>{mark}</span>
      {name}
    </span>
  );
}

function TwitchMark() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" aria-hidden="true">
      <path d="M4 3h16v11l-5 5h-4l-3 3v-3H4z" />
      <path d="M10.5 8v4M15 8v4" strokeLinecap="round" />
    </svg>
  );
}

function DeviceCodeBox({ code }: { code: TwitchDeviceCode }) {
  return (
    <div className="device-box" role="status">
      <span className="eyebrow">Código alternativo de autorización</span>
      <strong className="device-code">{code.user_code}</strong>
      <Button variant="secondary" size="sm" onClick={() => void openExternalLink(code.verification_uri)}>
        <ExternalLink size={13} aria-hidden="true" /> Abrir Twitch
      </Button>
      <p className="help">
        {`La conexión se completará automáticamente al aceptar en Twitch. Si te pide un código, utiliza el de arriba. Caduca en ${formatCount(expiryMinutes(code.expires_in), 'minuto', 'minutos')}.`}
      </p>
    </div>
  );
}

function TwitchQueries({ runner }: { runner: OpRunner }) {
  const [reply, setReply] = useState<{ value: unknown } | null>(null);
  const query = async (resource: TwitchQueryResource) => {
    const result = await runner.run('twitch.query', { resource });
    setReply(result.ok ? { value: result.value } : null);
  };
  const rows = reply ? twitchQueryRows(reply.value) : [];
  return (
    <div className="twitch-queries">
      <div className="row gap wrap">
        {twitchQueryResources.map(({ resource, label }) => (
          <Button key={resource} variant="secondary" size="sm" disabled={runner.pending} onClick={() => void query(resource)}>
            {label}
          </Button>
        ))}
      </div>
      {reply ? (
        <ul className="integration-results">
          {rows.length === 0 ? (
            <li className="muted">La consulta no devolvió resultados.</li>
          ) : (
            rows.map((row, index) => (
              <li key={index} className="integration-result">
                <strong>{row.name ?? 'Canal'}</strong>
                <span className="muted">{row.detail ?? ''}</span>
              </li>
            ))
          )}
        </ul>
      ) : null}
    </div>
  );
}

interface TwitchCardProps {
  status: ScreenProps['snapshot']['twitch'];
  stored: ScreenProps['snapshot']['twitch_config'];
  config: PlatformConfig;
  runner: OpRunner;
}

function TwitchCard({ status, stored, config, runner }: TwitchCardProps) {
  const { pending, run } = runner;
  const twitch = twitchStatusOf(status);
  const [typedId, setTypedId] = useState('');
  const [features, setFeatures] = useState<TwitchFeature[]>(['chat']);
  const [deviceCode, setDeviceCode] = useState<TwitchDeviceCode | null>(null);
  // The stored id outlives the screen and the app, so the field and "Recuperar sesión" agree.
  const clientId = effectiveClientId(typedId, storedTwitchClientId(stored), config.ids.twitch);

  const toggleFeature = (feature: TwitchFeature, on: boolean) =>
    setFeatures((list) => (on ? [...list.filter((f) => f !== feature), feature] : list.filter((f) => f !== feature)));

  const authorize = async () => {
    const result = await run('twitch.authorize', { client_id: clientId, features } satisfies TwitchConfig);
    if (!result.ok) return;
    setDeviceCode(result.value);
    await openExternalLink(result.value.verification_uri);
  };

  const disconnect = async () => {
    await run('twitch.disconnect', {}, 'Twitch desconectado');
    setDeviceCode(null);
  };

  return (
    <Card className="platform-card">
      <SectionHeading
        eyebrow="TU COMUNIDAD EN TIEMPO REAL"
        title={
          <PlatformTitle logo="twitch-logo" mark={<TwitchMark />} name="Twitch" />
        }
        action={<StatusBadge state={twitch.state} />}
      />
      {twitch.login !== '' ? (
        <p className="platform-account">{`@${twitch.login} · ${formatCount(twitch.subscriptions.length, 'evento suscrito', 'eventos suscritos')}`}</p>
      ) : null}
      <p className="platform-intro muted">
        Inicia sesión en Twitch desde tu navegador y acepta los permisos. vornalith conectará el chat y los eventos automáticamente; la sesión se
        recupera al volver a abrir la aplicación.
      </p>
      {config.settled && clientId === '' ? (
        <div className="notice" role="status">
          El editor aún debe activar la aplicación de Twitch para vornalith. Después solo tendrás que iniciar sesión y autorizar el acceso.
        </div>
      ) : null}
      <details className="disclosure platform-advanced">
        <summary>Configuración avanzada de Twitch</summary>
        <Field
          label="Client ID público de Twitch"
          hint="El editor puede configurar este identificador para todos. Si falta, registra una aplicación pública en Twitch Developers."
        >
          <TextInput
            value={clientId}
            placeholder="Client ID de tu aplicación"
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => setTypedId(event.currentTarget.value)}
          />
        </Field>
      </details>
      <div className="integration-features">
        <strong>Funciones que quieres autorizar</strong>
        <span>El inicio y final del directo están incluidos. Añade solo lo que necesites.</span>
        <div className="feature-grid">
          {twitchFeatureLabels.map(({ feature, label }) => (
            <ToggleRow key={feature} label={label} checked={features.includes(feature)} onChange={(on) => toggleFeature(feature, on)} />
          ))}
        </div>
      </div>
      {twitch.error ? (
        <div className="notice notice-error" role="alert">
          {twitch.error}
        </div>
      ) : null}
      {deviceCode && twitch.state === 'authorizing' ? <DeviceCodeBox code={deviceCode} /> : null}
      <div className="row gap wrap card-actions platform-actions">
        <Button disabled={pending || clientId === ''} onClick={() => void authorize()}>
          <LogIn size={14} aria-hidden="true" /> Iniciar sesión con Twitch
        </Button>
        <Button
          variant="secondary"
          disabled={pending}
          onClick={() => void run('twitch.resume', twitchResumeInput(clientId), 'Recuperando sesión guardada')}
        >
          <RotateCcw size={14} aria-hidden="true" /> Recuperar sesión
        </Button>
        <Button variant="secondary" disabled={pending} onClick={() => void disconnect()}>
          <Unplug size={14} aria-hidden="true" /> Revocar
        </Button>
      </div>
      {twitch.state === 'connected' ? <TwitchQueries runner={runner} /> : null}
    </Card>
  );
}

function YouTubeMark() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" aria-hidden="true">
      <rect x="2.5" y="5.5" width="19" height="13" rx="4" />
      <path d="M10 9.5v5l4.5-2.5z" fill="currentColor" />
    </svg>
  );
}

function YouTubeBroadcastList({ state, reply, failure, runner }: { state: string; reply: unknown; failure: unknown; runner: OpRunner }) {
  const readChat = async (chatId: string) => {
    await runner.run('youtube.messages', { chat_id: chatId });
    sessionStore.getState().setPage('chat');
  };
  const broadcasts = reply !== undefined ? youtubeBroadcasts(reply) : [];
  return (
    <>
      {failure != null ? (
        <div className="notice notice-error" role="alert">
          {errorText(failure)}
        </div>
      ) : null}
      {state === 'authorized' && reply !== undefined ? (
        <ul className="integration-results youtube-broadcasts">
          {broadcasts.length === 0 ? (
            <li className="muted">No se encontraron emisiones del propietario.</li>
          ) : (
            broadcasts.map((broadcast) => (
              <li key={broadcast.id} className="integration-result youtube-broadcast">
                <span className="youtube-broadcast-line">
                  <strong>{broadcast.title}</strong>
                  <span className="badge">{broadcast.lifeCycleStatus ?? 'Emisión'}</span>
                </span>
                {broadcast.liveChatId ? (
                  <Button
                    variant="secondary"
                    size="sm"
                    disabled={runner.pending}
                    onClick={() => void readChat(broadcast.liveChatId ?? '')}
                  >
                    <MessageSquareText size={13} aria-hidden="true" /> Leer chat
                  </Button>
                ) : null}
              </li>
            ))
          )}
        </ul>
      ) : null}
      <p className="help">
        La actualización del chat es manual y consume cuota. La recepción continua por streamList está pendiente. Los eventos disponibles son distintos a los de Twitch.
      </p>
    </>
  );
}

function YouTubeCard({ status, config, runner }: { status: ScreenProps['snapshot']['youtube']; config: PlatformConfig; runner: OpRunner }) {
  const { pending, run } = runner;
  const youtube = youtubeStatusOf(status);
  const [typedId, setTypedId] = useState('');
  const [credential, setCredential] = useState('');
  const clientId = effectiveClientId(typedId, config.ids.youtube);
  const broadcasts = useQuery({
    queryKey: youtubeBroadcastsKey(youtube.state),
    queryFn: () => callOp('youtube.broadcasts'),
    enabled: isDesktop() && youtube.state === 'authorized',
    staleTime: 60_000,
    retry: false,
  });

  const authorize = async () => {
    const secret = googleSignInSecret(credential, clientId, config.ids);
    setCredential('');
    const result = await run('youtube.authorize', { client_id: clientId, client_secret: secret });
    if (result.ok) await openExternalLink(result.value.authorization_url);
  };

  return (
    <Card className="platform-card youtube-card">
      <SectionHeading
        eyebrow="TU CANAL, CONECTADO"
        title={
          <PlatformTitle logo="youtube-logo" mark={<YouTubeMark />} name="YouTube Live" />
        }
        action={<StatusBadge state={youtube.state} />}
      />
      <p className="platform-intro muted">
        Inicia sesión con Google y autoriza YouTube. Tus emisiones se mostrarán automáticamente y la sesión se recuperará al abrir vornalith.
      </p>
      {config.settled && clientId === '' ? (
        <div className="notice" role="status">
          El editor aún debe activar la aplicación de Google para vornalith. No necesitas crear un cliente OAuth para usar una distribución configurada.
        </div>
      ) : null}
      <details className="disclosure platform-advanced">
        <summary>Configuración avanzada de YouTube</summary>
        <Field label="Client ID de Google (Desktop)">
          <TextInput
            value={clientId}
            placeholder="…apps.googleusercontent.com"
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => setTypedId(event.currentTarget.value)}
          />
        </Field>
        <Field
          label="Credencial del cliente Desktop"
          hint="Google la pide a los clientes Desktop al iniciar sesión y al renovar la sesión. Déjala vacía si la distribución ya la incluye junto a su Client ID. Se guarda en el almacén seguro."
        >
          <TextInput
            type="password"
            value={credential}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => setCredential(event.currentTarget.value)}
          />
        </Field>
      </details>
      {youtube.error ? (
        <div className="notice notice-error" role="alert">
          {youtube.error}
        </div>
      ) : null}
      <div className="row gap wrap card-actions platform-actions">
        <Button disabled={pending || clientId === ''} onClick={() => void authorize()}>
          <LogIn size={14} aria-hidden="true" /> Iniciar sesión con Google
        </Button>
        <Button
          variant="secondary"
          disabled={pending || youtube.state !== 'authorized' || broadcasts.isFetching}
          onClick={() => void broadcasts.refetch()}
        >
          <ListVideo size={14} aria-hidden="true" /> Mis emisiones
        </Button>
        <Button variant="secondary" disabled={pending} onClick={() => void run('youtube.disconnect', {}, 'YouTube desconectado')}>
          <Unplug size={14} aria-hidden="true" /> Revocar
        </Button>
      </div>
      <YouTubeBroadcastList
        state={youtube.state}
        reply={broadcasts.data}
        failure={broadcasts.isError ? broadcasts.error : null}
        runner={runner}
      />
    </Card>
  );
}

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
          <YouTubeCard status={snapshot.youtube} config={config} runner={runner} />
          <VelmoraCard />
        </div>
      </div>
      <SecurityCard />
    </div>
  );
}

export const screen: ScreenEntry = { id: 'integrations', component: IntegrationsScreen };
