import { describe, expect, it } from 'vitest';
import { keyOf, num, optStr, rec, str } from './records';

// Server records arrive with members of any shape; what a screen shows or adds up must
// never be "undefined", "NaN" or "[object Object]".
describe('record member readers', () => {
  const cases: [unknown, string, string | null, number, string | number | undefined][] = [
    // value, str, optStr, num, keyOf
    ['চাল', 'চাল', 'চাল', 0, 'চাল'],
    ['', '', '', 0, ''],
    ['১২', '১২', '১২', 0, '১২'],
    [' 12 ', ' 12 ', ' 12 ', 12, ' 12 '],
    [12.5, '12.5', '12.5', 12.5, 12.5],
    [0, '0', '0', 0, 0],
    [NaN, '', null, 0, NaN],
    [Infinity, '', null, 0, Infinity],
    [null, '', null, 0, undefined],
    [undefined, '', null, 0, undefined],
    [true, '', null, 0, undefined],
    [{ name: 'x' }, '', null, 0, undefined],
    [['1'], '', null, 0, undefined],
  ];
  it.each(cases)('%j', (value, asText, asOptText, asNumber, asKey) => {
    expect(str(value)).toBe(asText);
    expect(optStr(value)).toBe(asOptText);
    expect(num(value)).toBe(asNumber);
    expect(keyOf(value)).toBe(asKey);
  });

  it('reads a nested record, or an empty one for anything else', () => {
    const supplier = { name: 'করিম' };
    expect(rec(supplier)).toBe(supplier);
    for (const v of [null, undefined, 'x', 3, ['a']]) expect(rec(v)).toEqual({});
  });
});
