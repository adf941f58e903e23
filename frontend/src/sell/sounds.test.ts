// The scan beep and the sale chime never make a media element per sound: in
// the desktop engine each element is a media pipeline, and one collected while
// it still starts up froze the page for good. Web Audio plays on the page's
// one context (resumed when it is suspended); only without Web Audio is there
// an element, one per sound, kept and rewound.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BEEP_TONES, CHIME_TONES } from './sounds';

type Sounds = typeof import('./sounds');

const flush = () => new Promise((r) => setTimeout(r, 0));

// A stand-in audio context that counts what is made on it.
function fakeContextClass(resume: (ctx: { state: string }) => Promise<void>) {
  const made: FakeContext[] = [];
  class FakeContext {
    state = 'suspended';
    currentTime = 0;
    sampleRate = 44100;
    destination = {};
    oscillators = 0;
    silentSamples = 0;
    resumes = 0;
    constructor() {
      made.push(this);
    }
    resume() {
      this.resumes += 1;
      return resume(this);
    }
    createGain() {
      const param = { value: 1, setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} };
      return { gain: param, connect() {} };
    }
    createOscillator() {
      this.oscillators += 1;
      return { type: 'sine', frequency: { value: 0 }, connect() {}, start() {}, stop() {} };
    }
    createBuffer() {
      return {};
    }
    createBufferSource() {
      this.silentSamples += 1;
      return { buffer: null, connect() {}, start() {} };
    }
  }
  return { FakeContext, made };
}

// A stand-in audio element that counts how often it is made and played.
function fakeAudioClass() {
  const made: FakeAudio[] = [];
  class FakeAudio {
    plays = 0;
    rewinds = 0;
    volume = 1;
    preload = '';
    constructor(public src: string) {
      made.push(this);
      Object.defineProperty(this, 'currentTime', {
        get: () => 0,
        set: (v: number) => {
          if (v === 0) this.rewinds += 1;
        },
      });
    }
    play() {
      this.plays += 1;
      return Promise.resolve();
    }
  }
  return { FakeAudio, made };
}

let sounds: Sounds;
let audio: ReturnType<typeof fakeAudioClass>;

beforeEach(async () => {
  vi.resetModules();
  audio = fakeAudioClass();
  vi.stubGlobal('Audio', audio.FakeAudio);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// Oscillators per sound: each tone has its overtone.
const BEEP_OSC = BEEP_TONES.length * 2;
const CHIME_OSC = CHIME_TONES.length * 2;

describe('sounds on Web Audio', () => {
  it('a suspended context is resumed and plays the latest sound, with no media element', async () => {
    // The context starts running a moment after it is asked to.
    const ctx = fakeContextClass(async (c) => {
      await flush();
      c.state = 'running';
    });
    vi.stubGlobal('AudioContext', ctx.FakeContext);
    sounds = await import('./sounds');

    // Three scans before the context runs: one beep once it does, not three.
    sounds.playScanBeep();
    sounds.playScanBeep();
    sounds.playScanBeep();
    await flush();
    await flush();
    expect(ctx.made).toHaveLength(1);
    expect(ctx.made[0].state).toBe('running');
    expect(ctx.made[0].oscillators).toBe(BEEP_OSC);

    // Running: every sound plays at once, on the same context.
    sounds.playScanBeep();
    sounds.playSaleChime();
    expect(ctx.made).toHaveLength(1);
    expect(ctx.made[0].oscillators).toBe(2 * BEEP_OSC + CHIME_OSC);
    expect(audio.made).toHaveLength(0);
  });

  it('unlocking resumes a suspended context with one silent sample, and leaves a running one alone', async () => {
    const ctx = fakeContextClass(async (c) => {
      c.state = 'running';
    });
    vi.stubGlobal('AudioContext', ctx.FakeContext);
    sounds = await import('./sounds');
    sounds.unlockAudio();
    await flush();
    const [c] = ctx.made;
    expect([c.state, c.resumes, c.silentSamples]).toEqual(['running', 1, 1]);
    // The payment dialog unlocks on every sale: once running, nothing more.
    sounds.unlockAudio();
    sounds.unlockAudio();
    expect([ctx.made.length, c.resumes, c.silentSamples]).toEqual([1, 1, 1]);
  });

  it.each([
    ['never resumes', () => new Promise<void>(() => undefined)],
    ['refuses to resume', () => Promise.reject(new Error('not allowed'))],
  ])('a context that %s stays silent and makes no media element', async (_what, resume) => {
    const ctx = fakeContextClass(resume);
    vi.stubGlobal('AudioContext', ctx.FakeContext);
    sounds = await import('./sounds');
    for (let i = 0; i < 5; i++) sounds.playScanBeep();
    sounds.playSaleChime();
    await flush();
    expect(ctx.made).toHaveLength(1);
    expect(ctx.made[0].oscillators).toBe(0);
    expect(audio.made).toHaveLength(0);
  });
});

describe('sounds without Web Audio', () => {
  it('each sound has one element, rewound and played again every time', async () => {
    vi.stubGlobal('AudioContext', undefined);
    vi.stubGlobal('webkitAudioContext', undefined);
    sounds = await import('./sounds');
    for (let i = 0; i < 5; i++) sounds.playScanBeep();
    sounds.playSaleChime();
    sounds.playSaleChime();
    expect(audio.made).toHaveLength(2);
    const [beep, chime] = audio.made;
    expect([beep.plays, beep.rewinds]).toEqual([5, 5]);
    expect([chime.plays, chime.rewinds]).toEqual([2, 2]);
    expect(beep.src).not.toBe(chime.src);
  });
});
