// Cached customer reads the customers and due-ledger screens paint from at
// once, before their first read ends.
import { isDesktopShell } from '../../lib/shell-bridge';
import { fetchPosCustomers, fetchPosCustomersPage, type CustomersPageOptions, type PageOf, type Rec } from '../pos-data';
import { peekCache, setCache } from '../screen-cache';

export const peekPosCustomers = (): Rec[] | undefined => {
  const v = peekCache<Rec[]>('customers');
  return Array.isArray(v) ? v : undefined;
};

const peekPage = (key: string): PageOf<Rec> | undefined => {
  const v = peekCache<PageOf<Rec>>(key);
  return v && Array.isArray(v.data) && v.meta ? v : undefined;
};

/** The first page of the customers screen (page 1, 15 a page, no filter). */
export const peekPosCustomersFirstPage = () => peekPage('customers-page-1');

/** The first page of the due ledger (page 1, 15 a page, with a due, largest first). */
export const peekPosHalkhataFirstPage = () => peekPage('halkhata-page-1');

// ---------------------------------------------------------------- the list in memory


const RISK_MS = 2_592_000_000;
const DEFAULT_LIMIT = 5_000;

const dueOf = (c: Rec) => Number(c.due_balance ?? 0) || 0;
const limitOf = (c: Rec) => (c.credit_limit === undefined || c.credit_limit === null ? DEFAULT_LIMIT : Number(c.credit_limit));
const overLimit = (c: Rec) => dueOf(c) > limitOf(c);
const timeOf = (c: Rec) => {
  const t = typeof c.updated_at === 'string' ? Date.parse(c.updated_at) : NaN;
  return Number.isFinite(t) ? t : 0;
};
const atRisk = (c: Rec, now: number) => dueOf(c) > 0 && now - timeOf(c) >= RISK_MS;

interface Prepared {
  /** name and address lower-cased, for the search */
  text: string[];
  counts: Rec;
  /** indexes ordered by due, largest first, then id descending */
  byDue: number[] | null;
}

// One preparation per list read: a keystroke only filters.
const prepared = new WeakMap<Rec[], Prepared>();
let preparedNow = 0;

function prepare(all: Rec[], now: number): Prepared {
  let p = prepared.get(all);
  if (p && Math.abs(now - preparedNow) < 60_000) return p;
  const text = all.map((c) => `${typeof c.name === 'string' ? c.name.toLowerCase() : ''}\u0000${typeof c.address === 'string' ? c.address.toLowerCase() : ''}`);
  let hasDue = 0;
  let totalDue = 0;
  let over = 0;
  let risk = 0;
  for (const c of all) {
    const d = dueOf(c);
    if (d > 0) {
      hasDue++;
      totalDue += d;
    }
    if (overLimit(c)) over++;
    if (atRisk(c, now)) risk++;
  }
  p = { text, counts: { all: all.length, has_due: hasDue, no_due: all.length - hasDue, total_due_amount: totalDue, over_limit: over, risk }, byDue: null };
  prepared.set(all, p);
  preparedNow = now;
  return p;
}

/**
 * A page of the local customer list, filtered and ordered as the server
 * would: due filter, minimum due, search on name, address (lower-cased) and
 * phone (as stored), `due_desc` by due then id. Counts are over all customers.
 */
export function customersPageOf(all: Rec[], o: CustomersPageOptions = {}, now = Date.now()): PageOf<Rec> {
  const page = o.page && o.page > 0 ? o.page : 1;
  const per = o.perPage && o.perPage > 0 ? o.perPage : 15;
  const p = prepare(all, now);
  let order: number[];
  if (o.sort === 'due_desc') {
    if (!p.byDue) p.byDue = all.map((_, i) => i).sort((a, b) => dueOf(all[b]) - dueOf(all[a]) || Number(all[b].id) - Number(all[a].id));
    order = p.byDue;
  } else {
    order = all.map((_, i) => i);
  }
  const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
  const min = o.minDue && o.minDue > 0 ? o.minDue : 0;
  const f = o.dueFilter;
  const keep = (i: number): boolean => {
    const c = all[i];
    const d = dueOf(c);
    if (f === 'has_due' && !(d > 0)) return false;
    if (f === 'no_due' && d > 0) return false;
    if (f === 'over_limit' && !overLimit(c)) return false;
    if (f === 'risk' && !atRisk(c, now)) return false;
    if (min && d < min) return false;
    if (q && !p.text[i].includes(q) && !(typeof c.phone === 'string' && c.phone.includes(q))) return false;
    return true;
  };
  const hits = order.filter(keep);
  const total = hits.length;
  const data = hits.slice((page - 1) * per, page * per).map((i) => all[i]);
  return { data, meta: { current_page: page, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total }, counts: p.counts };
}

/**
 * The customers page for the screens: inside the desktop shell from the
 * remembered local list (read again once it is a minute old or a customer
 * write dropped it), so a keystroke filters in memory; elsewhere the server.
 */
export async function fetchPosCustomersPageFast(o: CustomersPageOptions = {}): Promise<PageOf<Rec>> {
  if (!isDesktopShell()) return fetchPosCustomersPage(o);
  const all = await fetchPosCustomers({ force: o.force });
  const res = customersPageOf(all, o);
  const page = o.page ?? 1;
  const per = o.perPage ?? 15;
  const noMin = !(o.minDue && o.minDue > 0);
  const noSearch = !(typeof o.search === 'string' && o.search.trim());
  if (page === 1 && per === 15 && noSearch && noMin && (!o.dueFilter || o.dueFilter === 'all') && !o.sort) setCache('customers-page-1', res);
  if (page === 1 && per === 15 && noSearch && noMin && o.dueFilter === 'has_due' && o.sort === 'due_desc') setCache('halkhata-page-1', res);
  return res;
}
