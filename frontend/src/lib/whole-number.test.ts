import { describe, expect, test } from 'vitest';
import { MAX_MONEY, MAX_QUANTITY, parseWholeNumber, typedNumberText } from './whole-number';

describe('parseWholeNumber', () => {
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
    expect(parseWholeNumber(text)).toEqual({ ok: true, value });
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
    expect(parseWholeNumber(text)).toEqual({ ok: false, error });
  });

  test('money has the higher cap', () => {
    expect(parseWholeNumber(String(MAX_MONEY), { kind: 'money' })).toEqual({ ok: true, value: MAX_MONEY });
    expect(parseWholeNumber(String(MAX_MONEY + 1), { kind: 'money' })).toEqual({ ok: false, error: 'too_large' });
    expect(parseWholeNumber(String(MAX_QUANTITY + 1), { kind: 'money' })).toEqual({ ok: true, value: MAX_QUANTITY + 1 });
  });

  test('numbers are read too', () => {
    expect(parseWholeNumber(7)).toEqual({ ok: true, value: 7 });
    expect(parseWholeNumber(7.5)).toEqual({ ok: false, error: 'fraction' });
    expect(parseWholeNumber(-1)).toEqual({ ok: false, error: 'invalid' });
  });
});

test('typed text keeps digits, separators and one point', () => {
  expect(typedNumberText('১২a.৫.3')).toBe('12.53');
  expect(typedNumberText('৳ 1,500')).toBe('1,500');
});
