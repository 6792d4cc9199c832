import type { ReactNode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { defaultSnapshot, type Snapshot } from '../src/bridge';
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

/** A snapshot as the native side sends it, with some members replaced. */
export function snapshotWith(changes: Partial<Snapshot>): Snapshot {
  return { ...structuredClone(defaultSnapshot), ...changes };
}

export function resetSession(): void {
  sessionStore.setState({ sessionLost: false, loginRequired: false, page: 'dashboard', toast: null });
}

/** Lets pending promise callbacks run. */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i++) await Promise.resolve();
}
