import { invoke } from './nativeBridge';
import { errorText } from './errors';
import { sessionStore } from './stores';

/** Opens an outside page in the default browser through the shell; failures show as a toast. */
export async function openExternalLink(url: string): Promise<void> {
  try {
    await invoke('open_external', { url });
  } catch (err) {
    sessionStore.getState().notify(errorText(err), true);
  }
}
