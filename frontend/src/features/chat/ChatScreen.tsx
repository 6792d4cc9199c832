// The chat screen: the platform connections with the voice reader's and the bot's cards, one log
// of every platform's chat, and the on-demand reading of YouTube's live chat.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { MessagesSquare, RefreshCw, Search } from 'lucide-react';
import {
  defaultSnapshot,
  eventKindLabel,
  sameJson,
  sessionStore,
  useOpRunner,
  type BotConfig,
  type Snapshot,
  type StreamEvent,
  type VoiceConfig,
} from '../../bridge';
import { Button, Card, EmptyState, Field, SectionHeading, SelectInput, TextInput, formatTime } from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { BotCard, BotSettingsDialog } from '../bot/BotSettings';
import { botConfigOf } from '../bot/botModel';
import { twitchStatusOf } from '../platforms/twitch';
import { ReaderSettingsDialog, VoiceCard } from '../voice/VoiceSettings';
import { voiceConfigOf, type ReaderTab } from '../voice/voiceModel';
import { chatHistoryOf, tiktokStatusOf, youtubeLiveChats } from './chatData';
import './ChatScreen.css';

export const platformFilters: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'all', label: 'Todas las plataformas' },
  { value: 'twitch', label: 'Twitch' },
  { value: 'youtube', label: 'YouTube' },
  { value: 'tiktok', label: 'TikTok' },
  { value: 'manual', label: 'Pruebas' },
];

/** How many of the newest messages the log shows. */
export const LOG_LIMIT = 200;

/** One line of the log, in the plain values its row shows. */
export interface ChatEntry {
  key: string;
  at: number;
  badge: string;
  user: string;
  message: string;
}

const badgeOf = (event: StreamEvent) =>
  `${event.source ?? ''}${event.simulated ? ' · prueba' : event.historical ? ' · historial' : ''}`;

/**
 * The log's lines: the chat messages of the chosen platform whose user and text contain the
 * search (both lower-cased), the newest `LOG_LIMIT` of them, oldest first.
 */
export function chatEntries(history: readonly StreamEvent[], platform: string, search: string): ChatEntry[] {
  const needle = search.toLocaleLowerCase();
  const entries: ChatEntry[] = [];
  for (let i = 0; i < history.length && entries.length < LOG_LIMIT; i++) {
    const event = history[i];
    if (event.kind !== 'chat' || (platform !== 'all' && event.source !== platform)) continue;
    const message = typeof event.message === 'string' ? event.message : '';
    if (!`${event.user} ${message}`.toLocaleLowerCase().includes(needle)) continue;
    entries.push({ key: typeof event.id === 'string' && event.id !== '' ? event.id : `${i}`, at: event.at, badge: badgeOf(event), user: event.user, message });
  }
  return entries.reverse();
}

/** One message; drawn again only when one of its shown values changes. */
const ChatMessageRow = memo(function ChatMessageRow({ at, badge, user, message }: Omit<ChatEntry, 'key'>) {
  return (
    <li className="chat-message">
      <time className="chat-time">{formatTime(at)}</time>
      <span className="badge chat-source">{badge}</span>
      <span className="chat-text">
        <strong>{user}</strong> {message}
      </span>
    </li>
  );
});

/** The log, kept scrolled to the newest message unless the streamer scrolled up. */
function ChatLog({ entries }: { entries: readonly ChatEntry[] }) {
  const list = useRef<HTMLOListElement>(null);
  const atBottom = useRef(true);
  useLayoutEffect(() => {
    const element = list.current;
    if (element && atBottom.current) element.scrollTop = element.scrollHeight;
  }, [entries]);
  return (
    <ol
      ref={list}
      className="chat-log"
      role="log"
      aria-label="Mensajes de chat"
      onScroll={(event) => {
        const element = event.currentTarget;
        atBottom.current = element.scrollHeight - element.scrollTop - element.clientHeight < 24;
      }}
    >
      {entries.length === 0 ? (
        <li>
          <EmptyState
            title="Aquí empieza la conversación"
            text="Autoriza la lectura del chat en Integraciones para recibir mensajes reales."
            icon={<MessagesSquare size={20} />}
          />
        </li>
      ) : (
        entries.map(({ key, ...entry }) => <ChatMessageRow key={key} {...entry} />)
      )}
    </ol>
  );
}

