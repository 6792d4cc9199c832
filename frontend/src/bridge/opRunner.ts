import { useCallback, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { sendOp, type OpInputArgs } from './commands';
import type { OpName, OpResults } from './opResults';
import { errorText, isAuthRequired } from './errors';
import { refreshSnapshot } from './snapshot';
import { sessionStore } from './stores';

/** An op's outcome. A reply of null, false, 0 or "" is still a success. */
export type OpResult<T = unknown> = { ok: true; value: T } | { ok: false };

export interface OpRunner {
  pending: boolean;
  /** Runs an op with its input (left out for an op without one) and the toast of its success. */
  run<K extends OpName>(op: K, ...args: OpInputArgs<K, [successMessage?: string]>): Promise<OpResult<OpResults[K]>>;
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
    async <K extends OpName>(op: K, ...[input, successMessage]: OpInputArgs<K, [successMessage?: string]>): Promise<OpResult<OpResults[K]>> => {
      const call = ++latest.current;
      setPending(true);
      try {
        const value = await sendOp(op, input);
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
