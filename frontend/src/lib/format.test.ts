import { describe, expect, it } from 'vitest';
import {
  digitsOnly,
  formatCount,
  formatDate,
  formatDateTime,
  formatIsoDate,
  formatMoney,
  formatMonthShort,
  formatQuantity,
  formatTime,
  fromBnDigits,
  parseDateInput,
  partOfDay,
  readWholeNumber,
  toBnDigits,
  todayDhaka,
} from './format';

const NBSP = '\u00A0';

describe('digits', () => {
  it.each([
    ['0123456789', '০১২৩৪৫৬৭৮৯'],
    ['LOCAL-0A1B', 'LOCAL-০A১B'],
    ['', ''],
  ])('toBnDigits(%j)', (input, out) => {
    expect(toBnDigits(input)).toBe(out);
    expect(fromBnDigits(out)).toBe(input);
  });

  it.each([
    ['১২.৫', '125', 125],
    ['১,০০০ টাকা', '1000', 1000],
    ['12৩', '123', 123],
    ['abc', '', 0],
    ['', '', 0],
  ])('typed %j keeps %j and reads as %d', (typed, kept, value) => {
    expect(digitsOnly(typed)).toBe(kept);
    expect(readWholeNumber(typed)).toBe(value);
  });
});

describe('money and numbers', () => {
  it.each([
    [0, `৳${NBSP}০`],
    [999, `৳${NBSP}৯৯৯`],
    [1000, `৳${NBSP}১,০০০`],
    [1234567, `৳${NBSP}১,২৩৪,৫৬৭`],
    [1234.5, `৳${NBSP}১,২৩৫`],
    [2.49, `৳${NBSP}২`],
    [-1500, `৳${NBSP}-১,৫০০`],
    [-0.4, `৳${NBSP}০`],
    ['2500', `৳${NBSP}২,৫০০`],
    [null, `৳${NBSP}০`],
    [Number.NaN, `৳${NBSP}০`],
  ])('formatMoney(%j)', (value, out) => {
    expect(formatMoney(value)).toBe(out);
  });

  it('rounds halves away from zero', () => {
    expect(formatMoney(2.5)).toBe(`৳${NBSP}৩`);
    expect(formatMoney(-2.5)).toBe(`৳${NBSP}-৩`);
  });

  it.each([
    [3, '৩'],
    [1.5, '১.৫'],
    [0.1 + 0.2, '০.৩'],
    [2.25, '২.২৫'],
  ])('formatQuantity(%j)', (value, out) => {
    expect(formatQuantity(value)).toBe(out);
  });

  it.each([
    [0, '০'],
    [999, '৯৯৯'],
    [1000, '১,০০০'],
    [12345, '১২,৩৪৫'],
    [100397, '১,০০,৩৯৭'],
    [12345678, '১,২৩,৪৫,৬৭৮'],
    [-4500, '-৪,৫০০'],
    ['১০০৩৯৭', '১,০০,৩৯৭'],
  ])('counts are grouped as Bengali readers group them: %j → %s', (value, out) => {
    expect(formatCount(value)).toBe(out);
  });
});

describe('dates and times in Dhaka', () => {
  it.each([
    [0, 'রাত'],
    [4, 'রাত'],
    [5, 'সকাল'],
    [11, 'সকাল'],
    [12, 'দুপুর'],
    [14, 'দুপুর'],
    [15, 'বিকেল'],
    [17, 'বিকেল'],
    [18, 'সন্ধ্যা'],
    [19, 'সন্ধ্যা'],
    [20, 'রাত'],
    [23, 'রাত'],
  ])('hour %d is %s', (hour, part) => {
    expect(partOfDay(hour)).toBe(part);
  });

  it.each([
    // UTC 18:30 is 00:30 the next day in Dhaka.
    ['2025-03-01T18:30:00+00:00', '০২-০৩-২০২৫ ১২:৩০ রাত'],
    ['2025-03-01T06:05:00Z', '০১-০৩-২০২৫ ১২:০৫ দুপুর'],
    ['2025-03-01T00:00:00Z', '০১-০৩-২০২৫ ৬:০০ সকাল'],
    ['2025-03-01T13:59:00Z', '০১-০৩-২০২৫ ৭:৫৯ সন্ধ্যা'],
    ['2025-03-01T10:00:00+06:00', '০১-০৩-২০২৫ ১০:০০ সকাল'],
    // Without a zone the time is UTC, as the native core and the server write it.
    ['2025-03-01 09:15:00', '০১-০৩-২০২৫ ৩:১৫ বিকেল'],
    ['', '—'],
    ['not a date', '—'],
    [null, '—'],
  ])('formatDateTime(%j)', (value, out) => {
    expect(formatDateTime(value)).toBe(out);
  });

  it('shows the date and the time separately', () => {
    expect(formatDate('2024-12-31T19:00:00Z')).toBe('০১-০১-২০২৫');
    expect(formatTime('2024-12-31T19:00:00Z')).toBe('১:০০ রাত');
    // A bare calendar date is not shifted into another day.
    expect(formatDate('2025-01-31')).toBe('৩১-০১-২০২৫');
    expect(formatDate(undefined)).toBe('—');
  });

  it('formats a YYYY-MM-DD date and refuses other forms', () => {
    expect(formatIsoDate('2025-07-04')).toBe('০৪-০৭-২০২৫');
    expect(formatIsoDate('04-07-2025')).toBe('');
  });

  it('takes today in Dhaka, not in UTC', () => {
    expect(todayDhaka(new Date('2025-03-01T18:30:00Z'))).toBe('2025-03-02');
    expect(todayDhaka(new Date('2025-03-01T17:59:00Z'))).toBe('2025-03-01');
  });

  it.each([
    ['2025-03-09', '2025-03-09'],
    ['2025-3-9', '2025-03-09'],
    ['9-3-2025', '2025-03-09'],
    ['09/03/2025', '2025-03-09'],
    ['09032025', '2025-03-09'],
    ['০৯-০৩-২০২৫', '2025-03-09'],
    ['29-02-2024', '2024-02-29'],
    ['29-02-2025', null],
    ['31/04/2025', null],
    ['9-3/2025', null],
    ['2025-03', null],
    ['', null],
  ])('parseDateInput(%j)', (typed, out) => {
    expect(parseDateInput(typed)).toBe(out);
  });

  it('writes the short month and year', () => {
    expect(formatMonthShort('2025-03')).toBe('মার্চ ২০২৫');
    expect(formatMonthShort('2024-12')).toBe('ডিসে ২০২৪');
    expect(formatMonthShort('bad')).toBe('bad');
  });
});
