// The voice reader's card on the chat screen and its settings dialog: every key of the reader's
// settings on six tabs, the installed voices, the presets, the import of Bot_Voice's file, the
// preview through the speech player and the player's queue.
import { useRef, useState, type ChangeEvent, type KeyboardEvent, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Pause, Play, SkipForward, Square, Volume2 } from 'lucide-react';
import {
  callOp,
  errorText,
  isDesktop,
  sessionStore,
  type OpRunner,
  type VoiceCatalog,
  type VoiceConfig,
} from '../../bridge';
import { useVoiceStatus, voiceStatusStore, type VoiceStatus } from './voiceStatus';
import {
  Button,
  CommandRows,
  Field,
  SelectInput,
  SettingsCard,
  SettingsDialog,
  TemplateGallery,
  TextInput,
  ToggleRow,
  formatCount,
  numberOf,
  type CommandRowLabels,
  type SettingsDraftProps,
} from '../../components';
import { LOCAL_ENGINE_NAME } from './localEngine';
import { SpeechPlayer } from './speechPlayer';
import {
  IMPORT_MAX_BYTES,
  chooseEngine,
  chooseLang,
  chooseVoice,
  engineLabels,
  importBotVoiceConfig,
  joinList,
  languageOptions,
  newSpokenCommand,
  onlineDraft,
  readerSettingsTabs,
  splitList,
  voicePresets,
  voiceSaveInput,
  withKeys,
  type ReaderTab,
} from './voiceModel';
import './VoiceScreen.css';

const notify = (message: string, error = false) => sessionStore.getState().notify(message, error);

/** The speech player's status with its members read as the player writes them. */
export interface PlayerView {
  player: SpeechPlayer | null;
  error: string | null;
  engine: string | null;
  active: string | null;
  pending: string[];
  paused: boolean;
  preparing: boolean;
  segment: number;
  segments: number;
  dropped: number;
}

export function playerView(status: VoiceStatus): PlayerView {
  return {
    player: status.player instanceof SpeechPlayer ? status.player : null,
    error: status.error,
    engine: status.engine,
    active: typeof status.active === 'string' ? status.active : null,
    pending: status.pending.filter((text): text is string => typeof text === 'string'),
    paused: status.paused,
    preparing: status.preparing === true,
    segment: status.segment ?? 0,
    segments: status.segments ?? 0,
    dropped: status.dropped ?? 0,
  };
}

export function usePlayerView(): PlayerView {
  return playerView(useVoiceStatus((status) => status));
}

/** Speaks the player's test sentence with these settings, saved or not. */
export function previewVoice(config: VoiceConfig): void {
  if (!isDesktop()) {
    notify('Prueba la voz desde la app de escritorio', true);
    return;
  }
  const { player } = playerView(voiceStatusStore.getState());
  if (!player) {
    notify('El lector todavía no está listo', true);
    return;
  }
  player.preview(config);
}

const pendingLine = (view: PlayerView) => `${view.pending.length}/10 pendientes`;

export function VoiceCard({
  draft,
  dirty,
  onConfigure,
  onQueue,
}: {
  draft: VoiceConfig;
  dirty: boolean;
  onConfigure: () => void;
  onQueue: () => void;
}) {
  const view = usePlayerView();
  const reading = view.paused ? 'En pausa' : view.active !== null ? `Leyendo: ${view.active}` : 'En espera';
  return (
    <SettingsCard
      className="voice-section"
      eyebrow={`${draft.engine === 'windows' ? LOCAL_ENGINE_NAME : 'Bot Voice online'} · ${draft.lang}`}
      title="Lector de voz"
      enabled={draft.enabled}
      enabledLabel="Lectura activada en ajustes"
      disabledLabel="Lectura desactivada"
      summary={
        <p className="voice-summary">
          {`Volumen ${Math.round(draft.volume * 100)}% · Velocidad ${draft.rate}× · ${formatCount(draft.commands.length, 'comando hablado', 'comandos hablados')}`}
        </p>
      }
      dirty={dirty}
    >
      {view.error ? (
        <p className="error-inline one-line" title={view.error}>
          {view.error}
        </p>
      ) : null}
      <p className="muted small one-line">{`${reading} · ${pendingLine(view)}`}</p>
      <div className="row gap wrap card-actions">
        <Button onClick={onConfigure}>Configurar lector</Button>
        <Button variant="secondary" onClick={() => previewVoice(draft)}>
          <Volume2 size={14} aria-hidden="true" /> Probar voz
        </Button>
        <Button variant="secondary" onClick={onQueue}>
          Ver cola
        </Button>
      </div>
    </SettingsCard>
  );
}

