import { useState, type FormEvent } from 'react';
import { ArrowRight, Disc3, Gamepad2, Ticket, Trophy, UserPlus, Vote } from 'lucide-react';
import { useOpRunner, type LeaderboardEntry, type ListedInteraction } from '../../bridge';
import {
  Button,
  Card,
  EmptyState,
  Field,
  ModalDialog,
  SectionHeading,
  SelectInput,
  TemplateGallery,
  TextInput,
  cn,
  formatCount,
  type Template,
} from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { interactionsOf, leaderboardOf, votesByChoice } from './interactions';
import './InteractionsScreen.css';

export type InteractionKind = 'wheel' | 'raffle' | 'poll' | 'challenge';

/** The kinds in the order the page offers them, with their labels. */
export const interactionKindLabels: ReadonlyArray<readonly [InteractionKind, string]> = [
  ['wheel', 'Ruleta'],
  ['raffle', 'Sorteo'],
  ['poll', 'Votación'],
  ['challenge', 'Desafío comunitario'],
];

const isKind = (value: string): value is InteractionKind => interactionKindLabels.some(([kind]) => kind === value);

export const kindLabel = (kind: string) => interactionKindLabels.find(([k]) => k === kind)?.[1] ?? kind;

const kindButtons: ReadonlyArray<{ kind: InteractionKind; line: string; Icon: typeof Disc3 }> = [
  { kind: 'wheel', line: 'Deja que el azar decida', Icon: Disc3 },
  { kind: 'raffle', line: 'Un momento para tu comunidad', Icon: Ticket },
  { kind: 'poll', line: 'Escucha a tu audiencia', Icon: Vote },
  { kind: 'challenge', line: 'Un objetivo compartido', Icon: Trophy },
];

/** What a template puts into the create dialog. */
export interface InteractionDraft {
  kind: InteractionKind;
  name: string;
  options: string;
}

const draft = (kind: InteractionKind, name: string, options: string[]): InteractionDraft => ({
  kind,
  name,
  options: options.join('\n'),
});

export const interactionTemplates: ReadonlyArray<Template<InteractionDraft>> = [
  {
    id: 'wheel',
    name: '¿Qué jugamos?',
    description: 'Ruleta con propuestas para el próximo bloque.',
    create: () => draft('wheel', '¿Qué jugamos?', ['Una partida más', 'Un nuevo juego', 'Preguntas del chat']),
  },
  {
    id: 'poll',
    name: 'La comunidad decide',
    description: 'Votación entre juego, charla y reto.',
    create: () => draft('poll', 'La comunidad decide', ['Juego', 'Charla', 'Reto']),
  },
  {
    id: 'raffle',
    name: 'Sorteo de la comunidad',
    description: 'Participación con !join y selección aleatoria.',
    create: () => draft('raffle', 'Sorteo de la comunidad', []),
  },
  {
    id: 'challenge',
    name: 'Reto compartido',
    description: 'Crea un desafío y personaliza su nombre.',
    create: () => draft('challenge', 'Reto compartido', []),
  },
];

export const wheelColors = ['#9b7bff', '#322a46', '#c5b3ff', '#544073'] as const;

/** The disc's slices: slice i spans i/n to (i+1)/n of the turn in the colour of index i modulo 4. */
export function wheelGradient(options: readonly string[]): string {
  const n = options.length;
  if (n === 0) return 'none';
  const slices = options.map((_, i) => `${wheelColors[i % wheelColors.length]} ${(i / n) * 100}% ${((i + 1) / n) * 100}%`);
  return `conic-gradient(${slices.join(', ')})`;
}

/** The options as sent: each line trimmed, empty lines dropped. */
export const optionLines = (text: string) =>
  text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');

/** A rank as two digits: 1 reads 01. */
export const rankText = (rank: number) => String(rank).padStart(2, '0');

const finishLabel = (kind: string) => (kind === 'wheel' ? 'Girar ruleta' : kind === 'raffle' ? 'Elegir ganador' : 'Finalizar');
const chatHint = (kind: string) =>
  kind === 'raffle' ? 'Chat: !join' : kind === 'poll' ? 'Chat: !vote 1, !vote 2…' : 'Se guarda el resultado al finalizar';

function InteractionBody({ interaction }: { interaction: ListedInteraction }) {
  const counts = votesByChoice(interaction);
  if (interaction.kind === 'wheel') {
    return (
      <div className="wheel-layout">
        <div className="wheel" role="img" aria-label={`Ruleta de ${formatCount(interaction.options.length, 'opción', 'opciones')}`} style={{ background: wheelGradient(interaction.options) }} />
        <ul className="wheel-options">
          {interaction.options.map((option, i) => (
            <li key={i} className="wheel-option">
              <span className="wheel-chip" style={{ background: wheelColors[i % wheelColors.length] }} aria-hidden="true" />
              {option}
            </li>
          ))}
        </ul>
      </div>
    );
  }
  if (interaction.kind === 'poll') {
    const total = interaction.options.reduce((sum, _, i) => sum + (counts.get(i) ?? 0), 0);
    return (
      <ol className="vote-options">
        {interaction.options.map((option, i) => {
          const count = counts.get(i) ?? 0;
          return (
            <li key={i} className="vote-option">
              <div className="row gap spread">
                <span>{`${i + 1}. ${option}`}</span>
                <span className="participation-count">{formatCount(count, 'voto', 'votos')}</span>
              </div>
              <div className="vote-bar">
                <span data-testid="vote-bar" style={{ width: `${total === 0 ? 0 : (count / total) * 100}%` }} />
              </div>
            </li>
          );
        })}
      </ol>
    );
  }
  const total = interaction.votes.reduce((sum, vote) => sum + vote.count, 0);
  return <p className="participation-count">{formatCount(total, 'participante', 'participantes')}</p>;
}

