type NotificationModule = typeof import('./notifications');

let loading: Promise<NotificationModule> | null = null;

/** Loads the notification module on first use and keeps it for the page's lifetime. */
export function loadNotifications(): Promise<NotificationModule> {
  if (!loading) {
    loading = import('./notifications').catch((err) => {
      loading = null;
      throw err;
    });
  }
  return loading;
}
