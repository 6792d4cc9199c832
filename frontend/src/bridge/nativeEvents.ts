import { useEffect } from 'react';
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { isDesktop, listen, type Unlisten } from './nativeBridge';
import { errorText } from './errors';
import { cachedSnapshot, refreshSnapshot } from './snapshot';
import { isRecord, type JsonRecord } from './guards';
import { sessionStore } from './stores';
import { loadNotifications } from './notificationLoader';
import { noteObsPublication } from './obsPublications';

/** Shows a desktop notification for a community event when the user asked for them. */
async function notifyCommunityEvent(client: QueryClient, event: JsonRecord): Promise<void> {
  if (cachedSnapshot(client)?.preferences?.notifications !== true) return;
  if (event.simulated === true || event.historical === true || event.kind === 'chat') return;
  const notifications = await loadNotifications();
  if (!(await notifications.isPermissionGranted())) return;
  notifications.sendNotification({ title: 'vornalith', body: `${event.user} · ${event.kind}` });
}

/** What the page does with one native event payload. */
export function handleNativeEvent(client: QueryClient, name: string, payload: unknown): void {
  refreshSnapshot(client);
  if (name === 'vornalith:obs') {
    noteObsPublication(payload);
    void client.invalidateQueries({ queryKey: ['obs'] });
  }
  if (isRecord(payload) && payload.type === 'event') {
    const event = payload.event;
    if (isRecord(event)) {
      notifyCommunityEvent(client, event).catch(() => {
        /* a missing notification is not worth a message */
      });
    }
  }
}

const EVENT_NAMES = ['vornalith:event', 'vornalith:obs'] as const;

/**
 * Subscribes to the two native events, in order, while mounted: every payload refetches the
 * snapshot; OBS status also refetches the OBS screen's queries; community events may raise a
 * desktop notification.
 */
export function useNativeEventListener(): void {
  const client = useQueryClient();
  useEffect(() => {
    if (!isDesktop()) return;
    let mounted = true;
    const unlisteners: Unlisten[] = [];
    void (async () => {
      try {
        for (const name of EVENT_NAMES) {
          const unlisten = await listen(name, (payload) => handleNativeEvent(client, name, payload));
          if (!mounted) {
            unlisten();
            return;
          }
          unlisteners.push(unlisten);
        }
      } catch (err) {
        if (mounted) sessionStore.getState().notify(`No se pudieron suscribir los eventos: ${errorText(err)}`, true);
      }
    })();
    return () => {
      mounted = false;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    };
  }, [client]);
}

export { useNativeEventListener as nativeEventListener };
