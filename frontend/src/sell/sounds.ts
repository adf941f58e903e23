// The scan beep and the sale chime, synthesised with Web Audio (no sound
// files) on one audio context that lives as long as the page. Audio needs a
// user gesture before it may start, so the context is unlocked when the
// checkout dialog or the camera sheet opens, and a sound asked for while it
// is suspended resumes it (a scan is a key press) and plays once it runs.
//
// Only where there is no Web Audio at all are the tones rendered into a small
// WAV, played through one audio element per sound that is kept and rewound.
// Never an element per sound: each is a media pipeline of its own in the
// engine, and one that is garbage-collected while its pipeline still starts
// up can lock the page's main thread for good (the engine tears the pipeline
// down on that thread while the pipeline waits for it) — a frozen counter.

export interface Tone {
  freq: number;
  start: number;
  length: number;
  peak: number;
}

export const BEEP_TONES: Tone[] = [
  { freq: 880, start: 0, length: 0.06, peak: 0.5 },
  { freq: 1174.66, start: 0.045, length: 0.08, peak: 0.45 },
];
const BEEP_WAV_TONES: Tone[] = [
  { freq: 880, start: 0, length: 0.07, peak: 0.55 },
  { freq: 1174.66, start: 0.05, length: 0.1, peak: 0.5 },
];
export const CHIME_TONES: Tone[] = [
  { freq: 523.25, start: 0, length: 0.22, peak: 0.38 },
  { freq: 659.25, start: 0.07, length: 0.24, peak: 0.34 },
  { freq: 783.99, start: 0.14, length: 0.28, peak: 0.3 },
  { freq: 1046.5, start: 0.22, length: 0.36, peak: 0.26 },
];

type Ctx = AudioContext;
let ctx: Ctx | null = null;
let ctxFailed = false;

function getCtx(): Ctx | null {
  if (ctx || ctxFailed) return ctx;
  try {
    const C =
      (globalThis as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext }).AudioContext ??
      (globalThis as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!C) throw new Error('no audio');
    ctx = new C();
  } catch {
    ctxFailed = true;
    ctx = null;
  }
  return ctx;
}

/**
 * Resumes the audio engine and plays one silent sample; call from a user
 * gesture. A running engine is left alone: each silent sample took a few
 * milliseconds of the page's thread, twice a sale (the payment dialog opened
 * and confirmed).
 */
export function unlockAudio(): void {
  const c = getCtx();
  if (!c || c.state === 'running') return;
  try {
    void c.resume?.();
    const buf = c.createBuffer(1, 1, c.sampleRate || 44100);
    const src = c.createBufferSource();
    src.buffer = buf;
    src.connect(c.destination);
    src.start(0);
  } catch {
    /* audio stays locked; the next sound asks again */
  }
}

/** How long after the counter first shows its audio engine is readied: before a cashier can scan. */
export const AUDIO_WARM_DELAY_MS = 100;

/**
 * Readies the audio engine a moment after the counter opens, ahead of the
 * first scan: a page's first sound sets up WebKit's audio output on the
 * page's thread (about 70 ms on a slow machine, inside the first scan's
 * answer); readied ahead, the first beep takes about 15. Answers a cancel.
 */
export function warmAudioSoon(delayMs = AUDIO_WARM_DELAY_MS): () => void {
  const timer = setTimeout(unlockAudio, delayMs);
  return () => clearTimeout(timer);
}

function playTone(c: Ctx, out: AudioNode, t: Tone, t0: number, type: OscillatorType) {
  const at = t0 + t.start;
  const end = at + t.length;
  for (const [freq, peak, stop, wave] of [
    [t.freq, t.peak, end, type],
    [t.freq * 2, t.peak * 0.12, at + t.length * 0.85, 'sine'],
  ] as const) {
    const osc = c.createOscillator();
    const g = c.createGain();
    osc.type = wave;
    osc.frequency.value = freq;
    g.gain.setValueAtTime(0.0001, at);
    g.gain.linearRampToValueAtTime(peak, at + 0.012);
    g.gain.exponentialRampToValueAtTime(0.0001, stop);
    osc.connect(g);
    g.connect(out);
    osc.start(at);
    osc.stop(stop + 0.02);
  }
}

// The sound asked for while the context was not running; only the latest
// waits, so a context that starts late plays one beep, not every scan's.
let waiting: ((c: Ctx) => void) | null = null;

/**
 * Plays `sound` on the page's audio context, now or once a suspended context
 * resumes; false where there is no Web Audio.
 */
