// Telling a keyboard-wedge scanner apart from a person typing.
//
// A scanner types the whole code in a burst and ends it with Enter. Outside
// text fields nothing else wants those keys, so keys no more than 100 ms
// apart form one code. Inside a text field a person may be typing, so only
// a much tighter burst counts as a scan; the field then gets back the value
// it had before the burst, and the code goes to the cart instead.

export const WEDGE_GAP_MS = 100;
/** Inside a field: no human types this evenly fast. */
export const FIELD_BURST_GAP_MS = 35;
export const MIN_CODE_LENGTH = 3;
export const MIN_FIELD_CODE_LENGTH = 4;

/** What a field held before a burst typed into it. */
export interface FieldSnapshot {
  target: unknown;
  value: string;
}

export interface WedgeKey {
  key: string;
  time: number;
  /** The focus is in a text-like field (input, text area, editable content). */
  inField: boolean;
  composing?: boolean;
  ctrl?: boolean;
  alt?: boolean;
  meta?: boolean;
  /** The focused field and its value before this key, when `inField`. */
  field?: FieldSnapshot;
}

// Keys a scanner (or its keyboard layout) may send inside a code without
// meaning anything: modifiers and lock keys. Any other key that types no
// character (arrows, Backspace, Tab, function keys…) is a person at work.
const PASSIVE_KEYS = new Set([
  'Shift',
  'CapsLock',
  'NumLock',
  'ScrollLock',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'OS',
  'Fn',
  'FnLock',
  'Hyper',
  'Super',
  'Symbol',
  'SymbolLock',
  'Unidentified',
  'Dead',
]);

export type WedgeAction =
  | { type: 'none' }
  /**
   * A code was scanned; cancel the Enter. `restoreField` when it was typed
   * into a field, which then gets back `field.value` (what it held before the burst).
   */
  | { type: 'scan'; code: string; restoreField: boolean; field?: FieldSnapshot };

export class WedgeDetector {
  private buffer = '';
  private last = -Infinity;
  private inField = false;
  /** Longest gap seen inside the current burst. */
  private maxGap = 0;
  /** The field and its value at the current burst's first key. */
  private snapshot: FieldSnapshot | null = null;

  /** Whether a key at `time` would start a new burst. */
  startsBurst(time: number, inField: boolean): boolean {
    return this.buffer === '' || time - this.last > WEDGE_GAP_MS || inField !== this.inField;
  }

  /**
   * Whether a key at `time` continues a burst begun outside any field: the
   * screen may move the focus into a field (the search box after an add)
   * while a scanner is still typing, and the rest of the code belongs to the
   * same scan. A single key does not count, so a shortcut such as "/" that
   * focuses the search box never swallows what is typed after it.
   */
  carriesOutsideBurst(time: number): boolean {
    return this.buffer.length >= 2 && !this.inField && time - this.last <= WEDGE_GAP_MS;
  }

  reset(): void {
    this.buffer = '';
    this.maxGap = 0;
    this.snapshot = null;
  }

  feed(k: WedgeKey): WedgeAction {
    if (k.composing) return { type: 'none' };
    if (PASSIVE_KEYS.has(k.key)) return { type: 'none' };
    const gap = k.time - this.last;
    const fresh = this.startsBurst(k.time, k.inField);
    if (fresh) {
      this.buffer = '';
      this.maxGap = 0;
      this.snapshot = null;
    } else {
      this.maxGap = Math.max(this.maxGap, gap);
    }
    this.last = k.time;
    this.inField = k.inField;

    if (k.key === 'Enter') {
      const code = this.buffer.trim();
      const burst = this.maxGap;
      const field = this.snapshot;
      this.reset();
      if (k.inField) {
        if (code.length >= MIN_FIELD_CODE_LENGTH && burst <= FIELD_BURST_GAP_MS && gap <= FIELD_BURST_GAP_MS) {
          return { type: 'scan', code, restoreField: true, ...(field ? { field } : {}) };
        }
        return { type: 'none' };
      }
      return code.length >= MIN_CODE_LENGTH ? { type: 'scan', code, restoreField: false } : { type: 'none' };
    }
    if (k.key.length === 1 && !k.ctrl && !k.meta && !k.alt) {
      // The value before the burst's first character is what a scan gives back.
      if (this.buffer === '' && k.inField) this.snapshot = k.field ?? null;
      this.buffer += k.key;
    } else {
      this.reset();
    }
    return { type: 'none' };
  }
}
