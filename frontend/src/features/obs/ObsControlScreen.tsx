import { useEffect, useRef, useState } from 'react';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { Circle, Clapperboard, Eye, EyeOff, Layers, Play, RefreshCw, Square } from 'lucide-react';
import {
  callOp,
  defaultSnapshot,
  errorText,
  isDesktop,
  isRecord,
  obsPublications,
  sessionStore,
  useObsPublications,
  useOpRunner,
} from '../../bridge';
import { obsSceneItems, obsScenes, type ObsSceneItem } from './obs';
import { Button, Card, EmptyState, Field, SectionHeading, StatusBadge, TextInput, ToggleRow, cn } from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import './ObsControlScreen.css';

export const STATS_INTERVAL_MS = 10_000;

const CONNECTING_TOAST = 'Conectando con OBS…';

/** A figure of the OBS statistics to one decimal, or "—" when OBS did not report it. */
export function statFigure(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? value.toFixed(1) : '—';
}

/**
 * While connected (and shown), asks OBS for its statistics 10 s after connecting and then 10 s
 * after each tick. A hidden window skips the request but keeps the timer; the reply itself comes
 * back through the published OBS status.
 */
function useStatsPoll(active: boolean) {
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      if (document.visibilityState === 'visible') {
        callOp('obs.request', { request: 'GetStats', data: {} }).catch(() => undefined);
      }
      timer = setTimeout(tick, STATS_INTERVAL_MS);
    };
    timer = setTimeout(tick, STATS_INTERVAL_MS);
    return () => clearTimeout(timer);
  }, [active]);
}

/**
 * "Conectando con OBS…" stands only until OBS's status tells how the attempt went. The attempt is
 * over at the first status published after the call that no longer reads "connecting" (quick
 * publications may reach the page as one, so "connecting" itself may never be seen); a status
 * that came before the call says nothing about it.
 */
function useConnectingToast() {
  const [attempt, setAttempt] = useState<{ after: number; toast: number } | null>(null);
  const publications = useObsPublications();
  useEffect(() => {
    if (attempt === null || publications.count <= attempt.after || publications.state === 'connecting') return;
    sessionStore.getState().dismiss(attempt.toast);
    setAttempt(null);
  }, [attempt, publications]);

  return {
    /** Marks where the status publications stood when the connect call was sent. */
    begin: () => obsPublications.getState().count,
    /** After a successful call: follows the toast it showed. */
    shown: (after: number) => {
      const toast = sessionStore.getState().toast;
      if (toast?.message === CONNECTING_TOAST) setAttempt({ after, toast: toast.serial });
    },
  };
}

