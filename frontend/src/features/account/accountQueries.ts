import { useQuery, type QueryClient } from '@tanstack/react-query';
import { callOp, isDesktop, useSession } from '../../bridge';
import {
  accountUser,
  readAccountStatus,
  readBackups,
  readBillingConfig,
  readOrders,
  readProfile,
  type AccountUser,
} from './account';

// The page's account entries of the query cache. The status is shared by the shell's poll and
// the account screen; orders, backups and profiles are kept per account user id.
export const ACCOUNT_KEY = ['account'] as const;
export const ORDERS_KEY = 'account-orders';
export const BACKUPS_KEY = 'account-backups';
export const BILLING_CONFIG_KEY = ['billing-config'] as const;
export const profileKey = (userId: string) => ['profile', userId] as const;

/** The account status, polled every minute (also in the background); shared with the account screen. */
export function useAccountStatus() {
  return useQuery({
    queryKey: ACCOUNT_KEY,
    queryFn: async () => readAccountStatus(await callOp('account.status')),
    enabled: isDesktop(),
    refetchInterval: 60_000,
    refetchIntervalInBackground: true,
    retry: false,
  });
}

/**
 * The account the page knows of: the user of the last status reply, unless the session was lost
 * since (a sign-out or an expired session). The shell counts a failed read as no account; the
 * account screen keeps the last known one and shows the failure. `unavailable` holds why this
 * build has no account service at all, or null.
 */
export function useKnownAccount({ failedReadCountsAsNone }: { failedReadCountsAsNone: boolean }) {
  const sessionLost = useSession((state) => state.sessionLost);
  const status = useAccountStatus();
  const dropped = sessionLost || (failedReadCountsAsNone && status.isError);
  const user: AccountUser | null = dropped ? null : accountUser(status.data?.account);
  const unavailable = status.data?.state === 'unavailable' ? status.data.error ?? '' : null;
  return { status, user, signedIn: user !== null && status.data?.state === 'signed_in', unavailable };
}

const ACCOUNT_CHANGED = 'La cuenta cambió; vuelve a abrir Mi perfil';

/** The local profile of an account, cached under ["profile", user id]; the shell reads it too. */
export function useProfile(userId: string | null | undefined) {
  const id = userId ?? '';
  return useQuery({
    queryKey: profileKey(id),
    queryFn: async () => {
      const profile = readProfile(await callOp('profile.get', { user_id: id }));
      if (!profile || profile.user_id !== id) throw new Error(ACCOUNT_CHANGED);
      return profile;
    },
    enabled: isDesktop() && id !== '',
    retry: false,
  });
}

/** The payment history of one account; a reply stays fresh for 30 s. */
export function useOrders(userId: string, enabled: boolean) {
  return useQuery({
    queryKey: [ORDERS_KEY, userId],
    queryFn: async () => readOrders(await callOp('account.orders')),
    enabled: isDesktop() && enabled,
    staleTime: 30_000,
    retry: false,
  });
}

/** The cloud backups of one account. */
export function useBackups(userId: string, enabled: boolean) {
  return useQuery({
    queryKey: [BACKUPS_KEY, userId],
    queryFn: async () => readBackups(await callOp('account.backups')),
    enabled: isDesktop() && enabled,
    retry: false,
  });
}

/** The backend's plans and billing state. */
export function useBillingConfig() {
  return useQuery({
    queryKey: BILLING_CONFIG_KEY,
    queryFn: async () => readBillingConfig(await callOp('account.config')),
    enabled: isDesktop(),
    retry: false,
  });
}

/** Marks the status, the orders and the backups stale, so that the shown ones are read again. */
export function refreshAccount(client: QueryClient): void {
  void client.invalidateQueries({ queryKey: ACCOUNT_KEY });
  void client.invalidateQueries({ queryKey: [ORDERS_KEY] });
  void client.invalidateQueries({ queryKey: [BACKUPS_KEY] });
}
