import { describe, expect, it } from 'vitest';
import { MAX_MONEY, MAX_QUANTITY, wholeNumberOrNull } from './whole-number';

describe('wholeNumberOrNull', () => {
  it.each([
    ['1200', 1200],
    ['১২০০', 1200],
    ['১,২০০', 1200],
    ['৳ 1,200', 1200],
    ['৳\u00a0১,০০,০০০', 100000],
    ['1200.00', 1200],
    ['০', 0],
    ['-50', -50],
    ['−৫০', -50],
    [' 7 ', 7],
  ])('%j reads as %d', (text, value) => {
    expect(wholeNumberOrNull(text)).toBe(value);
  });

  it.each(['', '   ', '12.5', '১২.৫', '0.01', '12a', 'abc', '1.2.3', '--5', '৳', null, undefined, {}])('refuses %j', (text) => {
    expect(wholeNumberOrNull(text)).toBeNull();
  });

  it('caps money at 10^12 and quantities at 10^9', () => {
    expect(wholeNumberOrNull(String(MAX_MONEY))).toBe(MAX_MONEY);
    expect(wholeNumberOrNull(String(MAX_MONEY + 1))).toBeNull();
    expect(wholeNumberOrNull('99999999999999999999')).toBeNull();
    expect(wholeNumberOrNull(String(MAX_QUANTITY), 'quantity')).toBe(MAX_QUANTITY);
    expect(wholeNumberOrNull('1,000,000,001', 'quantity')).toBeNull();
    expect(wholeNumberOrNull(2.5)).toBeNull();
  });
});
