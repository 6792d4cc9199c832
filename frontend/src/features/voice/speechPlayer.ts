import { errorText, sameJson, type StreamEvent, type VoiceConfig, type VoiceRenderResult } from '../../bridge';
import { ChatReader } from './chatReader';

/** What the player publishes after every change. */
export interface SpeechPlayerStatus {
  active: string | null;
  pending: string[];
  paused: boolean;
  segment: number;
  segments: number;
  preparing: boolean;
  dropped: number;
}

export type RenderVoice = (
  text: string,
  lang: string,
  voice: { engine: string; voice_id: string },
  signal: AbortSignal,
) => Promise<VoiceRenderResult>;

/** The part of an audio element the player uses. */
export type PlayerAudio = Pick<
  HTMLAudioElement,
  'volume' | 'playbackRate' | 'onended' | 'onerror' | 'play' | 'pause' | 'removeAttribute' | 'load'
>;

export interface SpeechPlayerOptions {
  config: VoiceConfig;
  /** A message for the user. */
  failed: (message: string) => void;
  changed: (status: SpeechPlayerStatus) => void;
  render: RenderVoice;
  /** The page's own audio and object URLs unless a test gives its own. */
  createAudio?: (url: string) => PlayerAudio;
  createObjectUrl?: (blob: Blob) => string;
  revokeObjectUrl?: (url: string) => void;
  now?: () => number;
}

export const DEFAULT_PREVIEW_TEXT = 'vornalith está listo para leer el chat de tu comunidad.';

const QUEUE_LIMIT = 10;
const JOB_LIFETIME_MS = 30_000;
const RENDER_LIMIT_MS = 45_000;
const PREVIEW_SPACING_MS = 3_000;
const PREVIEW_MAX_CHARS = 4_000;
const MAX_AUDIO_TEXT = 12 * 1024 * 1024;

const TEXT_VOLUME_ZERO = 'El volumen de voz está en cero. Súbelo y pulsa Probar voz.';
const TEXT_BAD_AUDIO = 'El motor devolvió audio inválido';
const TEXT_BAD_WAV = 'El motor de voz devolvió un WAV inválido';
const TEXT_BAD_MP3 = 'Bot Voice devolvió un MP3 inválido';
const TEXT_RENDER_FAILED = 'No se pudo generar la voz: ';
const TEXT_RENDER_TIMEOUT = 'El motor de voz no respondió a tiempo. Se omitió este mensaje.';
const TEXT_PLAYBACK_FAILED =
  'No se pudo reproducir la voz. Comprueba el dispositivo y la configuración de sonido del sistema.';
const TEXT_PLAYBACK_BLOCKED =
  'La salida de audio está bloqueada o no disponible. Pulsa Probar voz y revisa la configuración de sonido del sistema.';
const TEXT_PREVIEW_LENGTH = 'La lectura debe tener entre 1 y 4000 caracteres';

interface Job {
  text: string;
  chunks: string[];
  cursor: number;
  config: VoiceConfig;
  /** Unix ms after which the job is dropped unplayed; null for previews. */
  expires: number | null;
  cancelled: boolean;
}

interface Clip {
  job: Job;
  index: number;
  generation: number;
  mime?: string;
  bytes?: Uint8Array<ArrayBuffer>;
}

interface InFlight {
  clip: Clip;
  controller: AbortController;
  timedOut: boolean;
}

