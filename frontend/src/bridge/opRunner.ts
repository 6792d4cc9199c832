import { useCallback, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { callOp } from './commands';
import { errorText, isAuthRequired } from './errors';
import { refreshSnapshot } from './snapshot';
import { sessionStore } from './stores';

/** An op's outcome. A reply of null, false, 0 or "" is still a success. */
export type OpResult<T = unknown> = { ok: true; value: T } | { ok: false };

export interface OpRunner {
  pending: boolean;
  run<T = unknown>(op: string, input?: unknown, successMessage?: string): Promise<OpResult<T>>;
}

/**
 * One runner per screen component. It keeps no record of the inputs it sent (some carry
 * passwords); `pending` follows the runner's most recent call.
 */
export function useOpRunner(): OpRunner {
  const client = useQueryClient();
  const [pending, setPending] = useState(false);
  const latest = useRef(0);

  const run = useCallback(
    async <T,>(op: string, input: unknown = {}, successMessage?: string): Promise<OpResult<T>> => {
      const call = ++latest.current;
      setPending(true);
      try {
        const value = await callOp<T>(op, input);
        refreshSnapshot(client);
        if (successMessage !== undefined) sessionStore.getState().notify(successMessage);
        return { ok: true, value };
      } catch (err) {
        const text = errorText(err);
        if (!isAuthRequired(text)) sessionStore.getState().notify(text, true);
        return { ok: false };
      } finally {
        if (call === latest.current) setPending(false);
      }
    },
    [client],
  );

  return { pending, run };
}

export { useOpRunner as opRunner };
