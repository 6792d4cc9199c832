import { useState } from 'react';
import { Download, Image as ImageIcon, RefreshCw, Upload } from 'lucide-react';
import {
  errorText,
  invoke,
  invokeCommand,
  isRecord,
  loadNotifications,
  sessionStore,
  useOpRunner,
  defaultSnapshot,
  type JsonValue,
} from '../../bridge';
import { Button, Card, EmptyState, Field, FileButton, SectionHeading, ToggleRow, formatMegabytes, readAsBase64 } from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { APP_VERSION } from '../../version';
import { usePreferenceSaver } from './preferenceSaver';
import './SettingsScreen.css';

export const CapabilityLabels: ReadonlyArray<{ capability: string; label: string; description: string }> = [
  { capability: 'chat.send', label: 'Enviar mensajes a Twitch', description: 'Permitir respuestas del bot y mensajes manuales con el usuario autorizado.' },
  { capability: 'obs.write', label: 'Control manual de OBS', description: 'Cambiar escenas y mostrar u ocultar fuentes.' },
  { capability: 'obs.record', label: 'Grabación de OBS', description: 'Iniciar y detener grabaciones.' },
  { capability: 'automation.obs', label: 'Automatizaciones de OBS', description: 'Permitir que las reglas cambien escenas y fuentes.' },
  { capability: 'automation.audio', label: 'Audio automatizado', description: 'Permitir sonidos de reglas en el Browser Source.' },
];

export const MAX_ASSET_BYTES = 20 * 1024 * 1024;
export const MAX_TEMPLATES_BYTES = 2 * 1024 * 1024;

interface UpdateCheckReply {
  configured?: boolean;
  available?: boolean;
  version?: string | null;
}

/** The fields of the shell's "update_check" reply that the screen shows; not an object: none. */
function updateCheckReply(reply: unknown): UpdateCheckReply | null {
  if (!isRecord(reply)) return null;
  return {
    configured: reply.configured === true,
    available: reply.available === true,
    version: typeof reply.version === 'string' ? reply.version : null,
  };
}

const toastError = (message: string) => sessionStore.getState().notify(message, true);
const toast = (message: string) => sessionStore.getState().notify(message);

