import { describe, expect, it, test } from 'vitest';
import { MAX_MONEY, MAX_QUANTITY, parseWholeNumber, typedNumberText, wholeNumberOrNull } from './whole-number';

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

describe('parseWholeNumber for quantities', () => {
  test.each([
    ['0', 0],
    ['৫', 5],
    ['১২৩', 123],
    ['1,234', 1234],
    ['১,২৩,৪৫৬', 123456],
    ['৳ 1,500', 1500],
    ['৳১৫০০', 1500],
    ['  42  ', 42],
    ['12.00', 12],
    ['007', 7],
    [String(MAX_QUANTITY), MAX_QUANTITY],
  ])('%j reads as %d', (text, value) => {
    expect(parseWholeNumber(text, { kind: 'quantity' })).toEqual({ ok: true, value });
  });

  test.each([
    ['', 'empty'],
    ['   ', 'empty'],
    ['10.5', 'fraction'],
    ['১০.৫', 'fraction'],
    ['.5', 'fraction'],
    ['-3', 'invalid'],
    ['1e20', 'invalid'],
    ['abc', 'invalid'],
    ['12a', 'invalid'],
    ['100000000000000000000', 'too_large'],
    [String(MAX_QUANTITY + 1), 'too_large'],
  ])('%j is refused (%s)', (text, error) => {
    expect(parseWholeNumber(text, { kind: 'quantity' })).toMatchObject({ ok: false, error });
  });

  test('money has the higher cap', () => {
    expect(parseWholeNumber(String(MAX_MONEY), { kind: 'money' })).toEqual({ ok: true, value: MAX_MONEY });
    expect(parseWholeNumber(String(MAX_MONEY + 1), { kind: 'money' })).toMatchObject({ ok: false, error: 'too_large' });
    expect(parseWholeNumber(String(MAX_QUANTITY + 1), { kind: 'money' })).toEqual({ ok: true, value: MAX_QUANTITY + 1 });
  });

  test('numbers are read too', () => {
    expect(parseWholeNumber(7)).toEqual({ ok: true, value: 7 });
    expect(parseWholeNumber(7.5)).toMatchObject({ ok: false, error: 'fraction' });
    expect(parseWholeNumber(-1)).toMatchObject({ ok: false, error: 'invalid' });
  });
});

test('typed text keeps digits, separators and one point', () => {
  expect(typedNumberText('১২a.৫.3')).toBe('12.53');
  expect(typedNumberText('৳ 1,500')).toBe('1,500');
});
