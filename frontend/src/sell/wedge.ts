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

export interface WedgeKey {
  key: string;
  time: number;
  /** The focus is in a text-like field (input, text area, editable content). */
  inField: boolean;
  composing?: boolean;
  ctrl?: boolean;
  alt?: boolean;
  meta?: boolean;
}

export type WedgeAction =
  | { type: 'none' }
  /** A code was scanned; cancel the Enter. `restoreField` when it was typed into a field. */
  | { type: 'scan'; code: string; restoreField: boolean };

export class WedgeDetector {
  private buffer = '';
  private last = -Infinity;
  private inField = false;
  /** Longest gap seen inside the current burst. */
  private maxGap = 0;
  /** Set by the caller at a burst's first key in a field, to restore it. */
  fieldSnapshot: { target: unknown; value: string } | null = null;

  /** Whether the next key starts a new burst (the caller snapshots the field then). */
  startsBurst(time: number, inField: boolean): boolean {
    return this.buffer === '' || time - this.last > WEDGE_GAP_MS || inField !== this.inField;
  }

  reset(): void {
    this.buffer = '';
    this.maxGap = 0;
    this.fieldSnapshot = null;
  }

  feed(k: WedgeKey): WedgeAction {
    if (k.composing) return { type: 'none' };
    const gap = k.time - this.last;
    if (gap > WEDGE_GAP_MS || k.inField !== this.inField) {
      this.buffer = '';
      this.maxGap = 0;
      if (gap > WEDGE_GAP_MS) this.fieldSnapshot = null;
    } else if (this.buffer) {
      this.maxGap = Math.max(this.maxGap, gap);
    }
    this.last = k.time;
    this.inField = k.inField;

    if (k.key === 'Enter') {
      const code = this.buffer.trim();
      const burst = this.maxGap;
      this.buffer = '';
      this.maxGap = 0;
      if (k.inField) {
        if (code.length >= MIN_FIELD_CODE_LENGTH && burst <= FIELD_BURST_GAP_MS && gap <= FIELD_BURST_GAP_MS) {
          return { type: 'scan', code, restoreField: true };
        }
        return { type: 'none' };
      }
      return code.length >= MIN_CODE_LENGTH ? { type: 'scan', code, restoreField: false } : { type: 'none' };
    }
    if (k.key.length === 1 && !k.ctrl && !k.meta && !k.alt) {
      this.buffer += k.key;
    } else if (k.key !== 'Shift') {
      // Any other key (arrows, Backspace, Tab…) is a person at work.
      this.buffer = '';
      this.maxGap = 0;
    }
    return { type: 'none' };
  }
}
