import { useQuery } from '@tanstack/react-query';
import { callOp, isDesktop } from '../bridge';

export interface AccountUser {
  id: string;
  name: string;
  email?: string;
  email_verified?: boolean;
  [key: string]: unknown;
}

export interface AccountStatus {
  state: string;
  account?: { user?: AccountUser; [key: string]: unknown };
}

export const ACCOUNT_KEY = ['account'] as const;

/** The account status, polled every minute (also in the background); shared with the account screen. */
export function useAccountStatus() {
  return useQuery({
    queryKey: ACCOUNT_KEY,
    queryFn: () => callOp<AccountStatus>('account.status'),
    enabled: isDesktop(),
    refetchInterval: 60_000,
    refetchIntervalInBackground: true,
    retry: false,
  });
}

export interface Profile {
  user_id: string;
  name: string;
  photo: string | null;
}

/** The local profile of an account, cached under ["profile", user id]. */
export function useProfile(userId: string | null | undefined) {
  const id = userId ?? '';
  return useQuery({
    queryKey: ['profile', id],
    queryFn: async () => {
      const profile = await callOp<Profile>('profile.get', { user_id: id });
      if (!profile || profile.user_id !== id) throw new Error('La cuenta cambió; vuelve a abrir Mi perfil');
      return profile;
    },
    enabled: isDesktop() && id !== '',
    retry: false,
  });
}