function ReaderTabs({ tab, onSelect }: { tab: ReaderTab; onSelect: (tab: ReaderTab) => void }) {
  const buttons = useRef(new Map<ReaderTab, HTMLButtonElement>());
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const index = readerSettingsTabs.findIndex((t) => t.id === tab);
    const last = readerSettingsTabs.length - 1;
    const next = { ArrowRight: index === last ? 0 : index + 1, ArrowLeft: index === 0 ? last : index - 1, Home: 0, End: last }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const id = readerSettingsTabs[next].id;
    onSelect(id);
    buttons.current.get(id)?.focus();
  };
  return (
    <div className="settings-tabs" role="tablist" aria-label="Ajustes del lector">
      {readerSettingsTabs.map(({ id, label }) => (
        <button
          key={id}
          ref={(element) => {
            if (element) buttons.current.set(id, element);
            else buttons.current.delete(id);
          }}
          type="button"
          role="tab"
          id={`reader-tab-${id}`}
          aria-selected={tab === id}
          aria-controls="reader-tab-panel"
          tabIndex={tab === id ? 0 : -1}
          onClick={() => onSelect(id)}
          onKeyDown={onKeyDown}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/**
 * A comma list: while the field has the focus it shows the text as typed, so blanks inside an
 * entry can be typed; the draft gets every piece trimmed on each edit.
 */
function CommaListInput({ list, onChange }: { list: readonly string[]; onChange: (list: string[]) => void }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <TextInput
      value={typed ?? joinList(list)}
      onFocus={() => setTyped(joinList(list))}
      onBlur={() => setTyped(null)}
      onChange={(event) => {
        setTyped(event.currentTarget.value);
        onChange(splitList(event.currentTarget.value));
      }}
    />
  );
}

function NumberInput({ value, min, max, step, onChange }: { value: number; min: number; max: number; step?: number; onChange: (value: number) => void }) {
  return <TextInput type="number" min={min} max={max} step={step} value={String(value)} onChange={(event) => onChange(numberOf(event.currentTarget.value))} />;
}

const spokenRowLabels: CommandRowLabels = {
  trigger: 'Comando hablado',
  response: 'Respuesta hablada',
  cooldown: () => 'Espera de comando hablado',
  remove: 'Eliminar comando hablado',
  iconRemove: false,
};

interface CatalogState {
  catalog: VoiceCatalog | undefined;
  error: string | null;
  fetching: boolean;
  refetch: () => void;
}

export const VOICE_CATALOG_KEY = ['voice-catalog'] as const;

function useVoiceCatalog(open: boolean): CatalogState {
  const query = useQuery({
    queryKey: VOICE_CATALOG_KEY,
    queryFn: () => callOp('voice.catalog'),
    enabled: isDesktop() && open,
    staleTime: 60_000,
    retry: false,
  });
  return {
    // A failed fetch leaves no list, also after a good one: the list follows the last answer.
    catalog: query.isError ? undefined : query.data,
    error: query.isError ? errorText(query.error) : null,
    fetching: query.isFetching,
    refetch: () => void query.refetch(),
  };
}

interface TabProps {
  draft: VoiceConfig;
  setDraft: (draft: VoiceConfig) => void;
}

function VoiceTab({ draft, setDraft, catalog, view, runner }: TabProps & { catalog: CatalogState; view: PlayerView; runner: OpRunner }) {
  const voices = catalog.catalog?.voices ?? [];
  const set = (keys: Partial<VoiceConfig>) => setDraft(withKeys(draft, keys));

  const saveOnlineAndTry = async () => {
    const copy = onlineDraft(draft);
    const saved = voiceSaveInput(copy);
    const result = await runner.run('voice.save', saved, 'Bot Voice online guardado');
    if (!result.ok) return;
    setDraft(copy);
    // The player takes the saved settings before the test: the refreshed snapshot then brings the
    // same ones and leaves the test playing, where a change would stop it.
    playerView(voiceStatusStore.getState()).player?.configure(saved);
    previewVoice(copy);
  };

  return (
    <>
      {view.error ? (
        <div className="voice-feedback">
          <div className="notice notice-error" role="alert">
            {view.error}
          </div>
          {draft.engine === 'windows' ? (
            <>
              <p className="help">Bot Voice online no necesita instalar voces. Al utilizarlo, el texto se envía a Google Translate.</p>
              <Button variant="secondary" size="sm" disabled={!isDesktop() || runner.pending} onClick={() => void saveOnlineAndTry()}>
                Usar Bot Voice online y probar
              </Button>
            </>
          ) : null}
        </div>
      ) : null}
      {view.engine ? <p className="help">{`Motor: ${view.engine}`}</p> : null}
      <ToggleRow label="Leer mensajes nuevos en voz alta" checked={draft.enabled} onChange={(enabled) => set({ enabled })} />
      <div className="form-grid">
        <Field label="Volumen">
          <input
            type="range"
            className="voice-slider"
            min={0}
            max={1}
            step={0.05}
            value={draft.volume}
            onChange={(event) => set({ volume: numberOf(event.currentTarget.value) })}
          />
        </Field>
        <Field label="Velocidad">
          <NumberInput value={draft.rate} min={0.5} max={2} step={0.1} onChange={(rate) => set({ rate })} />
        </Field>
      </div>
      <ToggleRow label="Leer el nombre del usuario" checked={draft.read_users} onChange={(read_users) => set({ read_users })} />
      <Field label="Motor de voz">
        <SelectInput value={draft.engine} options={engineLabels} onChange={(event) => setDraft(chooseEngine(draft, event.currentTarget.value, voices))} />
      </Field>
      {draft.engine === 'bot_voice' ? (
        <p className="help">
          Como Bot_Voice: envía el texto a Google Translate para generar audio. Requiere Internet y depende de un servicio no oficial. No necesita
          claves ni ffplay; el audio se reproduce en vornalith.
        </p>
      ) : null}
      {draft.engine === 'windows' ? (
        <>
          <Field label={`Voz de ${LOCAL_ENGINE_NAME} instalada`}>
            <SelectInput value={draft.voice_id} onChange={(event) => setDraft(chooseVoice(draft, event.currentTarget.value, voices))}>
              <option value="">Automática según idioma</option>
              {voices.map((voice) => (
                <option key={voice.id} value={voice.id}>
                  {`${voice.name} · ${voice.lang}`}
                </option>
              ))}
            </SelectInput>
          </Field>
          <div className="row gap wrap">
            <Button variant="secondary" size="sm" disabled={!isDesktop() || catalog.fetching} onClick={catalog.refetch}>
              Actualizar voces instaladas
            </Button>
            <Button
              variant="secondary"
              size="sm"
              onClick={() => {
                setDraft(onlineDraft(draft));
                notify('Bot Voice online seleccionado. El texto se enviará a Google. Prueba la voz y guarda los ajustes.');
              }}
            >
              Usar voces de Bot Voice online
            </Button>
          </div>
          <p className="help">
            {`Solo se muestran voces que ${LOCAL_ENGINE_NAME} tiene instaladas. Para otros idiomas puedes usar Bot Voice online o instalar voces de ${LOCAL_ENGINE_NAME} con el gestor de paquetes del sistema.`}
          </p>
          {catalog.error ? <p className="error-inline">{catalog.error}</p> : null}
        </>
      ) : null}
      <Field label="Idioma de voz">
        <SelectInput value={draft.lang} onChange={(event) => setDraft(chooseLang(draft, event.currentTarget.value))}>
          {languageOptions(draft, catalog.catalog).map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </SelectInput>
      </Field>
    </>
  );
}

function FiltersTab({ draft, setDraft }: TabProps) {
  const set = (keys: Partial<VoiceConfig>) => setDraft(withKeys(draft, keys));
  return (
    <>
      <ToggleRow label="Omitir comandos que empiezan con !" checked={draft.ignore_commands} onChange={(ignore_commands) => set({ ignore_commands })} />
      <div className="form-grid">
        <Field label="Espera entre mensajes (segundos)">
          <NumberInput value={draft.cooldown_secs} min={0} max={60} onChange={(cooldown_secs) => set({ cooldown_secs })} />
        </Field>
        <Field label="Usuarios silenciados" hint="Nombres separados por comas.">
          <CommaListInput list={draft.blocked_users} onChange={(blocked_users) => set({ blocked_users })} />
        </Field>
      </div>
      <div className="form-grid">
        <Field label="Prefijo del nombre">
          <TextInput maxLength={40} value={draft.prefix} onChange={(event) => set({ prefix: event.currentTarget.value })} />
        </Field>
        <Field label="Máximo de caracteres">
          <NumberInput value={draft.max_chars} min={20} max={500} onChange={(max_chars) => set({ max_chars })} />
        </Field>
        <Field label="Palabras bloqueadas" hint="Separadas por comas. Se omite el mensaje completo.">
          <CommaListInput list={draft.blocked_words} onChange={(blocked_words) => set({ blocked_words })} />
        </Field>
        <Field label="Nombre para menciones">
          <TextInput maxLength={32} value={draft.bot_name} onChange={(event) => set({ bot_name: event.currentTarget.value })} />
        </Field>
      </div>
      <ToggleRow label="Quitar emojis al leer" checked={draft.strip_emojis} onChange={(strip_emojis) => set({ strip_emojis })} />
      <ToggleRow label="Leer chat solo cuando mencionan al bot" checked={draft.only_mention} onChange={(only_mention) => set({ only_mention })} />
    </>
  );
}

function EventsTab({ draft, setDraft }: TabProps) {
  const set = (keys: Partial<VoiceConfig>) => setDraft(withKeys(draft, keys));
  return (
    <>
      <ToggleRow label="Anunciar seguidores" checked={draft.read_followers} onChange={(read_followers) => set({ read_followers })} />
      <ToggleRow label="Anunciar compartidos de TikTok" checked={draft.read_shares} onChange={(read_shares) => set({ read_shares })} />
      <ToggleRow label="Anunciar regalos de TikTok" checked={draft.read_gifts} onChange={(read_gifts) => set({ read_gifts })} />
      <ToggleRow label="Destacar regalos grandes" checked={draft.big_gift_alert} onChange={(big_gift_alert) => set({ big_gift_alert })} />
      <div className="form-grid">
        <Field label="Mínimo de diamantes para leer regalos">
          <NumberInput value={draft.gift_min_value} min={0} max={1_000_000_000} onChange={(gift_min_value) => set({ gift_min_value })} />
        </Field>
        <Field label="Umbral de regalo grande">
          <NumberInput value={draft.big_gift_threshold} min={0} max={1_000_000_000} onChange={(big_gift_threshold) => set({ big_gift_threshold })} />
        </Field>
      </div>
      <p className="help">
        Los diamantes son un dato del evento de TikTok, sin conversión a dinero ni a puntos internos. Se anuncia el total al finalizar la racha de
        regalos para evitar repeticiones.
      </p>
    </>
  );
}

function CommandsTab({ draft, setDraft }: TabProps) {
  return (
    <>
      <h3>Comandos hablados</h3>
      <CommandRows
        commands={draft.commands}
        labels={spokenRowLabels}
        onChange={(commands) => setDraft(withKeys(draft, { commands }))}
        newCommand={newSpokenCommand}
        addLabel="Añadir comando hablado"
      />
    </>
  );
}

function TemplatesTab({ draft, setDraft, onPreset }: TabProps & { onPreset: () => void }) {
  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.currentTarget.files?.[0];
    // Cleared at once, so that the same file can be chosen again.
    event.currentTarget.value = '';
    if (!file) return;
    if (file.size > IMPORT_MAX_BYTES) {
      notify('El archivo supera 128 KB', true);
      return;
    }
    let imported: VoiceConfig;
    try {
      imported = importBotVoiceConfig(await file.text());
    } catch (err) {
      notify(errorText(err), true);
      return;
    }
    setDraft(imported);
    notify('Configuración importada al borrador. Revisa y guarda la voz.');
  };
  return (
    <>
      <TemplateGallery
        title="Plantillas del lector TTS"
        templates={voicePresets}
        onUse={(keys) => {
          setDraft(withKeys(draft, keys));
          onPreset();
        }}
      />
      <Field
        label="Importar configuración de Bot_Voice"
        hint="Selecciona config.json del proyecto original. Carga un borrador con la voz desactivada; revísalo y pulsa Guardar voz. No modifica el original."
      >
        <input type="file" className="input" accept="application/json,.json" onChange={(event) => void onFile(event)} />
      </Field>
    </>
  );
}

function QueueTab({ view }: { view: PlayerView }) {
  const state = view.paused ? 'En pausa' : view.preparing ? 'Preparando voz' : view.active !== null ? 'Leyendo' : 'En espera';
  const { player } = view;
  return (
    <>
      <h3>Cola de voz</h3>
      <p role="status">{`${state} · ${pendingLine(view)}`}</p>
      {view.active !== null ? <p className="voice-now">{`Ahora: ${view.active}`}</p> : null}
      {view.active !== null && view.segments > 1 ? <p className="muted small">{`Fragmento ${view.segment} de ${view.segments}`}</p> : null}
      {view.dropped > 0 ? <p className="muted small">{`Mensajes omitidos para mantener el chat al día: ${view.dropped}`}</p> : null}
      <div className="row gap wrap">
        <Button variant="secondary" size="sm" disabled={!player} onClick={() => player?.togglePause()}>
          {view.paused ? <Play size={13} aria-hidden="true" /> : <Pause size={13} aria-hidden="true" />}
          {view.paused ? 'Reanudar voz' : 'Pausar voz'}
        </Button>
        <Button variant="secondary" size="sm" disabled={view.active === null} onClick={() => player?.skip()}>
          <SkipForward size={13} aria-hidden="true" /> Saltar lectura actual
        </Button>
        <Button variant="secondary" size="sm" disabled={view.active === null && view.pending.length === 0} onClick={() => player?.stop()}>
          <Square size={13} aria-hidden="true" /> Vaciar cola de voz
        </Button>
      </div>
      {view.pending.length > 0 ? (
        <ol className="voice-queue">
          {view.pending.map((text, index) => (
            <li key={index}>{text}</li>
          ))}
        </ol>
      ) : null}
    </>
  );
}

export function ReaderSettingsDialog({
  open,
  onOpenChange,
  tab,
  onTab,
  draft,
  setDraft,
  runner,
}: SettingsDraftProps<VoiceConfig> & { tab: ReaderTab; onTab: (tab: ReaderTab) => void }) {
  const catalog = useVoiceCatalog(open);
  const view = usePlayerView();
  const save = async () => (await runner.run('voice.save', voiceSaveInput(draft), 'Preferencias de voz guardadas')).ok;
  const panels: Record<ReaderTab, () => ReactNode> = {
    voice: () => <VoiceTab draft={draft} setDraft={setDraft} catalog={catalog} view={view} runner={runner} />,
    filters: () => <FiltersTab draft={draft} setDraft={setDraft} />,
    events: () => <EventsTab draft={draft} setDraft={setDraft} />,
    commands: () => <CommandsTab draft={draft} setDraft={setDraft} />,
    templates: () => <TemplatesTab draft={draft} setDraft={setDraft} onPreset={() => onTab('voice')} />,
    queue: () => <QueueTab view={view} />,
  };
  return (
    <SettingsDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Configurar lector de voz"
      description="Ajusta la voz y sus reglas por sección. Cerrar conserva el borrador; Guardar voz lo aplica al chat."
      saveLabel="Guardar voz"
      saving={runner.pending}
      onSave={save}
      actions={
        <Button variant="secondary" onClick={() => previewVoice(draft)}>
          <Volume2 size={14} aria-hidden="true" /> Probar voz
        </Button>
      }
      tabs={<ReaderTabs tab={tab} onSelect={onTab} />}
      panel={{ className: 'voice-settings-panel', role: 'tabpanel', id: 'reader-tab-panel', 'aria-labelledby': `reader-tab-${tab}` }}
    >
      {panels[tab]()}
    </SettingsDialog>
  );
}
