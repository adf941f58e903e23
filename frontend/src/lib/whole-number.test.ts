import { describe, expect, it } from 'vitest';
import { MAX_MONEY, MAX_QUANTITY, parseWholeNumber } from './whole-number';

describe('parseWholeNumber', () => {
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
    expect(parseWholeNumber(text)).toBe(value);
  });

  it.each(['', '   ', '12.5', '১২.৫', '0.01', '12a', 'abc', '1.2.3', '--5', '৳', null, undefined, {}])('refuses %j', (text) => {
    expect(parseWholeNumber(text)).toBeNull();
  });

  it('caps money at 10^12 and quantities at 10^9', () => {
    expect(parseWholeNumber(String(MAX_MONEY))).toBe(MAX_MONEY);
    expect(parseWholeNumber(String(MAX_MONEY + 1))).toBeNull();
    expect(parseWholeNumber('99999999999999999999')).toBeNull();
    expect(parseWholeNumber(String(MAX_QUANTITY), 'quantity')).toBe(MAX_QUANTITY);
    expect(parseWholeNumber('1,000,000,001', 'quantity')).toBeNull();
    expect(parseWholeNumber(2.5)).toBeNull();
  });
});
