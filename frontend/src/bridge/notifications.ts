// The page side of the shell's notification facility, loaded on demand. Inside the desktop
// application the permission request and the notification itself go through the facility's
// commands (the shell refuses the web view's own feature permissions, so the page's Notification
// API is not the way there); in a plain browser the page's Notification API is used.
import { invoke, isDesktop, listen, type Unlisten } from './nativeBridge';

export enum Importance {
  None = 0,
  Min = 1,
  Low = 2,
  Default = 3,
  High = 4,
}

export enum Visibility {
  Secret = -1,
  Private = 0,
  Public = 1,
}

export enum ScheduleEvery {
  Year = 'year',
  Month = 'month',
  TwoWeeks = 'twoWeeks',
  Week = 'week',
  Day = 'day',
  Hour = 'hour',
  Minute = 'minute',
  Second = 'second',
}

export interface ScheduleInterval {
  year?: number;
  month?: number;
  day?: number;
  weekday?: number;
  hour?: number;
  minute?: number;
  second?: number;
}

export interface ScheduleRecord {
  at: { date: Date; repeating: boolean; allowWhileIdle: boolean } | undefined;
  interval: { interval: ScheduleInterval; allowWhileIdle: boolean } | undefined;
  every: { interval: ScheduleEvery; count: number; allowWhileIdle: boolean } | undefined;
}

export const Schedule = {
  at(date: Date, repeating = false, allowWhileIdle = false): ScheduleRecord {
    return { at: { date, repeating, allowWhileIdle }, interval: undefined, every: undefined };
  },
  interval(interval: ScheduleInterval, allowWhileIdle = false): ScheduleRecord {
    return { at: undefined, interval: { interval, allowWhileIdle }, every: undefined };
  },
  every(kind: ScheduleEvery, count: number, allowWhileIdle = false): ScheduleRecord {
    return { at: undefined, interval: undefined, every: { interval: kind, count, allowWhileIdle } };
  },
};

export interface NotificationOptions {
  title: string;
  body?: string;
  icon?: string;
  [key: string]: unknown;
}

const command = (name: string) => `notification|${name}`;

export async function isPermissionGranted(): Promise<boolean> {
  if (typeof Notification !== 'undefined' && Notification.permission !== 'default') {
    return Notification.permission === 'granted';
  }
  return (await invoke(command('is_permission_granted'))) === true;
}

export async function requestPermission(): Promise<NotificationPermission> {
  if (isDesktop()) {
    const answer = await invoke(command('request_permission'));
    return answer === 'granted' || answer === 'denied' ? answer : 'default';
  }
  return Notification.requestPermission();
}

export function sendNotification(options: string | NotificationOptions): void {
  const record: NotificationOptions = typeof options === 'string' ? { title: options } : options;
  if (isDesktop()) {
    void invoke(command('notify'), { options: record }).catch(() => {
      /* a lost notification is not worth a message */
    });
  } else {
    new Notification(record.title, record as globalThis.NotificationOptions);
  }
}

export const registerActionTypes = (types: unknown[]) => invoke(command('register_action_types'), { types });
export const pending = () => invoke(command('get_pending'));
export const cancel = (notifications: number[]) => invoke(command('cancel'), { notifications });
export const cancelAll = () => invoke(command('cancel'));
export const active = () => invoke(command('get_active'));
export const removeActive = (notifications: unknown[]) => invoke(command('remove_active'), { notifications });
export const removeAllActive = () => invoke(command('remove_active'));
export const createChannel = (channel: Record<string, unknown>) => invoke(command('create_channel'), { ...channel });
export const removeChannel = (id: string) => invoke(command('delete_channel'), { id });
export const channels = () => invoke(command('list_channels'));

export const onNotificationReceived = (cb: (payload: unknown) => void): Promise<Unlisten> =>
  listen('notification', cb);
export const onAction = (cb: (payload: unknown) => void): Promise<Unlisten> => listen('actionPerformed', cb);
