import { describe, expect, it } from 'vitest';
import { WedgeDetector, type WedgeAction } from './wedge';

/** Types `text` then Enter, one key every `gap` ms from `start`; answers the Enter's action. */
function type(d: WedgeDetector, text: string, gap: number, inField = false, start = 1000): WedgeAction {
  let t = start;
  for (const ch of text) {
    d.feed({ key: ch, time: t, inField });
    t += gap;
  }
  return d.feed({ key: 'Enter', time: t, inField });
}

describe('keyboard-wedge detector', () => {
  it.each([
    { name: 'a scan outside fields', text: '8901234567', gap: 8, inField: false, want: '8901234567' },
    { name: 'keys up to 100 ms apart still form a code outside fields', text: 'ABC', gap: 100, inField: false, want: 'ABC' },
    { name: 'a slow typist outside fields', text: '1234', gap: 101, inField: false, want: null },
    { name: 'fewer than three characters', text: '12', gap: 5, inField: false, want: null },
    { name: 'a scan into a text field', text: '8901234567', gap: 10, inField: true, want: '8901234567' },
    { name: 'a fast typist in a text field', text: 'hello', gap: 60, inField: true, want: null },
    { name: 'a short burst in a text field', text: '123', gap: 5, inField: true, want: null },
  ])('$name', ({ text, gap, inField, want }) => {
    const r = type(new WedgeDetector(), text, gap, inField);
    if (want === null) expect(r.type).toBe('none');
    else expect(r).toMatchObject({ type: 'scan', code: want, restoreField: inField });
  });

  it('a pause empties the buffer, so only the burst after it counts', () => {
    const d = new WedgeDetector();
    d.feed({ key: 'x', time: 0, inField: false });
    d.feed({ key: 'y', time: 50, inField: false });
    expect(type(d, '4711', 10, false, 500)).toEqual({ type: 'scan', code: '4711', restoreField: false });
  });

  it('one slow gap inside a field burst spoils it', () => {
    const d = new WedgeDetector();
    [
      ['1', 0],
      ['2', 10],
      ['3', 20],
      ['4', 90],
      ['5', 100],
    ].forEach(([k, t]) => d.feed({ key: k as string, time: t as number, inField: true }));
    expect(d.feed({ key: 'Enter', time: 110, inField: true }).type).toBe('none');
  });

  it('ignores composition, modifier chords and clears on editing keys', () => {
    const d = new WedgeDetector();
    d.feed({ key: '1', time: 0, inField: false });
    d.feed({ key: '2', time: 5, inField: false, composing: true });
    d.feed({ key: 'c', time: 10, inField: false, ctrl: true });
    d.feed({ key: '3', time: 15, inField: false });
    expect(d.feed({ key: 'Enter', time: 20, inField: false })).toEqual({ type: 'none' });
    d.feed({ key: 'A', time: 30, inField: false });
    d.feed({ key: 'Shift', time: 32, inField: false });
    d.feed({ key: 'B', time: 34, inField: false });
    d.feed({ key: 'C', time: 36, inField: false });
    expect(d.feed({ key: 'Enter', time: 40, inField: false })).toEqual({ type: 'scan', code: 'ABC', restoreField: false });
    d.feed({ key: 'X', time: 50, inField: false });
    d.feed({ key: 'Backspace', time: 52, inField: false });
    d.feed({ key: 'Y', time: 54, inField: false });
    expect(d.feed({ key: 'Enter', time: 56, inField: false }).type).toBe('none');
  });

  it('moving between a field and the page starts a new burst', () => {
    const d = new WedgeDetector();
    d.feed({ key: '1', time: 0, inField: true });
    d.feed({ key: '2', time: 5, inField: true });
    expect(d.startsBurst(10, false)).toBe(true);
    d.feed({ key: '3', time: 10, inField: false });
    expect(d.feed({ key: 'Enter', time: 15, inField: false }).type).toBe('none');
  });

  it('a scan into a field answers the value the field held before its first character', () => {
    const d = new WedgeDetector();
    const target = {};
    // A person typed "5" a while ago; then a scan arrives in the same field.
    d.feed({ key: '5', time: 0, inField: true, field: { target, value: '' } });
    let value = '5';
    let t = 1000;
    for (const ch of '8901234567') {
      d.feed({ key: ch, time: t, inField: true, field: { target, value } });
      value += ch;
      t += 8;
    }
    expect(d.feed({ key: 'Enter', time: t, inField: true, field: { target, value } })).toEqual({
      type: 'scan',
      code: '8901234567',
      restoreField: true,
      field: { target, value: '5' },
    });
  });

  it.each(['CapsLock', 'NumLock', 'Shift', 'Control', 'Alt', 'Meta', 'Unidentified'])('%s inside a scan does not cut the code', (key) => {
    for (const inField of [false, true]) {
      const d = new WedgeDetector();
      let t = 0;
      for (const ch of '89012') d.feed({ key: ch, time: (t += 5), inField });
      d.feed({ key, time: (t += 5), inField });
      for (const ch of '34567') d.feed({ key: ch, time: (t += 5), inField });
      expect(d.feed({ key: 'Enter', time: t + 5, inField })).toMatchObject({ type: 'scan', code: '8901234567' });
    }
  });

  it.each(['Backspace', 'ArrowLeft', 'Tab', 'F9', 'Delete'])('%s inside a burst is a person at work', (key) => {
    const d = new WedgeDetector();
    let t = 0;
    for (const ch of '89012') d.feed({ key: ch, time: (t += 5), inField: false });
    d.feed({ key, time: (t += 5), inField: false });
    for (const ch of '34') d.feed({ key: ch, time: (t += 5), inField: false });
    expect(d.feed({ key: 'Enter', time: t + 5, inField: false })).toEqual({ type: 'none' });
  });
});
