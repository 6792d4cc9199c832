import { isDesktop, invoke } from './nativeBridge';
import { DESKTOP_ONLY_MESSAGE, errorText, isAuthRequired } from './errors';
import { sessionStore } from './stores';
import { checkedReply, type OpName, type OpResults } from './opResults';
import type { OpInputs } from './opInputs';

/** The input after an op's name: required, unless every key of it is optional (or it has none). */
export type OpInputArgs<K extends OpName, Rest extends unknown[] = []> = {} extends OpInputs[K]
  ? [input?: OpInputs[K], ...rest: Rest]
  : [input: OpInputs[K], ...rest: Rest];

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

/**
 * Runs one operation of the native operation table; the reply is checked against the form its
 * op answers (a malformed reply fails like the op would).
 */
export function callOp<K extends OpName>(op: K, ...input: OpInputArgs<K>): Promise<OpResults[K]> {
  return sendOp(op, input[0]);
}

/** `callOp` with the input as a plain argument; a missing input is sent as {}. */
export async function sendOp<K extends OpName>(op: K, input: OpInputs[K] | undefined): Promise<OpResults[K]> {
  if (!isDesktop()) throw new Error(DESKTOP_ONLY_MESSAGE);
  return checkedReply(op, await invokeCommand('app_command', { op, input: input ?? {} }));
}
