import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { initialVoiceStatus, voiceStatusStore } from './voiceStatus';
import { defaultSnapshot } from '../../bridge/snapshot';
import { useSpeechPlayerBinding } from './speechPlayerBinding';
import { SpeechPlayer } from './speechPlayer';
import type { VoiceConfig } from '../../bridge';
import { TestBridge } from '../../../tests/testBridge';
import { resetSession } from '../../../tests/helpers';

const wav = btoa(`RIFF\0\0\0\0WAVE${'\0'.repeat(52)}`);
const reading: VoiceConfig = { ...defaultSnapshot.voice, enabled: true, cooldown_secs: 0 };

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
  voiceStatusStore.setState({ ...initialVoiceStatus });
  vi.restoreAllMocks();
});

function chatEvent(message: string) {
  return { type: 'event', event: { id: `e-${message}`, source: 'twitch', kind: 'chat', user: 'Ana', message, value: 1, at: Date.now(), simulated: false, historical: false } };
}

describe('speech player binding', () => {
  it('creates one player only inside the desktop application', () => {
    const { unmount } = renderHook(() => useSpeechPlayerBinding(reading));
    expect(voiceStatusStore.getState().player).toBeNull();
    unmount();
  });

  it('reads every announced event through voice.render and shows the engine that spoke', async () => {
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    const bridge = new TestBridge().op('voice.render', () => ({ mime: 'audio/wav', audio: wav, voice: 'Spanish (Spain)', lang: 'es' }));
    useBridgeForTests(bridge);
    const { unmount } = renderHook(() => useSpeechPlayerBinding(reading));
    expect(voiceStatusStore.getState().player).toBeInstanceOf(SpeechPlayer);
    await waitFor(() => expect(bridge.listenerCount('vornalith:event')).toBe(1));
    bridge.emit('vornalith:event', chatEvent('hola'));
    await waitFor(() => expect(voiceStatusStore.getState().engine).toBe('Spanish (Spain) · es · espeak-ng local'));
    expect(bridge.opCalls('voice.render').map((c) => c.input)).toEqual([
      { text: 'Ana dice: hola', lang: 'es-ES', engine: 'windows', voice_id: '' },
    ]);
    expect(voiceStatusStore.getState().active).toBe('Ana dice: hola');
    unmount();
    expect(voiceStatusStore.getState().player).toBeNull();
    expect(bridge.listenerCount('vornalith:event')).toBe(0);
  });

  it('keeps and shows a render failure, and drops sign-in failures', async () => {
    let reply = 'espeak-ng sigue preparando una voz. Reintenta en unos segundos.';
    const bridge = new TestBridge().op('voice.render', () => {
      throw reply;
    });
    useBridgeForTests(bridge);
    renderHook(() => useSpeechPlayerBinding(reading));
    await waitFor(() => expect(bridge.listenerCount('vornalith:event')).toBe(1));
    bridge.emit('vornalith:event', chatEvent('uno'));
    const shown = 'No se pudo generar la voz: espeak-ng sigue preparando una voz. Reintenta en unos segundos.';
    await waitFor(() => expect(voiceStatusStore.getState().error).toBe(shown));
    expect(sessionStore.getState().toast).toMatchObject({ message: shown, error: true });
    reply = 'AUTH_REQUIRED: x';
    sessionStore.setState({ toast: null });
    bridge.emit('vornalith:event', chatEvent('dos'));
    await waitFor(() => expect(bridge.opCalls('voice.render')).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(voiceStatusStore.getState().error).toBe(shown);
    expect(sessionStore.getState().toast).toBeNull();
  });

  it('configures the player again only when the stored settings change, not on every render', async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    const bridge = new TestBridge();
    bridge.hold('voice.render');
    useBridgeForTests(bridge);
    const { rerender } = renderHook(({ voice }) => useSpeechPlayerBinding(voice), { initialProps: { voice: reading } });
    const player = voiceStatusStore.getState().player as SpeechPlayer;
    // A screen saves other settings and tests them at once, before the snapshot has them.
    const saved: VoiceConfig = { ...reading, engine: 'bot_voice' };
    player.configure(saved);
    player.preview(saved);
    await waitFor(() => expect(bridge.waiting('voice.render')).toHaveLength(1));
    rerender({ voice: structuredClone(reading) });
    rerender({ voice: structuredClone(saved) });
    await act(async () => bridge.answer('voice.render', { mime: 'audio/wav', audio: wav, voice: 'Jorge', lang: 'es-ES' }));
    await waitFor(() => expect(play).toHaveBeenCalledTimes(1));
    expect(pause).not.toHaveBeenCalled();
    // A change of the stored settings stops the clip.
    rerender({ voice: { ...saved, volume: 0.5 } });
    expect(pause).toHaveBeenCalledTimes(1);
    expect(voiceStatusStore.getState().active).toBeNull();
  });

  it('reports a failed subscription', async () => {
    const bridge = new TestBridge();
    bridge.listenError = 'sin canal';
    useBridgeForTests(bridge);
    renderHook(() => useSpeechPlayerBinding(reading));
    await waitFor(() => expect(sessionStore.getState().toast).toMatchObject({ message: 'No se pudo activar el lector de chat', error: true }));
  });
});