export function ObsControlScreen({ snapshot }: ScreenProps) {
  const { pending, run } = useOpRunner();
  const client = useQueryClient();
  const obs = snapshot.obs;
  const permissions = snapshot.permissions ?? {};
  const [host, setHost] = useState(() => snapshot.obs_config?.host ?? '127.0.0.1');
  const [port, setPort] = useState<number>(() => snapshot.obs_config?.port ?? 4455);
  // The address is copied from the stored settings once; when the page opens before the first
  // snapshot arrived, the first real snapshot supplies it (unless the streamer typed already).
  const seeded = useRef(snapshot !== defaultSnapshot);
  const typed = useRef(false);
  useEffect(() => {
    if (seeded.current || snapshot === defaultSnapshot) return;
    seeded.current = true;
    if (typed.current) return;
    setHost(snapshot.obs_config?.host ?? '127.0.0.1');
    setPort(snapshot.obs_config?.port ?? 4455);
  }, [snapshot]);
  const [password, setPassword] = useState('');
  const [picked, setPicked] = useState<string | null>(null);

  const connected = obs?.state === 'connected';
  const programScene = obs?.scene ?? '';
  const selectedScene = picked ?? (programScene || null);
  const canWrite = permissions['obs.write'] === true;
  const canRecord = permissions['obs.record'] === true;
  const enabled = isDesktop() && connected;

  const scenes = useQuery({
    queryKey: ['obs', 'scenes', connected, programScene],
    queryFn: async () => obsScenes(await callOp('obs.request', { request: 'GetSceneList', data: {} })),
    enabled,
    // Keep the rows on screen while a new program scene refetches the list.
    placeholderData: keepPreviousData,
    retry: false,
    refetchOnWindowFocus: false,
  });
  const sourcesKey = ['obs', 'sources', selectedScene, connected];
  const sources = useQuery({
    queryKey: sourcesKey,
    queryFn: async () => obsSceneItems(await callOp('obs.request', { request: 'GetSceneItemList', data: { sceneName: selectedScene } })),
    enabled: enabled && selectedScene !== null,
    retry: false,
    refetchOnWindowFocus: false,
  });

  useStatsPoll(enabled);
  const connectingToast = useConnectingToast();

  const connect = async () => {
    const typed = password;
    setPassword('');
    const after = connectingToast.begin();
    const result = await run('obs.connect', { config: { host, port }, password: typed === '' ? null : typed }, CONNECTING_TOAST);
    if (result.ok) connectingToast.shown(after);
  };

  const toggleItem = async (item: ObsSceneItem) => {
    await run('obs.request', {
      request: 'SetSceneItemEnabled',
      data: { sceneName: selectedScene, sceneItemId: item.sceneItemId, sceneItemEnabled: !item.sceneItemEnabled },
    });
    void client.invalidateQueries({ queryKey: ['obs', 'sources', selectedScene] });
  };

  const sceneList = connected ? scenes.data ?? [] : [];
  const items = connected && selectedScene !== null ? sources.data ?? [] : [];
  // A scene that OBS listed without items is empty, not unselected.
  const emptyScene = connected && selectedScene !== null && sources.isSuccess && items.length === 0;
  const stats = isRecord(obs?.stats) ? obs.stats : {};
  const recording = obs?.recording === true;

  return (
    <div className="obs-page">
      <Card>
        <SectionHeading
          eyebrow="OBS-WEBSOCKET 5"
          title="Conexión con OBS Studio"
          description="Control opcional de escenas, fuentes y grabación mediante obs-websocket 5.x. Las URLs de overlays y alertas funcionan sin esta conexión."
          action={<StatusBadge state={obs?.state} />}
        />
        <div className="connection-form obs-connection">
          <Field label="Host local">
            <TextInput value={host} placeholder="127.0.0.1" onChange={(e) => {
                typed.current = true;
                setHost(e.currentTarget.value);
              }} />
          </Field>
          <Field label="Puerto">
            <TextInput type="number" min={1} max={65535} value={String(port)} onChange={(e) => {
                typed.current = true;
                setPort(Number(e.currentTarget.value));
              }} />
          </Field>
          <Field label="Contraseña de OBS" hint="Se guarda en el almacén seguro del sistema.">
            <TextInput
              type="password"
              autoComplete="off"
              placeholder="Vacío conserva la guardada"
              value={password}
              onChange={(e) => setPassword(e.currentTarget.value)}
            />
          </Field>
        </div>
        {obs?.error ? (
          <div className="notice notice-error" role="alert">
            {obs.error}
          </div>
        ) : null}
        <div className="row gap wrap card-actions">
          <Button disabled={pending || obs?.state === 'connecting' || connected} onClick={() => void connect()}>
            <Play size={14} aria-hidden="true" /> Conectar
          </Button>
          <Button variant="secondary" disabled={obs?.state === 'disconnected'} onClick={() => void run('obs.disconnect', {})}>
            Desconectar
          </Button>
        </div>
        <p className="help">En OBS: Herramientas → Ajustes del servidor WebSocket → Habilitar servidor. Conserva la autenticación activada.</p>
      </Card>

      <div className="two-columns">
        <Card>
          <SectionHeading
            title="Escenas"
            action={
              <Button
                variant="ghost"
                size="icon"
                aria-label="Actualizar escenas"
                title="Actualizar escenas"
                disabled={!connected}
                onClick={() => void scenes.refetch()}
              >
                <RefreshCw size={15} aria-hidden="true" />
              </Button>
            }
          />
          {connected && scenes.error ? (
            <p className="error-inline" role="alert">
              {errorText(scenes.error)}
            </p>
          ) : null}
          {sceneList.length === 0 ? (
            <EmptyState icon={<Clapperboard size={20} />} title="Tus escenas, en un solo lugar" text="Conecta OBS para consultar sus escenas reales." />
          ) : (
            <ul className="scene-list">
              {sceneList.map((scene) => (
                <li key={scene.sceneName} className={cn('scene-row', scene.sceneName === selectedScene && 'selected')}>
                  <button type="button" className="scene-pick" aria-pressed={scene.sceneName === selectedScene} onClick={() => setPicked(scene.sceneName)}>
                    <Clapperboard size={14} aria-hidden="true" />
                    <span className="ellipsis">{scene.sceneName}</span>
                  </button>
                  <span className="row gap">
                    {scene.sceneName === programScene ? <span className="badge badge-violet">PROGRAMA</span> : null}
                    <Button
                      variant="secondary"
                      size="sm"
                      disabled={!canWrite || pending}
                      onClick={() => void run('obs.request', { request: 'SetCurrentProgramScene', data: { sceneName: scene.sceneName } }, 'Escena cambiada')}
                    >
                      Activar
                    </Button>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </Card>

        <Card>
          <SectionHeading title="Fuentes" description={selectedScene ?? undefined} />
          {connected && selectedScene !== null && sources.error ? (
            <p className="error-inline" role="alert">
              {errorText(sources.error)}
            </p>
          ) : null}
          {emptyScene ? (
            <EmptyState icon={<Layers size={20} />} title="Esta escena está vacía" text="Añade fuentes a la escena en OBS y aparecerán aquí." />
          ) : items.length === 0 ? (
            <EmptyState icon={<Layers size={20} />} title="Selecciona una escena" text="Aquí podrás consultar y controlar la visibilidad de sus fuentes." />
          ) : (
            <ul className="source-list">
              {items.map((item) => (
                <li key={item.sceneItemId} className={cn('source-row', !item.sceneItemEnabled && 'source-hidden')}>
                  <span className="row gap source-name">
                    <Layers size={14} aria-hidden="true" />
                    <span className="ellipsis">{item.sourceName}</span>
                  </span>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={`${item.sceneItemEnabled ? 'Ocultar' : 'Mostrar'} ${item.sourceName}`}
                    title={`${item.sceneItemEnabled ? 'Ocultar' : 'Mostrar'} ${item.sourceName}`}
                    disabled={!canWrite || pending}
                    onClick={() => void toggleItem(item)}
                  >
                    {item.sceneItemEnabled ? <Eye size={15} aria-hidden="true" /> : <EyeOff size={15} aria-hidden="true" />}
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>

      <Card>
        <SectionHeading
          title="Grabación y estadísticas"
          action={<StatusBadge state={connected ? 'connected' : 'disconnected'} label={obs?.live === true ? 'Transmitiendo' : 'Fuera de directo'} />}
        />
        <div className="row gap spread wrap obs-stats">
          <span className="stat-line">{`CPU de OBS: ${statFigure(stats.cpuUsage)}% · FPS de OBS: ${statFigure(stats.activeFps)}`}</span>
          <Button
            variant={recording ? 'destructive' : 'default'}
            disabled={!connected || !canRecord || pending}
            onClick={() =>
              void run('obs.request', { request: recording ? 'StopRecord' : 'StartRecord', data: {} }, recording ? 'Grabación detenida' : 'Grabación iniciada')
            }
          >
            {recording ? <Square size={13} aria-hidden="true" /> : <Circle size={13} aria-hidden="true" />}
            {recording ? 'Detener grabación' : 'Iniciar grabación'}
          </Button>
        </div>
        <div className="section-divider" />
        <ToggleRow
          label="Permitir cambiar escenas y fuentes"
          checked={canWrite}
          onChange={(granted) => void run('permission.set', { capability: 'obs.write', granted })}
        />
        <ToggleRow
          label="Permitir controlar la grabación"
          checked={canRecord}
          onChange={(granted) => void run('permission.set', { capability: 'obs.record', granted })}
        />
      </Card>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'obs', component: ObsControlScreen };
