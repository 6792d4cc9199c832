import { useEffect, useRef } from 'react';
import {
  callOp,
  canonicalJson,
  isAuthRequired,
  isDesktop,
  isRecord,
  listen,
  sessionStore,
  type StreamEvent,
  type Unlisten,
  type VoiceConfig,
} from '../../bridge';
import { voiceStatusStore } from './voiceStatus';
import { LOCAL_ENGINE_NAME } from './localEngine';
import { SpeechPlayer } from './speechPlayer';

/** The label of the engine that spoke the last clip. */
export function engineLabel(result: { voice: string; lang: string; mime: string }): string {
  const engine = result.mime === 'audio/wav' ? `${LOCAL_ENGINE_NAME} local` : 'Bot Voice online';
  return `${result.voice} · ${result.lang} · ${engine}`;
}

/** An event record as the bus carries it (the core writes every field from its own checked record). */
function isStreamEvent(value: unknown): value is StreamEvent {
  return isRecord(value) && typeof value.kind === 'string' && typeof value.user === 'string' && typeof value.at === 'number';
}

/** What the player does with one "vornalith:event" payload. */
export function feedPayload(player: SpeechPlayer, payload: unknown): void {
  if (!isRecord(payload)) return;
  if (payload.type === 'event' && isStreamEvent(payload.event)) player.feed(payload.event);
  else if (payload.type === 'chat.reset') player.stop();
}

/**
 * The shell's one speech player, inside the desktop application only: it reads every event that the
 * native side announces, follows the settings it is given, and mirrors its status into
 * `voiceStatusStore`, where the chat and voice screens find it.
 */
export function useSpeechPlayerBinding(voice: VoiceConfig): void {
  const playerRef = useRef<SpeechPlayer | null>(null);
  const voiceRef = useRef(voice);
  voiceRef.current = voice;

  useEffect(() => {
    if (!isDesktop()) return;
    let mounted = true;
    const player = new SpeechPlayer({
      config: voiceRef.current,
      failed: (message) => {
        if (isAuthRequired(message)) return;
        voiceStatusStore.setState({ error: message });
        sessionStore.getState().notify(message, true);
      },
      changed: (status) => voiceStatusStore.setState(status),
      render: async (text, lang, { engine, voice_id }, signal) => {
        const result = await callOp('voice.render', { text, lang, engine, voice_id });
        if (mounted && !signal.aborted) voiceStatusStore.setState({ error: null, engine: engineLabel(result) });
        return result;
      },
    });
    playerRef.current = player;
    voiceStatusStore.setState({ player });

    let unlisten: Unlisten | null = null;
    listen('vornalith:event', (payload) => feedPayload(player, payload)).then(
      (stop) => {
        if (mounted) unlisten = stop;
        else stop();
      },
      () => {
        if (mounted) sessionStore.getState().notify('No se pudo activar el lector de chat', true);
      },
    );
    return () => {
      mounted = false;
      unlisten?.();
      player.dispose();
      if (playerRef.current === player) playerRef.current = null;
      voiceStatusStore.setState({ player: null });
    };
  }, []);

  // The player follows the stored settings whenever they change. Only a change counts, not every
  // render of the shell: settings a screen gave the player meanwhile (those it has just saved, for
  // a test) stand until the stored ones change again.
  const voiceText = canonicalJson(voice);
  useEffect(() => {
    playerRef.current?.configure(voiceRef.current);
  }, [voiceText]);
}
