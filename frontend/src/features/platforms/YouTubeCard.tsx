// The YouTube card of the integrations screen: the Google sign-in with the Desktop client's
// credential, the owner's broadcasts with their live chats, and the revocation.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ListVideo, MessageSquareText } from 'lucide-react';
import { callOp, errorText, isDesktop, openExternalLink, sessionStore, type OpRunner, type YouTubeStatus, type YouTubeStoredConfig } from '../../bridge';
import { Button, Field, PlatformCard, TextInput } from '../../components';
import { effectiveClientId, googleSignInSecret, type PlatformConfig } from './platformConfig';
import { storedYouTubeClientId, youtubeBroadcasts, youtubeBroadcastsKey, youtubeStatusOf } from './youtube';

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

interface YouTubeCardProps {
  status: YouTubeStatus;
  stored: YouTubeStoredConfig;
  config: PlatformConfig;
  runner: OpRunner;
}

export function YouTubeCard({ status, stored, config, runner }: YouTubeCardProps) {
  const { pending, run } = runner;
  const youtube = youtubeStatusOf(status);
  const [typedId, setTypedId] = useState('');
  const [credential, setCredential] = useState('');
  // The stored id outlives the screen and the app, as the Twitch card's does.
  const clientId = effectiveClientId(typedId, storedYouTubeClientId(stored), config.ids.youtube);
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
    <PlatformCard
      className="youtube-card"
      eyebrow="TU CANAL, CONECTADO"
      logo="youtube-logo"
      mark={<YouTubeMark />}
      name="YouTube Live"
      state={youtube.state}
      intro="Inicia sesión con Google y autoriza YouTube. Tus emisiones se mostrarán automáticamente y la sesión se recuperará al abrir vornalith."
      missingApp={
        config.settled && clientId === ''
          ? 'El editor aún debe activar la aplicación de Google para vornalith. No necesitas crear un cliente OAuth para usar una distribución configurada.'
          : null
      }
      advancedTitle="Configuración avanzada de YouTube"
      clientId={{ label: 'Client ID de Google (Desktop)', placeholder: '…apps.googleusercontent.com', value: clientId, onChange: setTypedId }}
      advanced={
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
      }
      error={youtube.error}
      pending={pending}
      signInLabel="Iniciar sesión con Google"
      onSignIn={() => void authorize()}
      actions={
        <Button
          variant="secondary"
          disabled={pending || youtube.state !== 'authorized' || broadcasts.isFetching}
          onClick={() => void broadcasts.refetch()}
        >
          <ListVideo size={14} aria-hidden="true" /> Mis emisiones
        </Button>
      }
      onRevoke={() => void run('youtube.disconnect', {}, 'YouTube desconectado')}
      after={
        <YouTubeBroadcastList
          state={youtube.state}
          reply={broadcasts.data}
          failure={broadcasts.isError ? broadcasts.error : null}
          runner={runner}
        />
      }
    />
  );
}