function ChatLogCard({ history }: { history: readonly StreamEvent[] }) {
  const [platform, setPlatform] = useState('all');
  const [search, setSearch] = useState('');
  const entries = useMemo(() => chatEntries(history, platform, search), [history, platform, search]);
  return (
    <Card className="chat-log-card">
      <SectionHeading
        title="Chat de tu comunidad"
        description="Twitch recibe mensajes por EventSub. YouTube se actualiza manualmente con autorización y cuota."
      />
      <div className="row gap wrap chat-tools">
        <SelectInput aria-label="Filtrar plataforma" value={platform} options={platformFilters} onChange={(event) => setPlatform(event.currentTarget.value)} />
        <span className="chat-search">
          <Search size={14} aria-hidden="true" />
          <TextInput
            type="search"
            aria-label="Buscar mensaje"
            placeholder="Buscar usuario o mensaje…"
            value={search}
            onChange={(event) => setSearch(event.currentTarget.value)}
          />
        </span>
      </div>
      <ChatLog entries={entries} />
      <p className="card-foot">Lectura del chat · Los mensajes son texto, nunca HTML ejecutable.</p>
    </Card>
  );
}

function YouTubeCard() {
  const { pending, run } = useOpRunner();
  const [reply, setReply] = useState<{ value: unknown } | null>(null);
  const [chatId, setChatId] = useState('');
  const chats = useMemo(() => (reply ? youtubeLiveChats(reply.value) : []), [reply]);
  const consult = async () => {
    const result = await run('youtube.broadcasts', {});
    if (!result.ok) return;
    setReply({ value: result.value });
    if (!youtubeLiveChats(result.value).some((chat) => chat.chatId === chatId)) setChatId('');
  };
  return (
    <Card>
      <SectionHeading title="Leer chat de YouTube" />
      <div className="row gap wrap">
        <Button variant="secondary" disabled={pending} onClick={() => void consult()}>
          Consultar mis emisiones
        </Button>
        {reply ? (
          <SelectInput aria-label="Emisión de YouTube" value={chatId} onChange={(event) => setChatId(event.currentTarget.value)}>
            <option value="">Selecciona un directo</option>
            {chats.map((chat) => (
              <option key={chat.chatId} value={chat.chatId}>
                {chat.title}
              </option>
            ))}
          </SelectInput>
        ) : null}
        <Button disabled={pending || chatId === ''} onClick={() => void run('youtube.messages', { chat_id: chatId }, 'Chat actualizado')}>
          <RefreshCw size={14} aria-hidden="true" /> Actualizar chat
        </Button>
      </div>
      <p className="help">
        Cada consulta consume cuota. vornalith respeta el intervalo mínimo devuelto por YouTube. No está activada la recepción continua.
      </p>
    </Card>
  );
}

/**
 * A draft copied from the snapshot when the screen opens and kept while it stays open. A screen
 * opened before the first snapshot arrived copies the stored value once it arrives, unless the
 * draft was edited meanwhile: saving the defaults would otherwise replace the stored settings.
 */
function useOpeningCopy<T>(saved: T, loaded: boolean): [T, (value: T) => void] {
  const [state, setState] = useState(() => ({ value: saved, provisional: !loaded }));
  if (state.provisional && loaded) setState({ value: saved, provisional: false });
  const set = useCallback((value: T) => setState({ value, provisional: false }), []);
  return [state.provisional && loaded ? saved : state.value, set];
}

/**
 * The upper half of the chat screen. It holds the drafts of the voice and bot settings, copied
 * from the snapshot when the screen opens and kept while it stays open, and one runner for all
 * of its operations.
 */