export function InteractionCard({ interaction }: { interaction: ListedInteraction }) {
  const { pending, run } = useOpRunner();
  const [participant, setParticipant] = useState('');
  const [vote, setVote] = useState(0);

  const finish = () => void run('interaction.finish', { id: interaction.id }, 'Resultado guardado');
  const enter = async (event: FormEvent) => {
    event.preventDefault();
    const done = await run('interaction.enter', { id: interaction.id, user: participant, choice: vote }, 'Participación manual guardada');
    if (done.ok) setParticipant('');
  };

  return (
    <Card className="interaction-card">
      <SectionHeading
        eyebrow={kindLabel(interaction.kind)}
        title={interaction.name}
        action={<span className={cn('badge', interaction.open && 'badge-violet')}>{interaction.open ? 'Abierta' : 'Finalizada'}</span>}
      />
      <InteractionBody interaction={interaction} />
      {interaction.result !== null ? (
        <p className="interaction-result">
          Resultado: <strong>{interaction.result}</strong>
        </p>
      ) : null}
      {interaction.open ? (
        <>
          <div className="row gap spread interaction-actions">
            <span className="muted small">{chatHint(interaction.kind)}</span>
            <Button size="sm" disabled={pending} onClick={finish}>
              {finishLabel(interaction.kind)}
            </Button>
          </div>
          {interaction.kind !== 'wheel' ? (
            <form className="row gap manual-entry" onSubmit={enter}>
              <TextInput
                required
                aria-label="Participante manual"
                placeholder="Participante manual"
                value={participant}
                onChange={(event) => setParticipant(event.currentTarget.value)}
              />
              {interaction.kind === 'poll' ? (
                <SelectInput
                  aria-label="Voto manual"
                  value={String(vote)}
                  onChange={(event) => setVote(Number(event.currentTarget.value))}
                  options={interaction.options.map((option, i) => ({ value: String(i), label: option }))}
                />
              ) : null}
              <Button type="submit" size="icon" aria-label="Añadir participación" title="Añadir participación" disabled={pending}>
                <UserPlus size={15} aria-hidden="true" />
              </Button>
            </form>
          ) : null}
        </>
      ) : null}
    </Card>
  );
}

function LeaderboardRow({ entry, rank, grouped }: { entry: LeaderboardEntry; rank: number; grouped?: boolean }) {
  return (
    <li className="leaderboard-row">
      <span className="leaderboard-rank">{rankText(rank)}</span>
      <span className="ellipsis leaderboard-name" title={entry.name}>
        {entry.name}
      </span>
      <strong>{`${grouped ? entry.balance.toLocaleString() : entry.balance} pt`}</strong>
    </li>
  );
}

const LEADERBOARD_LIMIT = 100;

function LeaderboardDialog({ rows, open, onOpenChange }: { rows: LeaderboardEntry[]; open: boolean; onOpenChange: (open: boolean) => void }) {
  const [search, setSearch] = useState('');
  const wanted = search.trim().toLocaleLowerCase();
  const shown = rows.map((entry, i) => ({ entry, rank: i + 1 })).filter(({ entry }) => entry.name.toLocaleLowerCase().includes(wanted));
  const close = (next: boolean) => {
    if (!next) setSearch('');
    onOpenChange(next);
  };
  return (
    <ModalDialog
      open={open}
      onOpenChange={close}
      title="Puntos de participación"
      description="Clasificación del chat conectado. Puntos virtuales sin valor monetario."
      toolbar={
        <TextInput
          type="search"
          aria-label="Buscar participante"
          placeholder="Buscar participante…"
          value={search}
          onChange={(event) => setSearch(event.currentTarget.value)}
        />
      }
      footer={
        <span className="muted small">
          {`${formatCount(shown.length, 'participante', 'participantes')}${rows.length === LEADERBOARD_LIMIT ? ' · Se muestran los 100 primeros del estudio' : ''}`}
        </span>
      }
    >
      {shown.length === 0 ? (
        <EmptyState
          title={wanted !== '' ? 'No hay coincidencias' : 'El próximo punto está por llegar'}
          text="La clasificación se actualiza con la participación real del chat."
        />
      ) : (
        <ol className="leaderboard-list">
          {shown.map(({ entry, rank }) => (
            <LeaderboardRow key={entry.id} entry={entry} rank={rank} grouped />
          ))}
        </ol>
      )}
    </ModalDialog>
  );
}

