import { describe, expect, it } from 'vitest';
import { SpeechPlayer, type PlayerAudio, type SpeechPlayerStatus } from './speechPlayer';
import { feedPayload } from './speechPlayerBinding';
import { defaultSnapshot } from '../../bridge/snapshot';
import type { StreamEvent, VoiceConfig, VoiceRenderResult } from '../../bridge';

const wav = (bytes = 64): string => btoa(`RIFF\0\0\0\0WAVE${'\0'.repeat(bytes - 12)}`);
const mp3 = (head: string, bytes = 64): string => btoa(head + '\0'.repeat(bytes - head.length));

class FakeAudio {
  volume = 1;
  playbackRate = 1;
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;
  playing = false;
  released = false;
  refuse = false;
  constructor(readonly url: string) {}
  play(): Promise<void> {
    if (this.refuse) return Promise.reject(new Error('NotAllowedError'));
    this.playing = true;
    return Promise.resolve();
  }
  pause(): void {
    this.playing = false;
  }
  removeAttribute(): void {
    this.released = true;
  }
  load(): void {}
  end(): void {
    this.onended?.();
  }
}

interface Pending {
  text: string;
  signal: AbortSignal;
  resolve(result: VoiceRenderResult): void;
  reject(text: string): void;
}

/** A player whose renders wait for the test, with fake audio and a clock the test moves. */
function rig(config: Partial<VoiceConfig> = {}) {
  const renders: Pending[] = [];
  const audios: FakeAudio[] = [];
  const failures: string[] = [];
  const revoked: string[] = [];
  let status: SpeechPlayerStatus | null = null;
  let now = 1_000_000;
  let urls = 0;
  let refuse = false;
  const player = new SpeechPlayer({
    config: { ...defaultSnapshot.voice, enabled: true, cooldown_secs: 0, ...config },
    failed: (m) => failures.push(m),
    changed: (s) => (status = s),
    render: (text, _lang, _voice, signal) =>
      new Promise<VoiceRenderResult>((resolve, reject) => renders.push({ text, signal, resolve, reject })),
    createAudio: (url) => {
      const audio = new FakeAudio(url);
      audio.refuse = refuse;
      audios.push(audio);
      return audio as unknown as PlayerAudio;
    },
    createObjectUrl: () => `blob:${++urls}`,
    revokeObjectUrl: (url) => revoked.push(url),
    now: () => now,
  });
  let serial = 0;
  const event = (message: string, at = now): StreamEvent => ({
    id: `e${++serial}`, source: 'twitch', kind: 'chat', user: 'Ana', message, value: 1, at, simulated: false, historical: false,
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const answer = async (result: Partial<VoiceRenderResult> = {}) => {
    renders.shift()!.resolve({ mime: 'audio/wav', audio: wav(), voice: 'Helena', lang: 'es-ES', ...result });
    await settle();
  };
  return {
    player, renders, audios, failures, revoked, event, answer, settle,
    status: () => status!,
    advance: (ms: number) => (now += ms),
    refusePlay: (value: boolean) => (refuse = value),
  };
}

describe('speech player queue', () => {
  it('renders one clip at a time in order and plays it at the job settings', async () => {
    const r = rig({ volume: 0.5, rate: 1.5, read_users: false });
    r.player.feed(r.event('uno'));
    r.player.feed(r.event('dos'));
    expect(r.renders.map((p) => p.text)).toEqual(['uno']);
    expect(r.status()).toMatchObject({ active: 'uno', pending: ['dos'], preparing: true, segment: 1, segments: 1 });
    await r.answer();
    expect(r.audios).toHaveLength(1);
    expect(r.audios[0]).toMatchObject({ volume: 0.5, playbackRate: 1.5, playing: true });
    expect(r.renders).toHaveLength(0);
    expect(r.status()).toMatchObject({ active: 'uno', preparing: false });
    r.audios[0].end();
    expect(r.revoked).toEqual(['blob:1']);
    expect(r.renders.map((p) => p.text)).toEqual(['dos']);
  });

  it('keeps the ten newest sentences while one renders and counts the dropped one', () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('primero'));
    for (let i = 1; i <= 11; i += 1) r.player.feed(r.event(`m${i}`));
    const status = r.status();
    expect(status.dropped).toBe(1);
    expect(status.pending).toEqual(['m2', 'm3', 'm4', 'm5', 'm6', 'm7', 'm8', 'm9', 'm10', 'm11']);
    expect(r.renders).toHaveLength(1);
  });

  it('drops a job queued while paused when it is resumed after its 30 s', async () => {
    const r = rig();
    r.player.togglePause();
    r.player.feed(r.event('tarde'));
    expect(r.renders).toHaveLength(0);
    r.advance(31_000);
    r.player.togglePause();
    expect(r.renders).toHaveLength(0);
    expect(r.status().dropped).toBe(1);
  });

  it('stop empties the queue, silences the sentence and ignores the late reply', async () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('uno'));
    r.player.feed(r.event('dos'));
    await r.answer();
    r.player.feed(r.event('tres'));
    feedPayload(r.player, { type: 'chat.reset', source: 'twitch' });
    expect(r.audios[0].released).toBe(true);
    expect(r.status()).toMatchObject({ active: null, pending: [] });
    r.player.feed(r.event('cuatro'));
    expect(r.renders.map((p) => p.text)).toEqual(['cuatro']);
    await r.answer();
    expect(r.audios).toHaveLength(2);
  });

  it('a stopped render shows until its reply, whose audio is then discarded', async () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('uno'));
    r.player.stop();
    expect(r.renders[0].signal.aborted).toBe(true);
    expect(r.status()).toMatchObject({ active: 'uno', preparing: true });
    r.player.feed(r.event('dos'));
    expect(r.renders).toHaveLength(1);
    await r.answer();
    expect(r.audios).toHaveLength(0);
    expect(r.renders.map((p) => p.text)).toEqual(['dos']);
  });

  it('skipping during a render discards its reply and the next job waits for it', async () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('uno'));
    r.player.feed(r.event('dos'));
    r.player.skip();
    expect(r.renders).toHaveLength(1);
    r.renders[0].reject('espeak-ng tardó demasiado en generar la voz. Comprueba Idioma y voz.');
    r.renders.shift();
    await r.settle();
    expect(r.failures).toEqual([]);
    expect(r.renders.map((p) => p.text)).toEqual(['dos']);
  });

  it('feeds only event payloads with an event', () => {
    const r = rig({ read_users: false });
    feedPayload(r.player, { type: 'event' });
    feedPayload(r.player, { type: 'alert', event: r.event('no') });
    feedPayload(r.player, { type: 'event', event: r.event('sí') });
    expect(r.renders.map((p) => p.text)).toEqual(['sí']);
  });
});

