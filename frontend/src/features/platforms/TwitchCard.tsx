// The Twitch card of the integrations screen: the sign-in with the chosen features and the device
// code, the stored session's recovery, the revocation and, once connected, the Twitch queries.
import { useState } from 'react';
import { ExternalLink, RotateCcw } from 'lucide-react';
import {
  openExternalLink,
  type ConnectionStatus,
  type OpRunner,
  type TwitchConfig,
  type TwitchDeviceCode,
  type TwitchFeature,
  type TwitchQueryResource,
  type TwitchStoredConfig,
} from '../../bridge';
import { Button, PlatformCard, ToggleRow, formatCount } from '../../components';
import { effectiveClientId, type PlatformConfig } from './platformConfig';
import { storedTwitchClientId, twitchQueryRows, twitchResumeInput, twitchStatusOf } from './twitch';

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
  status: ConnectionStatus;
  stored: TwitchStoredConfig;
  config: PlatformConfig;
  runner: OpRunner;
}

export function TwitchCard({ status, stored, config, runner }: TwitchCardProps) {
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
    <PlatformCard
      eyebrow="TU COMUNIDAD EN TIEMPO REAL"
      logo="twitch-logo"
      mark={<TwitchMark />}
      name="Twitch"
      state={twitch.state}
      account={twitch.login !== '' ? `@${twitch.login} · ${formatCount(twitch.subscriptions.length, 'evento suscrito', 'eventos suscritos')}` : null}
      intro="Inicia sesión en Twitch desde tu navegador y acepta los permisos. vornalith conectará el chat y los eventos automáticamente; la sesión se recupera al volver a abrir la aplicación."
      missingApp={
        config.settled && clientId === ''
          ? 'El editor aún debe activar la aplicación de Twitch para vornalith. Después solo tendrás que iniciar sesión y autorizar el acceso.'
          : null
      }
      advancedTitle="Configuración avanzada de Twitch"
      clientId={{
        label: 'Client ID público de Twitch',
        hint: 'El editor puede configurar este identificador para todos. Si falta, registra una aplicación pública en Twitch Developers.',
        placeholder: 'Client ID de tu aplicación',
        value: clientId,
        onChange: setTypedId,
      }}
      error={twitch.error}
      beforeActions={deviceCode && twitch.state === 'authorizing' ? <DeviceCodeBox code={deviceCode} /> : null}
      pending={pending}
      signInLabel="Iniciar sesión con Twitch"
      onSignIn={() => void authorize()}
      actions={
        <Button variant="secondary" disabled={pending} onClick={() => void run('twitch.resume', twitchResumeInput(clientId), 'Recuperando sesión guardada')}>
          <RotateCcw size={14} aria-hidden="true" /> Recuperar sesión
        </Button>
      }
      onRevoke={() => void disconnect()}
      after={twitch.state === 'connected' ? <TwitchQueries runner={runner} /> : null}
    >
      <div className="integration-features">
        <strong>Funciones que quieres autorizar</strong>
        <span>El inicio y final del directo están incluidos. Añade solo lo que necesites.</span>
        <div className="feature-grid">
          {twitchFeatureLabels.map(({ feature, label }) => (
            <ToggleRow key={feature} label={label} checked={features.includes(feature)} onChange={(on) => toggleFeature(feature, on)} />
          ))}
        </div>
      </div>
    </PlatformCard>
  );
}
