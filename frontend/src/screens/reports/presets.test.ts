// Presets follow Dhaka's calendar even when the machine's zone is another.
import { afterEach, describe, expect, it } from 'vitest';
import { presetRange, rangeError } from './presets';

const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

describe('report presets', () => {
  // 20:00 UTC on 31 May is 02:00 on 1 June in Dhaka, and still 31 May (13:00) in Los Angeles.
  const lateMay = new Date(Date.UTC(2026, 4, 31, 20, 0));

  it.each([
    ['today', { from: '2026-06-01', to: '2026-06-01' }],
    ['yesterday', { from: '2026-05-31', to: '2026-05-31' }],
    ['7days', { from: '2026-05-26', to: '2026-06-01' }],
    ['this_month', { from: '2026-06-01', to: '2026-06-01' }],
    ['30days', { from: '2026-05-03', to: '2026-06-01' }],
  ] as const)('%s on a machine set to Los Angeles gives Dhaka dates', (id, range) => {
    process.env.TZ = 'America/Los_Angeles';
    expect(presetRange(id, lateMay)).toEqual(range);
  });

  it('the same moment gives the same ranges on a machine set to UTC', () => {
    process.env.TZ = 'UTC';
    expect(presetRange('this_month', lateMay)).toEqual({ from: '2026-06-01', to: '2026-06-01' });
    expect(presetRange('30days', lateMay).from).toBe('2026-05-03');
  });

  it('refuses a start after the end', () => {
    expect(rangeError({ from: '2026-03-06', to: '2026-03-05' })).toMatch(/পরে/);
    expect(rangeError({ from: '2026-03-05', to: '2026-03-05' })).toBeNull();
  });
});