describe('speech player checks and reports', () => {
  const cases: Array<{ name: string; result: Partial<VoiceRenderResult>; failure: string | null }> = [
    { name: 'a WAV of 44 bytes', result: { audio: wav(44) }, failure: null },
    { name: 'a WAV of 43 bytes', result: { audio: wav(43) }, failure: 'No se pudo generar la voz: Error: El motor de voz devolvió un WAV inválido' },
    { name: 'an MP3 with a frame sync', result: { mime: 'audio/mpeg', audio: mp3('\xff\xfb') }, failure: null },
    { name: 'an MP3 with ID3', result: { mime: 'audio/mpeg', audio: mp3('ID3') }, failure: null },
    { name: 'an MP3 without sync', result: { mime: 'audio/mpeg', audio: mp3('\xff\x1f') }, failure: 'No se pudo generar la voz: Error: Bot Voice devolvió un MP3 inválido' },
    { name: 'an MP3 of 63 bytes', result: { mime: 'audio/mpeg', audio: mp3('ID3', 63) }, failure: 'No se pudo generar la voz: Error: Bot Voice devolvió un MP3 inválido' },
    { name: 'another type', result: { mime: 'audio/ogg' }, failure: 'No se pudo generar la voz: Error: El motor devolvió audio inválido' },
    { name: 'audio text over 12 MiB', result: { audio: 'A'.repeat(12 * 1024 * 1024 + 4) }, failure: 'No se pudo generar la voz: Error: El motor devolvió audio inválido' },
  ];
  it.each(cases)('$name', async (c) => {
    const r = rig();
    r.player.feed(r.event('hola'));
    await r.answer(c.result);
    expect(r.failures).toEqual(c.failure ? [c.failure] : []);
    expect(r.audios).toHaveLength(c.failure ? 0 : 1);
  });

  it('reports a render failure, the engine text unchanged, and moves on', async () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('uno'));
    r.player.feed(r.event('dos'));
    r.renders.shift()!.reject('espeak-ng sigue preparando una voz. Reintenta en unos segundos.');
    await r.settle();
    expect(r.failures).toEqual(['No se pudo generar la voz: espeak-ng sigue preparando una voz. Reintenta en unos segundos.']);
    expect(r.renders.map((p) => p.text)).toEqual(['dos']);
  });

  it('refuses to render at volume zero', async () => {
    const r = rig({ volume: 0 });
    r.player.feed(r.event('uno'));
    await r.settle();
    expect(r.renders).toHaveLength(0);
    expect(r.failures).toEqual(['No se pudo generar la voz: Error: El volumen de voz está en cero. Súbelo y pulsa Probar voz.']);
  });

  it('reports a refused playback start or a failing element and skips the clip', async () => {
    const r = rig({ read_users: false });
    r.refusePlay(true);
    r.player.feed(r.event('uno'));
    r.player.feed(r.event('dos'));
    await r.answer();
    expect(r.failures).toEqual([
      'La salida de audio está bloqueada o no disponible. Pulsa Probar voz y revisa la configuración de sonido del sistema.',
    ]);
    expect(r.audios[0].released).toBe(true);
    expect(r.renders.map((p) => p.text)).toEqual(['dos']);
    r.refusePlay(false);
    await r.answer();
    r.audios[1].onerror?.();
    expect(r.failures[1]).toBe('No se pudo reproducir la voz. Comprueba el dispositivo y la configuración de sonido del sistema.');
    expect(r.status().active).toBeNull();
  });
});

