import { useCallback, useEffect, useRef, useState } from 'react';
import type { OpRunner, Preferences } from '../../bridge';

/**
 * Preference saves go out one at a time, each built from the pending state (the stored
 * preferences plus every change made since), so two quick changes both stick instead of the
 * second one reverting the first. The controls show the pending state until the snapshot has
 * caught up.
 */
export function usePreferenceSaver(stored: Preferences, run: OpRunner['run']) {
  const [pending, setPendingState] = useState<Preferences | null>(null);
  const pendingRef = useRef<Preferences | null>(null);
  const sending = useRef(false);
  const unsent = useRef(false);
  const storedRef = useRef(stored);
  storedRef.current = stored;

  const setPending = (value: Preferences | null) => {
    pendingRef.current = value;
    setPendingState(value);
  };

  const pump = useCallback(async () => {
    if (sending.current) return;
    sending.current = true;
    try {
      while (unsent.current && pendingRef.current) {
        unsent.current = false;
        const { accent, notifications, close_to_tray } = pendingRef.current;
        const result = await run('preferences.save', { accent, notifications, close_to_tray });
        if (!result.ok && !unsent.current) {
          // Nothing newer to send: show the stored values again.
          setPending(null);
        }
      }
    } finally {
      sending.current = false;
    }
  }, [run]);

  // Once every save has been answered, the refreshed snapshot is the truth again.
  useEffect(() => {
    if (!sending.current && !unsent.current) setPending(null);
  }, [stored.accent, stored.notifications, stored.close_to_tray]);

  const save = useCallback(
    (change: Partial<Preferences>) => {
      setPending({ ...(pendingRef.current ?? storedRef.current), ...change });
      unsent.current = true;
      void pump();
    },
    [pump],
  );

  return { shown: pending ?? stored, save };
}
