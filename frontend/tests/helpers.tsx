import type { ReactNode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { decodeSnapshot, defaultSnapshot, type Snapshot } from '../src/bridge';
import { sessionStore } from '../src/bridge/stores';

export function newClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { refetchOnWindowFocus: false } } });
}

export function wrapperFor(client: QueryClient) {
  return ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

export function renderWithClient(ui: ReactNode, client = newClient()) {
  return { client, ...render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>) };
}

/** A record as a test writes it: only the fields the test is about. */
export type Fixture<T> = { [K in keyof T]?: T[K] extends Array<infer E> ? Array<Fixture<E>> : T[K] };

/** Snapshot members a test replaces; its lists may hold records with only some fields. */
export type SnapshotChanges = { [K in keyof Snapshot]?: Snapshot[K] extends Array<unknown> ? unknown[] : Snapshot[K] };

/** A snapshot as the native side sends it, with some members replaced, read as the page reads it. */
export function snapshotWith(changes: SnapshotChanges): Snapshot {
  return decodeSnapshot({ ...structuredClone(defaultSnapshot), ...changes });
}

export function resetSession(): void {
  sessionStore.setState({ sessionLost: false, loginRequired: false, page: 'dashboard', toast: null });
}

/** Lets pending promise callbacks run. */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i++) await Promise.resolve();
}