function LeaderboardCard({ rows }: { rows: LeaderboardEntry[] }) {
  const [open, setOpen] = useState(false);
  const first = rows.slice(0, 5);
  return (
    <Card className="leaderboard-card">
      <SectionHeading
        eyebrow="PUNTOS DE PARTICIPACIÓN"
        title="Clasificación"
        description="Un punto por minuto de participación en el chat conectado. Son puntos virtuales sin valor monetario."
      />
      {first.length === 0 ? (
        <EmptyState title="El próximo punto está por llegar" text="La participación real y autorizada en el chat construye esta clasificación." />
      ) : (
        <ol className="leaderboard-list">
          {first.map((entry, i) => (
            <LeaderboardRow key={entry.id} entry={entry} rank={i + 1} />
          ))}
        </ol>
      )}
      <div className="row gap spread">
        <span className="leaderboard-detail">
          {rows.length === 0 ? 'Sin participantes todavía' : `Primeros ${Math.min(5, rows.length)} de ${rows.length}`}
        </span>
        <Button variant="secondary" size="sm" onClick={() => setOpen(true)}>
          Ver clasificación
        </Button>
      </div>
      <LeaderboardDialog rows={rows} open={open} onOpenChange={setOpen} />
    </Card>
  );
}

export function InteractionsScreen({ snapshot }: ScreenProps) {
  const { pending, run } = useOpRunner();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [kind, setKind] = useState<InteractionKind>('wheel');
  const [name, setName] = useState('');
  const [options, setOptions] = useState('');
  const interactions = interactionsOf(snapshot);
  const leaderboard = leaderboardOf(snapshot);

  const useTemplate = (chosen: InteractionDraft) => {
    setKind(chosen.kind);
    setName(chosen.name);
    setOptions(chosen.options);
    setDialogOpen(true);
  };
  const openFor = (chosen: InteractionKind) => {
    setKind(chosen);
    setDialogOpen(true);
  };
  const create = async (event: FormEvent) => {
    event.preventDefault();
    const made = await run('interaction.create', { name, kind, options: optionLines(options) }, 'Interacción creada');
    if (!made.ok) return;
    setDialogOpen(false);
    setName('');
    setOptions('');
  };

  return (
    <div className="interactions-page">
      <TemplateGallery title="Plantillas de interacciones" templates={interactionTemplates} onUse={useTemplate} />

      <div className="interaction-kinds">
        {kindButtons.map(({ kind: buttonKind, line, Icon }) => (
          <button key={buttonKind} type="button" className="interaction-kind" onClick={() => openFor(buttonKind)}>
            <Icon size={20} aria-hidden="true" />
            <span className="stack">
              <strong>{kindLabel(buttonKind)}</strong>
              <span className="muted small">{line}</span>
            </span>
            <ArrowRight size={15} aria-hidden="true" />
          </button>
        ))}
      </div>

      <div className="interactions-layout">
        <div className="stack interaction-list">
          {interactions.length === 0 ? (
            <Card>
              <EmptyState
                icon={<Gamepad2 size={20} />}
                title="Que tu comunidad tome el mando"
                text="Crea una ruleta, abre un sorteo o plantea una votación."
              />
            </Card>
          ) : (
            interactions.map((interaction) => <InteractionCard key={interaction.id} interaction={interaction} />)
          )}
        </div>
        <LeaderboardCard rows={leaderboard} />
      </div>

      <ModalDialog
        open={dialogOpen}
        onOpenChange={setDialogOpen}
        title={`Crear ${kindLabel(kind).toLowerCase()}`}
        description="Las interacciones se guardan localmente y pueden recibir participación de los chats conectados."
      >
        <form className="stack gap" onSubmit={create}>
          <Field label="Tipo">
            <SelectInput
              value={kind}
              onChange={(event) => {
                const chosen = event.currentTarget.value;
                if (isKind(chosen)) setKind(chosen);
              }}
              options={interactionKindLabels.map(([value, label]) => ({ value, label }))}
            />
          </Field>
          <Field label="Nombre">
            <TextInput value={name} placeholder="¿Qué hacemos en el próximo directo?" onChange={(event) => setName(event.currentTarget.value)} />
          </Field>
          {kind === 'wheel' || kind === 'poll' ? (
            <Field label="Opciones, una por línea">
              <textarea
                className="input"
                rows={5}
                value={options}
                placeholder={'Una partida más\nExploramos un nuevo mundo\nPreguntas de la comunidad'}
                onChange={(event) => setOptions(event.currentTarget.value)}
              />
            </Field>
          ) : null}
          {kind === 'raffle' ? (
            <p className="muted small">
              Tu comunidad puede participar con !join en el chat autorizado. También puedes añadir participantes manuales, identificados por
              separado.
            </p>
          ) : null}
          {kind === 'poll' ? (
            <p className="muted small">Se vota con !vote 1, !vote 2, etc. Un voto por usuario; el último voto reemplaza al anterior.</p>
          ) : null}
          <Button type="submit" disabled={pending}>
            Crear interacción
          </Button>
        </form>
      </ModalDialog>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'interactions', component: InteractionsScreen };