function copyConfig(config: VoiceConfig): VoiceConfig {
  return structuredClone(config);
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function ascii(bytes: Uint8Array, from: number, to: number): string {
  return String.fromCharCode(...bytes.subarray(from, to));
}

/** The clip's audio once its form is checked; throws the failure's sentence. */
function checkedAudio(result: VoiceRenderResult): { mime: string; bytes: Uint8Array<ArrayBuffer> } {
  const mime = result?.mime;
  if ((mime !== 'audio/wav' && mime !== 'audio/mpeg') || typeof result.audio !== 'string' || result.audio.length > MAX_AUDIO_TEXT) {
    throw new Error(TEXT_BAD_AUDIO);
  }
  const bytes = decodeBase64(result.audio);
  if (mime === 'audio/wav') {
    if (bytes.length < 44 || ascii(bytes, 0, 4) !== 'RIFF' || ascii(bytes, 8, 12) !== 'WAVE') throw new Error(TEXT_BAD_WAV);
  } else {
    const id3 = bytes.length >= 3 && ascii(bytes, 0, 3) === 'ID3';
    const sync = bytes.length >= 2 && bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0;
    if (bytes.length < 64 || !(id3 || sync)) throw new Error(TEXT_BAD_MP3);
  }
  return { mime, bytes };
}

/**
 * Speaks the chat reader's sentences and the settings screen's previews, one clip at a time and in
 * order: each text is rendered through the voice engine, checked, and played in the page at the
 * job's volume and rate.
 */
export class SpeechPlayer {
  private config: VoiceConfig;
  private readonly reader = new ChatReader();
  private readonly failed: (message: string) => void;
  private readonly changed: (status: SpeechPlayerStatus) => void;
  private readonly render: RenderVoice;
  private readonly createAudio: (url: string) => PlayerAudio;
  private readonly createObjectUrl: (blob: Blob) => string;
  private readonly revokeObjectUrl: (url: string) => void;
  private readonly now: () => number;

  private queue: Job[] = [];
  private current: Job | null = null;
  private inFlight: InFlight | null = null;
  private prepared: Clip | null = null;
  private playing: Clip | null = null;
  private audio: PlayerAudio | null = null;
  private objectUrl: string | null = null;
  private paused = false;
  private disposed = false;
  private generation = 0;
  private dropped = 0;
  private lastPreview = Number.NEGATIVE_INFINITY;
  /** The job of the last accepted preview, whose failure frees the next one from the spacing. */
  private previewJob: Job | null = null;

  constructor(options: SpeechPlayerOptions) {
    this.config = copyConfig(options.config);
    this.failed = options.failed;
    this.changed = options.changed;
    this.render = options.render;
    this.createAudio = options.createAudio ?? ((url) => new Audio(url));
    this.createObjectUrl = options.createObjectUrl ?? ((blob) => URL.createObjectURL(blob));
    this.revokeObjectUrl = options.revokeObjectUrl ?? ((url) => URL.revokeObjectURL(url));
    this.now = options.now ?? (() => Date.now());
  }

  /** Passes one event through the reader and queues its sentence, if any. */
  feed(event: StreamEvent): void {
    if (this.disposed) return;
    const sentence = this.reader.accept(event, this.config, this.now());
    if (sentence === null) return;
    while (this.queue.length >= QUEUE_LIMIT) this.drop(this.queue.shift()!);
    this.queue.push(this.newJob(sentence, this.config, event.at + JOB_LIFETIME_MS));
    this.pump();
  }

  /** Speaks a test text with the given settings (or the player's own), outside the reader. */
  preview(settings?: VoiceConfig, text: string = DEFAULT_PREVIEW_TEXT): void {
    const trimmed = text.trim();
    if (trimmed === '' || Array.from(text).length > PREVIEW_MAX_CHARS) {
      this.failed(TEXT_PREVIEW_LENGTH);
      return;
    }
    const now = this.now();
    if (this.disposed || now - this.lastPreview < PREVIEW_SPACING_MS) return;
    this.lastPreview = now;
    this.stop();
    this.previewJob = this.newJob(trimmed, settings ?? this.config, null);
    this.queue.push(this.previewJob);
    this.pump();
  }

  togglePause(): void {
    this.paused = !this.paused;
    const audio = this.audio;
    const clip = this.playing;
    if (audio) {
      if (this.paused) audio.pause();
      else if (clip) audio.play().catch(() => this.playbackFailure(clip, TEXT_PLAYBACK_BLOCKED));
    }
    this.pump();
  }

  /** Drops the active job (playing, else prepared, else rendering) and moves on. */
  skip(): void {
    const job = (this.playing ?? this.prepared ?? this.inFlight?.clip)?.job;
    if (job) {
      job.cancelled = true;
      if (this.prepared?.job === job) this.prepared = null;
      if (this.current === job) this.current = null;
      if (this.inFlight?.clip.job === job) this.inFlight.controller.abort();
      if (this.playing?.job === job) {
        this.releaseAudio();
        this.playing = null;
      }
    }
    this.pump();
  }

  /** Silences everything and empties the queue; the next job starts when something is queued. */
  stop(): void {
    this.generation += 1;
    this.inFlight?.controller.abort();
    this.queue = [];
    this.current = null;
    this.prepared = null;
    this.playing = null;
    this.releaseAudio();
    this.paused = false;
    this.publish();
  }

  dispose(): void {
    this.disposed = true;
    this.stop();
  }

  /** Adopts new settings; a change stops the current reading, equal settings change nothing. */
  configure(settings: VoiceConfig): void {
    if (sameJson(settings, this.config)) return;
    this.config = copyConfig(settings);
    this.stop();
  }

  status(): SpeechPlayerStatus {
    const activeClip = this.playing ?? this.prepared ?? this.inFlight?.clip ?? null;
    const active = activeClip?.job ?? null;
    const pending: string[] = [];
    const listed = new Set<Job>();
    for (const job of [this.prepared?.job, this.inFlight?.clip.job, ...this.queue]) {
      if (!job || job === active || job.cancelled || listed.has(job)) continue;
      listed.add(job);
      pending.push(job.text);
    }
    return {
      active: active?.text ?? null,
      pending,
      paused: this.paused,
      segment: activeClip ? activeClip.index + 1 : 0,
      segments: active ? active.chunks.length : 0,
      preparing: this.inFlight !== null && this.playing === null,
      dropped: this.dropped,
    };
  }

  private newJob(text: string, config: VoiceConfig, expires: number | null): Job {
    return { text, chunks: [text], cursor: 0, config: copyConfig(config), expires, cancelled: false };
  }

  private drop(job: Job): void {
    job.cancelled = true;
    this.dropped += 1;
  }

  private publish(): void {
    this.changed(this.status());
  }

  /** The next chunk to render, skipping jobs that expired while they waited. */
  private reserve(): Clip | null {
    while (!this.current || this.current.cancelled || this.current.cursor >= this.current.chunks.length) {
      const next = this.queue.shift();
      if (!next) return null;
      if (next.expires !== null && next.expires < this.now()) {
        this.drop(next);
        continue;
      }
      this.current = next;
    }
    const job = this.current;
    const clip: Clip = { job, index: job.cursor, generation: this.generation };
    job.cursor += 1;
    return clip;
  }

  private pump(): void {
    if (this.disposed || this.paused) {
      this.publish();
      return;
    }
    if (!this.playing && this.prepared) {
      const clip = this.prepared;
      this.prepared = null;
      if (clip.job.cancelled) {
        // dropped
      } else if (clip.index === 0 && clip.job.expires !== null && clip.job.expires < this.now()) {
        this.drop(clip.job);
      } else {
        this.play(clip);
      }
    }
    if (!this.prepared && !this.inFlight && !this.playing) {
      const clip = this.reserve();
      if (clip) void this.prepare(clip);
    }
    this.publish();
  }

  private async prepare(clip: Clip): Promise<void> {
    const controller = new AbortController();
    const record: InFlight = { clip, controller, timedOut: false };
    const timer = setTimeout(() => {
      record.timedOut = true;
      controller.abort();
    }, RENDER_LIMIT_MS);
    this.inFlight = record;
    const stillWanted = () => clip.generation === this.generation && !clip.job.cancelled;
    try {
      const settings = clip.job.config;
      if (!(settings.volume > 0)) throw new Error(TEXT_VOLUME_ZERO);
      const result = await this.render(
        clip.job.chunks[clip.index],
        settings.lang,
        { engine: settings.engine, voice_id: settings.voice_id },
        controller.signal,
      );
      if (!controller.signal.aborted) {
        const audio = checkedAudio(result);
        if (stillWanted() && !this.disposed) {
          clip.mime = audio.mime;
          clip.bytes = audio.bytes;
          this.prepared = clip;
        }
      }
    } catch (err) {
      if (!controller.signal.aborted && stillWanted()) this.jobFailed(clip.job, TEXT_RENDER_FAILED + errorText(err));
    } finally {
      clearTimeout(timer);
      if (record.timedOut && stillWanted()) this.jobFailed(clip.job, TEXT_RENDER_TIMEOUT);
      if (this.inFlight === record) this.inFlight = null;
      this.pump();
    }
  }

  private play(clip: Clip): void {
    this.playing = clip;
    try {
      const bytes = clip.bytes ?? new Uint8Array();
      const url = this.createObjectUrl(new Blob([bytes], { type: clip.mime }));
      this.objectUrl = url;
      const audio = this.createAudio(url);
      this.audio = audio;
      audio.volume = clip.job.config.volume;
      audio.playbackRate = clip.job.config.rate;
      audio.onended = () => this.finished(clip);
      audio.onerror = () => this.playbackFailure(clip, TEXT_PLAYBACK_FAILED);
      audio.play().then(
        () => {
          if (this.paused && this.audio === audio) audio.pause();
        },
        () => this.playbackFailure(clip, TEXT_PLAYBACK_BLOCKED),
      );
    } catch {
      // An element that refuses the clip's settings fails like one that cannot play.
      queueMicrotask(() => this.playbackFailure(clip, TEXT_PLAYBACK_FAILED));
    }
  }

  private finished(clip: Clip): void {
    if (this.playing !== clip || clip.generation !== this.generation) return;
    this.releaseAudio();
    this.playing = null;
    this.pump();
  }

  private playbackFailure(clip: Clip, message: string): void {
    if (this.playing !== clip || clip.generation !== this.generation) return;
    this.forgetFailedPreview(clip.job);
    this.failed(message);
    this.skip();
  }

  private jobFailed(job: Job, message: string): void {
    job.cancelled = true;
    this.forgetFailedPreview(job);
    this.failed(message);
  }

  /** A preview that was never heard does not hold the next one back (say, one with another engine). */
  private forgetFailedPreview(job: Job): void {
    if (job === this.previewJob) this.lastPreview = Number.NEGATIVE_INFINITY;
  }

  private releaseAudio(): void {
    const audio = this.audio;
    if (audio) {
      audio.onended = null;
      audio.onerror = null;
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
      this.audio = null;
    }
    if (this.objectUrl !== null) {
      this.revokeObjectUrl(this.objectUrl);
      this.objectUrl = null;
    }
  }
}
