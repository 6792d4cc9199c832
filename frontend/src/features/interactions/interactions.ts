// What the interactions screen reads of the snapshot, each member checked for its kind: the polls,
// wheels, raffles and challenges with their vote counts, and the points leaderboard.
import { isRecord, type InteractionVote, type LeaderboardEntry, type ListedInteraction, type Snapshot } from '../../bridge';

const isText = (value: unknown): value is string => typeof value === 'string';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

const isVote = (value: unknown): value is InteractionVote => isRecord(value) && isCount(value.choice) && isCount(value.count);

/** The listed interactions, newest first; an entry without its id, name, kind or options is left out. */
export function interactionsOf(snapshot: Snapshot): ListedInteraction[] {
  const listed: unknown[] = Array.isArray(snapshot.interactions) ? snapshot.interactions : [];
  const out: ListedInteraction[] = [];
  for (const entry of listed) {
    if (!isRecord(entry) || !isText(entry.id) || !isText(entry.name) || !isText(entry.kind)) continue;
    if (!Array.isArray(entry.options) || !entry.options.every(isText)) continue;
    out.push({
      id: entry.id,
      name: entry.name,
      kind: entry.kind,
      options: [...entry.options],
      open: entry.open === true,
      result: isText(entry.result) ? entry.result : null,
      created_at: isCount(entry.created_at) ? entry.created_at : 0,
      votes: Array.isArray(entry.votes) ? entry.votes.filter(isVote).map((vote) => ({ choice: vote.choice, count: vote.count })) : [],
    });
  }
  return out;
}

/** The leaderboard rows, highest balance first, as the snapshot holds them (at most 100). */
export function leaderboardOf(snapshot: Snapshot): LeaderboardEntry[] {
  const rows: unknown[] = Array.isArray(snapshot.leaderboard) ? snapshot.leaderboard : [];
  return rows
    .filter((row): row is LeaderboardEntry => isRecord(row) && isText(row.id) && isText(row.name) && isCount(row.balance))
    .map((row) => ({ id: row.id, name: row.name, balance: row.balance }));
}

/** The number of entries with each choice, by option index. */
export function votesByChoice(interaction: ListedInteraction): Map<number, number> {
  const counts = new Map<number, number>();
  for (const vote of interaction.votes) counts.set(vote.choice, (counts.get(vote.choice) ?? 0) + vote.count);
  return counts;
}
