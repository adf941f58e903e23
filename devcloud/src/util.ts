import { HttpError, invalid, type Body } from './http.js';

let lastStamp = 0;

/**
 * Change stamps are strictly increasing, so a row written in the same
 * millisecond as a pull's `server_time` still sorts after it and is
 * returned by the next pull.
 */
export function stamp(): string {
  let t = Date.now();
  if (t <= lastStamp) t = lastStamp + 1;
  lastStamp = t;
  return new Date(t).toISOString();
}

/** Moves the stamp clock past every stamp already stored (after a restart). */
export function seedClock(latest: string | null | undefined): void {
  if (!latest) return;
  const t = Date.parse(latest);
  if (Number.isFinite(t) && t > lastStamp) lastStamp = t;
}

export function isInt(v: unknown): v is number {
  return typeof v === 'number' && Number.isSafeInteger(v);
}

/** Integer value or the fallback; fractions and text do not count. */
export function int(v: unknown, fallback: number): number {
  return isInt(v) ? v : fallback;
}

/** Integer from JSON or from a form/query text ("12"). */
export function intLoose(v: unknown): number | null {
  if (isInt(v)) return v;
  if (typeof v === 'string' && /^-?\d{1,15}$/.test(v.trim())) return Number(v.trim());
  return null;
}

export function text(v: unknown): string | null {
  return typeof v === 'string' ? v : null;
}

export function trimmed(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  const t = v.trim();
  return t === '' ? null : t;
}

/** Halves away from zero, as the local store rounds tax. */
export function roundHalfAway(x: number): number {
  if (!Number.isFinite(x)) return 0;
  return Math.sign(x) * Math.round(Math.abs(x));
}

export function requireName(body: Body, field = 'name', label = 'নাম'): string {
  const v = trimmed(body[field]);
  if (!v) throw invalid(field, `${label} দিন।`);
  if (v.length > 191) throw invalid(field, `${label} খুব বড়।`);
  return v;
}

export interface PageArgs {
  page: number;
  perPage: number;
  offset: number;
}

/** Paging with the limits and English messages the client's friendly-text rules know. */
export function pageArgs(q: URLSearchParams, defPer = 15, maxPer = 50): PageArgs {
  const rawPage = q.get('page');
  const rawPer = q.get('per_page');
  let page = 1;
  if (rawPage !== null && rawPage !== '') {
    const p = intLoose(rawPage);
    if (p === null) throw invalid('page', 'The page field must be an integer.');
    if (p < 1) throw invalid('page', 'The page field must be at least 1.');
    page = p;
  }
  let perPage = defPer;
  if (rawPer !== null && rawPer !== '') {
    const p = intLoose(rawPer);
    if (p === null) throw invalid('per_page', 'The per page field must be an integer.');
    if (p < 1) throw invalid('per_page', 'The per page field must be at least 1.');
    if (p > maxPer) throw invalid('per_page', `The per page field must not be greater than ${maxPer}.`);
    perPage = p;
  }
  return { page, perPage, offset: (page - 1) * perPage };
}

export function meta(args: PageArgs, total: number) {
  return {
    current_page: args.page,
    last_page: Math.max(1, Math.ceil(total / args.perPage)),
    per_page: args.perPage,
    total,
  };
}

/** `since` as stored stamps are written; an unreadable value reads as the epoch. */
export function normaliseSince(raw: string | null): string {
  if (!raw) return new Date(0).toISOString();
  const t = Date.parse(raw);
  if (!Number.isFinite(t)) throw invalid('since', 'The since field must be a valid date.');
  return new Date(t).toISOString();
}

/** LIKE pattern that matches `s` literally anywhere. */
export function likeAny(s: string): string {
  return '%' + s.replace(/[\\%_]/g, (c) => '\\' + c) + '%';
}

export function todayDhaka(d = new Date()): string {
  // Bangladesh has no daylight saving: a fixed six-hour offset is exact.
  return new Date(d.getTime() + 6 * 3600_000).toISOString().slice(0, 10);
}

export function dateRange(q: URLSearchParams, defaultDays = 30): { from: string; to: string } {
  const to = q.get('to') || todayDhaka();
  const from = q.get('from') || todayDhaka(new Date(Date.now() - (defaultDays - 1) * 86400_000));
  for (const [k, v] of [
    ['from', from],
    ['to', to],
  ] as const) {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) throw invalid(k, `The ${k} field must be a valid date.`);
  }
  return { from, to };
}

/** UTC bounds of Dhaka calendar days, for comparing with stored stamps. */
export function dayBounds(from: string, to: string): { start: string; end: string } {
  const start = new Date(Date.parse(from + 'T00:00:00+06:00')).toISOString();
  const end = new Date(Date.parse(to + 'T00:00:00+06:00') + 86400_000).toISOString();
  return { start, end };
}

export function forbid(message = 'এই কাজের অনুমতি নেই।'): HttpError {
  return new HttpError(403, message);
}