export function SettingsScreen({ snapshot }: ScreenProps) {
  const runner = useOpRunner();
  const { run } = runner;
  const stored = snapshot.preferences ?? defaultSnapshot.preferences;
  const prefs = usePreferenceSaver(stored, run);
  const permissions = snapshot.permissions ?? {};
  const assets = snapshot.assets ?? [];
  const [update, setUpdate] = useState<UpdateCheckReply | null>(null);
  const [checking, setChecking] = useState(false);
  const [exporting, setExporting] = useState(false);

  const onNotificationsChange = async (on: boolean) => {
    if (!on) {
      prefs.save({ notifications: false });
      return;
    }
    let permission: string;
    try {
      const notifications = await loadNotifications();
      permission = await notifications.requestPermission();
    } catch (err) {
      toastError(errorText(err));
      return;
    }
    if (permission !== 'granted') {
      toastError('Las notificaciones no se han autorizado');
      return;
    }
    prefs.save({ notifications: true });
  };

  const onAssetChosen = async (file: File) => {
    if (file.size > MAX_ASSET_BYTES) {
      toastError('Máximo 20 MB por recurso');
      return;
    }
    let base64: string;
    try {
      base64 = await readAsBase64(file);
    } catch {
      toastError('No se pudo leer el archivo');
      return;
    }
    await run('asset.import', { name: file.name, base64 }, 'Recurso guardado en SQLite');
  };

  const onTemplatesChosen = async (file: File) => {
    if (file.size > MAX_TEMPLATES_BYTES) {
      toastError('El archivo de configuración debe ser menor que 2 MB');
      return;
    }
    let document: JsonValue;
    try {
      document = JSON.parse(await file.text());
    } catch {
      toastError('El archivo no contiene un JSON válido');
      return;
    }
    await run('templates.import', document, 'Plantillas importadas');
  };

  const onExport = async () => {
    setExporting(true);
    try {
      const written = await invokeCommand('export_file');
      if (written === true) toast('Plantillas exportadas');
    } catch (err) {
      toastError(errorText(err));
    } finally {
      setExporting(false);
    }
  };

  const onCheck = async () => {
    setChecking(true);
    try {
      setUpdate(updateCheckReply(await invoke('update_check')));
    } catch (err) {
      toastError(errorText(err));
    } finally {
      setChecking(false);
    }
  };

  const onInstall = async () => {
    try {
      await invoke('update_install');
      toast('Actualización instalada. Cierra y vuelve a abrir vornalith.');
    } catch (err) {
      toastError(errorText(err));
    }
  };

  return (
    <div className="stack settings-page">
      <div className="two-columns">
        <Card>
          <SectionHeading title="Tu espacio de trabajo" />
          <Field label="Color de acento">
            <span className="row gap">
              <input
                type="color"
                className="input"
                aria-label="Color de acento"
                value={prefs.shown.accent.toLowerCase()}
                onChange={(event) => prefs.save({ accent: event.currentTarget.value })}
              />
              <code>{prefs.shown.accent}</code>
            </span>
          </Field>
          <ToggleRow
            label="Mantener en la bandeja al cerrar"
            description="Usa Salir en la bandeja para terminar el proceso."
            checked={prefs.shown.close_to_tray}
            onChange={(checked) => prefs.save({ close_to_tray: checked })}
          />
          <ToggleRow
            label="Notificaciones nativas"
            description="Eventos de la comunidad, salvo mensajes de chat y pruebas."
            checked={prefs.shown.notifications}
            onChange={(checked) => void onNotificationsChange(checked)}
          />
          <p className="help">
            La configuración, los eventos y las plantillas se guardan en SQLite. Los secretos se guardan por separado en el almacén seguro del sistema
            operativo.
          </p>
        </Card>
        <Card>
          <SectionHeading title="Permisos de las herramientas" />
          {CapabilityLabels.map(({ capability, label, description }) => (
            <ToggleRow
              key={capability}
              label={label}
              description={description}
              checked={permissions[capability] === true}
              onChange={(granted) => void run('permission.set', { capability, granted })}
            />
          ))}
          <div className="notice">Las reglas comprueban los permisos antes de cada acción.</div>
        </Card>
      </div>

      <Card>
        <SectionHeading
          title="Biblioteca de medios"
          description="PNG, JPG, WebP, GIF, WAV, OGG y MP3 · 20 MB por archivo · 500 MB en total."
          action={
            <FileButton accept=".png,.jpg,.jpeg,.webp,.gif,.wav,.ogg,.mp3" onFile={(file) => void onAssetChosen(file)}>
              <Upload size={15} aria-hidden="true" />
              Importar recurso
            </FileButton>
          }
        />
        {assets.length > 0 ? (
          <ul className="asset-grid">
            {assets.map((asset) => (
              <li key={asset.id}>
                <ImageIcon size={16} aria-hidden="true" />
                <span className="asset-name" title={asset.name}>
                  {asset.name}
                </span>
                <small className="muted">{formatMegabytes(asset.size)}</small>
              </li>
            ))}
          </ul>
        ) : (
          <EmptyState title="Los recursos que dan vida a tu estudio" text="Importa imágenes, animaciones y sonidos para tus overlays y alertas." />
        )}
      </Card>

      <div className="two-columns">
        <Card>
          <SectionHeading
            title="Importar y exportar plantillas"
            description="Transporta tus overlays, alertas y reglas. Las credenciales, las URLs privadas y los medios quedan fuera del archivo de configuración."
          />
          <div className="row gap wrap">
            <Button variant="secondary" disabled={runner.pending || exporting} onClick={() => void onExport()}>
              <Download size={15} aria-hidden="true" />
              Exportar
            </Button>
            <FileButton accept=".json,application/json" onFile={(file) => void onTemplatesChosen(file)}>
              <Upload size={15} aria-hidden="true" />
              Importar
            </FileButton>
          </div>
          <p className="help">
            La importación valida todos los documentos antes de guardarlos. Si tienen los mismos identificadores, reemplaza sus configuraciones
            locales. Los medios deben importarse por separado.
          </p>
        </Card>
        <Card>
          <SectionHeading title="Actualizaciones" />
          <p>
            <strong>vornalith v{APP_VERSION}</strong> · Versión de prueba
          </p>
          <p className="help">El canal automático requiere una clave pública de firma configurada al compilar y una release firmada publicada.</p>
          <div className="row gap wrap">
            <Button variant="secondary" disabled={checking} onClick={() => void onCheck()}>
              <RefreshCw size={15} aria-hidden="true" />
              {checking ? 'Comprobando…' : 'Comprobar actualizaciones'}
            </Button>
          </div>
          {update ? (
            <div className="update-result">
              <p>{update.available === true ? `Disponible: ${update.version}` : 'No hay actualizaciones disponibles.'}</p>
              {update.available === true ? <Button onClick={() => void onInstall()}>Instalar actualización firmada</Button> : null}
            </div>
          ) : null}
        </Card>
      </div>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'settings', component: SettingsScreen };