export function ChatConnectionPanel({ snapshot }: { snapshot: Snapshot }) {
  const runner = useOpRunner();
  const { pending, run } = runner;
  const twitch = twitchStatusOf(snapshot.twitch);
  const tiktok = tiktokStatusOf(snapshot.tiktok);
  const loaded = snapshot !== defaultSnapshot;
  const [username, setUsername] = useOpeningCopy(tiktok.username, loaded);
  const [voiceDraft, setVoiceDraft] = useOpeningCopy<VoiceConfig>(voiceConfigOf(snapshot.voice), loaded);
  const [botDraft, setBotDraft] = useOpeningCopy<BotConfig>(botConfigOf(snapshot.bot), loaded);
  const [voiceOpen, setVoiceOpen] = useState(false);
  const [voiceTab, setVoiceTab] = useState<ReaderTab>('voice');
  const [botOpen, setBotOpen] = useState(false);
  const voiceDirty = !sameJson(voiceDraft, voiceConfigOf(snapshot.voice));
  const botDirty = !sameJson(botDraft, botConfigOf(snapshot.bot));
  const openVoice = (tab: ReaderTab) => {
    setVoiceTab(tab);
    setVoiceOpen(true);
  };

  return (
    <>
      <Card className="chat-connection-card">
        <SectionHeading
          title="Conecta tu chat"
          action={
            <div className="chat-summaries">
              <span className="badge">{`Twitch · ${twitch.state}`}</span>
              <span className="badge">{`TikTok · ${tiktok.state}`}</span>
            </div>
          }
        />
        <div className="row gap wrap">
          <Button variant="secondary" onClick={() => sessionStore.getState().setPage('integrations')}>
            Conectar Twitch / YouTube
          </Button>
        </div>
        <div className="tiktok-connect">
          <Field label="Usuario de TikTok en directo" hint="No necesitas su contraseña ni cookies de TikTok.">
            <TextInput
              maxLength={25}
              placeholder="@tu_directo"
              autoComplete="off"
              spellCheck={false}
              value={username}
              onChange={(event) => setUsername(event.currentTarget.value)}
            />
          </Field>
          <div className="row gap wrap">
            <Button
              disabled={pending || username === ''}
              onClick={() => void run('tiktok.connect', { username }, 'Conectando con TikTok; comprueba el estado del directo')}
            >
              Conectar TikTok
            </Button>
            <Button variant="secondary" disabled={pending} onClick={() => void run('tiktok.disconnect', {}, 'TikTok desconectado')}>
              Desconectar
            </Button>
          </div>
        </div>
        {tiktok.state === 'connected' && tiktok.room_id !== null ? <p className="muted small">{`Sala conectada: ${tiktok.room_id}`}</p> : null}
        {tiktok.diagnostic !== null ? (
          <details className="disclosure">
            <summary>Diagnóstico del conector</summary>
            <pre className="chat-diagnostic">{tiktok.diagnostic}</pre>
          </details>
        ) : null}
        {tiktok.error !== null ? (
          <div className="notice notice-error" role="alert">
            {tiktok.error}
          </div>
        ) : null}
        <details className="disclosure">
          <summary>Mostrar el chat en OBS</summary>
          <p className="help">Para mostrar mensajes en el directo: Overlays → plantilla Chat en pantalla → Nuevo overlay → URL para OBS.</p>
        </details>
      </Card>
      <div className="chat-connection">
        <VoiceCard draft={voiceDraft} dirty={voiceDirty} onConfigure={() => openVoice('voice')} onQueue={() => openVoice('queue')} />
        <BotCard
          draft={botDraft}
          dirty={botDirty}
          runner={runner}
          twitchConnected={twitch.state === 'connected'}
          onConfigure={() => setBotOpen(true)}
        />
      </div>
      <ReaderSettingsDialog
        open={voiceOpen}
        onOpenChange={setVoiceOpen}
        tab={voiceTab}
        onTab={setVoiceTab}
        draft={voiceDraft}
        setDraft={setVoiceDraft}
        runner={runner}
      />
      <BotSettingsDialog open={botOpen} onOpenChange={setBotOpen} draft={botDraft} setDraft={setBotDraft} runner={runner} />
    </>
  );
}

export function ChatScreen({ snapshot }: ScreenProps) {
  return (
    <div className="chat-page">
      <ChatConnectionPanel snapshot={snapshot} />
      <ChatLogCard history={chatHistoryOf(snapshot)} />
      <YouTubeCard />
      <p className="help">
        {`Comandos de participación: !join para sorteos y !vote 1 para votaciones. Los permisos actuales permiten leer ${eventKindLabel('chat').toLocaleLowerCase()}.`}
      </p>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'chat', component: ChatScreen };
