// The chat bot's card on the chat screen (with the form that sends a message to Twitch) and its
// settings dialog: the command sets, the on switch and the command rows.
import { useState, type FormEvent } from 'react';
import { Plus, Send } from 'lucide-react';
import type { BotConfig, OpRunner } from '../../bridge';
import {
  Button,
  CommandRows,
  SettingsCard,
  SettingsDialog,
  TemplateGallery,
  TextInput,
  ToggleRow,
  type CommandRowLabels,
  type SettingsDraftProps,
} from '../../components';
import { botCommandSets, cooldownLabel, newBotCommand } from './botModel';
import './BotSettings.css';

const botRowLabels: CommandRowLabels = {
  trigger: 'Comando',
  response: 'Respuesta',
  cooldown: (command) => cooldownLabel(command.trigger),
  remove: 'Eliminar comando',
  iconRemove: true,
};

/** The message field and its button; the text stays unless Twitch took it. */
function TwitchSendForm({ runner, twitchConnected }: { runner: OpRunner; twitchConnected: boolean }) {
  const [message, setMessage] = useState('');
  const blocked = runner.pending || message.trim() === '' || !twitchConnected;
  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (blocked) return;
    const result = await runner.run('twitch.send', { message }, 'Mensaje enviado');
    if (result.ok) setMessage('');
  };
  return (
    <form className="twitch-send row gap" onSubmit={(event) => void send(event)}>
      <TextInput
        aria-label="Mensaje para Twitch"
        placeholder="Enviar al chat de Twitch…"
        maxLength={500}
        value={message}
        onChange={(event) => setMessage(event.currentTarget.value)}
      />
      <Button type="submit" disabled={blocked}>
        <Send size={14} aria-hidden="true" /> Enviar
      </Button>
    </form>
  );
}

export function BotCard({
  draft,
  dirty,
  runner,
  twitchConnected,
  onConfigure,
}: {
  draft: BotConfig;
  dirty: boolean;
  runner: OpRunner;
  twitchConnected: boolean;
  onConfigure: () => void;
}) {
  const triggers = draft.commands.slice(0, 3).map((command) => command.trigger);
  return (
    <SettingsCard
      eyebrow={`${draft.commands.length}/20 comandos`}
      title="Bot de comandos de Twitch"
      enabled={draft.enabled}
      enabledLabel="Bot activado en ajustes"
      disabledLabel="Bot desactivado"
      summary={<p className="muted one-line">{triggers.length > 0 ? triggers.join(' · ') : 'Configura respuestas para tu comunidad.'}</p>}
      dirty={dirty}
    >
      <div className="row gap wrap card-actions">
        <Button onClick={onConfigure}>Configurar bot</Button>
      </div>
      <TwitchSendForm runner={runner} twitchConnected={twitchConnected} />
    </SettingsCard>
  );
}

export function BotSettingsDialog({ open, onOpenChange, draft, setDraft, runner }: SettingsDraftProps<BotConfig>) {
  // Sent as it stands: the native checks judge every row.
  const save = async () => (await runner.run('bot.save', draft, 'Comandos guardados')).ok;
  return (
    <SettingsDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Configurar bot de Twitch"
      description="Plantillas y respuestas automáticas. Guarda para aplicar los cambios."
      saveLabel="Guardar bot"
      saving={runner.pending}
      onSave={save}
    >
      <TemplateGallery title="Plantillas de comandos" templates={botCommandSets} onUse={setDraft} />
      <ToggleRow label="Responder automáticamente a comandos" checked={draft.enabled} onChange={(enabled) => setDraft({ ...draft, enabled })} />
      <p className="help">
        Responde con el usuario de Twitch autorizado. Activa Enviar mensajes / bot en Integraciones, vuelve a autorizar y concede el permiso en
        Configuración.
      </p>
      <CommandRows
        commands={draft.commands}
        labels={botRowLabels}
        onChange={(commands) => setDraft({ ...draft, commands })}
        newCommand={newBotCommand}
        addLabel={
          <>
            <Plus size={13} aria-hidden="true" /> Añadir comando
          </>
        }
      />
      <p className="help">
        Antibucle, cooldown por comando y máximo de 20 respuestas/minuto. No responde a sus propios mensajes, historial o simulaciones. TikTok
        recibe mensajes, pero no publica respuestas.
      </p>
    </SettingsDialog>
  );
}
