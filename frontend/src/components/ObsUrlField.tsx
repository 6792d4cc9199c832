// The address OBS loads an overlay from, as the overlays and alerts screens show it: a read-only
// field that selects itself, and a row with its copy button and the screen's own buttons.
import type { ReactNode } from 'react';
import { Copy } from 'lucide-react';
import { sessionStore } from '../bridge';
import { Button, Field, TextInput } from './layout';

/** Writes a shown URL to the clipboard, with the page's toasts. */
export async function copyUrl(url: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(url);
    sessionStore.getState().notify('URL copiada');
  } catch {
    sessionStore.getState().notify('Selecciona y copia la URL manualmente', true);
  }
}

export function ObsUrlField({ label, url, children }: { label: string; url: string; children?: ReactNode }) {
  return (
    <>
      <Field label={label}>
        <TextInput readOnly value={url} className="output-url" onFocus={(event) => event.currentTarget.select()} />
      </Field>
      <div className="row gap wrap">
        <Button size="sm" onClick={() => void copyUrl(url)}>
          <Copy size={13} aria-hidden="true" /> Copiar URL
        </Button>
        {children}
      </div>
    </>
  );
}