describe('speech player previews and settings', () => {
  it('checks the preview length, spaces previews 3 s apart and clears the pause', async () => {
    const r = rig();
    r.player.preview(undefined, 'x'.repeat(4001));
    expect(r.failures).toEqual(['La lectura debe tener entre 1 y 4000 caracteres']);
    r.player.togglePause();
    r.player.preview(undefined, '  prueba  ');
    expect(r.status().paused).toBe(false);
    expect(r.renders.map((p) => p.text)).toEqual(['prueba']);
    r.advance(2_999);
    r.player.preview();
    expect(r.renders).toHaveLength(1);
    r.advance(1);
    r.player.preview();
    expect(r.renders[0].signal.aborted).toBe(true);
    await r.answer();
    expect(r.renders.map((p) => p.text)).toEqual(['vornalith está listo para leer el chat de tu comunidad.']);
  });

  it.each([
    ['its render fails', async (r: ReturnType<typeof rig>) => r.renders.shift()!.reject('La voz o el idioma elegido no están instalados')],
    ['its playback is refused', async (r: ReturnType<typeof rig>) => {
      await r.answer();
      r.audios[0].onerror?.();
    }],
  ])('lets the next preview through at once when %s', async (_, fail) => {
    const r = rig();
    r.player.preview();
    await fail(r);
    await r.settle();
    expect(r.failures).toHaveLength(1);
    r.advance(500);
    r.player.preview({ ...defaultSnapshot.voice, engine: 'bot_voice' });
    expect(r.renders.map((p) => p.text)).toEqual(['vornalith está listo para leer el chat de tu comunidad.']);
    // A preview that played still holds the next one back.
    await r.answer();
    r.player.preview();
    expect(r.renders).toHaveLength(0);
  });

  it('stops on changed settings only', async () => {
    const r = rig({ read_users: false });
    r.player.feed(r.event('uno'));
    await r.answer();
    r.player.configure({ ...defaultSnapshot.voice, enabled: true, cooldown_secs: 0, read_users: false });
    expect(r.audios[0].released).toBe(false);
    r.player.configure({ ...defaultSnapshot.voice, enabled: true, cooldown_secs: 0, read_users: false, volume: 0.3 });
    expect(r.audios[0].released).toBe(true);
  });

  it('does nothing once disposed', () => {
    const r = rig();
    r.player.dispose();
    r.player.feed(r.event('uno'));
    r.player.preview();
    expect(r.renders).toHaveLength(0);
  });
});