function onAudioContext(sound: (c: Ctx) => void): boolean {
  const c = getCtx();
  if (!c) return false;
  if (c.state === 'running') {
    sound(c);
    return true;
  }
  waiting = sound;
  try {
    void Promise.resolve(c.resume?.()).then(
      () => {
        const w = waiting;
        waiting = null;
        if (w && c.state === 'running') w(c);
      },
      () => undefined,
    );
  } catch {
    /* still suspended: the next unlock or sound tries again */
  }
  return true;
}

function beep(c: Ctx) {
  try {
    const master = c.createGain();
    master.gain.value = 0.22;
    master.connect(c.destination);
    const t0 = c.currentTime;
    for (const t of BEEP_TONES) playTone(c, master, t, t0, 'sine');
  } catch {
    /* no beep: the scan itself is unaffected */
  }
}

function chime(c: Ctx) {
  try {
    const master = c.createGain();
    const t0 = c.currentTime + 0.01;
    master.gain.setValueAtTime(0.0001, c.currentTime);
    master.gain.linearRampToValueAtTime(0.95, c.currentTime + 0.015);
    master.gain.exponentialRampToValueAtTime(0.0001, c.currentTime + 0.62);
    master.connect(c.destination);
    for (const t of CHIME_TONES) playTone(c, master, t, t0, 'triangle');
  } catch {
    /* no chime: the sale itself is unaffected */
  }
}

/**
 * Plays a sound of another screen (the notification bell's chime) on the
 * same audio context, so no screen builds and tears down a pipeline of its
 * own per sound.
 */
export function playOnPageAudio(sound: (c: AudioContext) => void): void {
  onAudioContext((c) => {
    try {
      sound(c);
    } catch {
      /* no sound is no failure */
    }
  });
}

export function playScanBeep(): void {
  if (!onAudioContext(beep)) playWav('beep');
}

export function playSaleChime(): void {
  if (!onAudioContext(chime)) playWav('chime');
}

// ---------------------------------------------------------------------------
// WAV fallback

/** Mono 16-bit PCM samples of the tones, each with its overtone and envelope. */
export function renderTones(tones: Tone[], seconds: number, rate = 44100): Int16Array {
  const n = Math.round(seconds * rate);
  const out = new Int16Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    let v = 0;
    for (const tone of tones) {
      const tau = t - tone.start;
      if (tau < 0 || tau > tone.length) continue;
      const w = 2 * Math.PI * tone.freq * tau;
      v += (Math.sin(w) + 0.12 * Math.sin(2 * w)) * Math.min(1, tau / 0.012) * Math.exp(-7 * tau) * tone.peak;
    }
    out[i] = Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
  }
  return out;
}

export function wavBytes(samples: Int16Array, rate = 44100): Uint8Array {
  const buf = new ArrayBuffer(44 + samples.length * 2);
  const d = new DataView(buf);
  const str = (o: number, s: string) => [...s].forEach((ch, i) => d.setUint8(o + i, ch.charCodeAt(0)));
  str(0, 'RIFF');
  d.setUint32(4, 36 + samples.length * 2, true);
  str(8, 'WAVE');
  str(12, 'fmt ');
  d.setUint32(16, 16, true);
  d.setUint16(20, 1, true);
  d.setUint16(22, 1, true);
  d.setUint32(24, rate, true);
  d.setUint32(28, rate * 2, true);
  d.setUint16(32, 2, true);
  d.setUint16(34, 16, true);
  str(36, 'data');
  d.setUint32(40, samples.length * 2, true);
  samples.forEach((s, i) => d.setInt16(44 + i * 2, s, true));
  return new Uint8Array(buf);
}

// One element per sound, kept for the page's life (see the top of the file).
const players: Partial<Record<'beep' | 'chime', HTMLAudioElement>> = {};

function playWav(kind: 'beep' | 'chime') {
  try {
    let a = players[kind];
    if (!a) {
      if (typeof Audio === 'undefined' || typeof URL?.createObjectURL !== 'function') return;
      const samples = kind === 'beep' ? renderTones(BEEP_WAV_TONES, 0.18) : renderTones(CHIME_TONES, 0.62);
      const bytes = wavBytes(samples);
      a = new Audio(URL.createObjectURL(new Blob([bytes.buffer as ArrayBuffer], { type: 'audio/wav' })));
      a.preload = 'auto';
      a.volume = kind === 'beep' ? 0.9 : 0.85;
      players[kind] = a;
    }
    // A scan during the last beep starts it again.
    a.currentTime = 0;
    void a.play()?.catch(() => undefined);
  } catch {
    /* no sound at all: the sale itself is unaffected */
  }
}
