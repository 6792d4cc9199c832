import { isDesktop, invoke } from './nativeBridge';
import { DESKTOP_ONLY_MESSAGE, errorText, isAuthRequired } from './errors';
import { sessionStore } from './stores';

/**
 * Calls a shell command with the session rules: a successful sign-in or registration clears
 * `sessionLost`, an "AUTH_REQUIRED:" failure opens the sign-in dialog (except on logout), and every
 * logout, successful or not, marks the session as lost. Errors pass on unchanged.
 */
export async function invokeCommand(command: string, args?: unknown): Promise<unknown> {
  const op =
    command === 'app_command' && args && typeof args === 'object' ? (args as { op?: unknown }).op : undefined;
  try {
    const value = await invoke(command, args);
    if (op === 'account.login' || op === 'account.register') {
      sessionStore.setState({ sessionLost: false });
    }
    return value;
  } catch (err) {
    if (op !== 'account.logout' && isAuthRequired(errorText(err))) {
      sessionStore.getState().requestLogin();
    }
    throw err;
  } finally {
    if (op === 'account.logout') sessionStore.setState({ sessionLost: true });
  }
}

/** Runs one operation of the native operation table. */
export async function callOp<T = unknown>(op: string, input: unknown = {}): Promise<T> {
  if (!isDesktop()) throw new Error(DESKTOP_ONLY_MESSAGE);
  return (await invokeCommand('app_command', { op, input })) as T;
}
