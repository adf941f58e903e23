// Report date ranges. Every date is a calendar date of the shop's own zone
// (Asia/Dhaka), whatever zone the machine is set to: a shop in Dhaka whose
// counter runs on UTC still means its own "today" and "this month".
import { dhakaParts, todayDhaka } from '../../lib/format';

export type PresetId = 'today' | 'yesterday' | '7days' | 'this_month' | '30days' | 'custom';

export interface DateRange {
  from: string;
  to: string;
}

export const PRESETS: ReadonlyArray<{ id: Exclude<PresetId, 'custom'>; label: string }> = [
  { id: 'today', label: 'আজ' },
  { id: 'yesterday', label: 'গতকাল' },
  { id: '7days', label: 'বিগত ৭ দিন' },
  { id: 'this_month', label: 'চলতি মাস' },
  { id: '30days', label: 'বিগত ৩০ দিন' },
];

const DAY_MS = 86_400_000;
const daysBack = (now: Date, n: number) => todayDhaka(new Date(now.getTime() - n * DAY_MS));

export function presetRange(id: Exclude<PresetId, 'custom'>, now: Date = new Date()): DateRange {
  const today = todayDhaka(now);
  switch (id) {
    case 'today':
      return { from: today, to: today };
    case 'yesterday': {
      const d = daysBack(now, 1);
      return { from: d, to: d };
    }
    case '7days':
      return { from: daysBack(now, 6), to: today };
    case 'this_month': {
      const p = dhakaParts(now);
      return { from: `${p.year}-${String(p.month).padStart(2, '0')}-01`, to: today };
    }
    case '30days':
      return { from: daysBack(now, 29), to: today };
  }
}

/** A range whose start is after its end is refused. */
export function rangeError(r: DateRange): string | null {
  return r.from && r.to && r.from > r.to ? 'শুরুর তারিখ শেষের তারিখের পরে হতে পারে না।' : null;
}
