// The local customer list filtered, ordered and paged as the server does
// it, fast enough to run on every keystroke over tens of thousands of
// customers: what does not depend on the typed text is prepared once per list.

type Rec = Record<string, unknown>;

export interface CustomerFilter {
  page?: number;
  perPage?: number;
  search?: string | null;
  dueFilter?: 'all' | 'has_due' | 'no_due' | 'over_limit' | 'risk' | null;
  sort?: 'due_desc' | null;
  minDue?: number | null;
}

export interface CustomerPage {
  data: Rec[];
  meta: { current_page: number; last_page: number; per_page: number; total: number };
  counts: Rec;
}

const RISK_MS = 2_592_000_000;
const DEFAULT_LIMIT = 5_000;

const dueOf = (c: Rec) => Number(c.due_balance ?? 0) || 0;
const limitOf = (c: Rec) => (c.credit_limit === undefined || c.credit_limit === null ? DEFAULT_LIMIT : Number(c.credit_limit));
const overLimit = (c: Rec) => dueOf(c) > limitOf(c);
const timeOf = (c: Rec) => {
  const t = typeof c.updated_at === 'string' ? Date.parse(c.updated_at) : NaN;
  return Number.isFinite(t) ? t : 0;
};

interface Prepared {
  /** name and address lower-cased, for the search */
  text: string[];
  phone: string[];
  due: Float64Array;
  over: Uint8Array;
  risky: Uint8Array;
  counts: Rec;
  /** every index in list order */
  ids: number[];
  /** indexes ordered by due, largest first, then id descending */
  byDue: number[] | null;
  at: number;
  last?: { key: string; q: string; hits: number[] };
}

// One preparation per list read: a keystroke only filters.
const prepared = new WeakMap<Rec[], Prepared>();

function prepare(all: Rec[], now: number): Prepared {
  let p = prepared.get(all);
  // The risk flags depend on the time: a copy older than a minute is redone.
  if (p && Math.abs(now - p.at) < 60_000) return p;
  const n = all.length;
  const text = new Array<string>(n);
  const phone = new Array<string>(n);
  const due = new Float64Array(n);
  const over = new Uint8Array(n);
  const risky = new Uint8Array(n);
  const ids = new Array<number>(n);
  let hasDue = 0;
  let totalDue = 0;
  let overCount = 0;
  let riskCount = 0;
  for (let i = 0; i < n; i++) {
    const c = all[i];
    const d = dueOf(c);
    ids[i] = i;
    due[i] = d;
    text[i] =
      `${typeof c.name === 'string' ? c.name.toLowerCase() : ''}\u0000${typeof c.address === 'string' ? c.address.toLowerCase() : ''}`;
    phone[i] = typeof c.phone === 'string' ? c.phone : '';
    if (d > 0) {
      hasDue++;
      totalDue += d;
      if (now - timeOf(c) >= RISK_MS) {
        risky[i] = 1;
        riskCount++;
      }
    }
    if (overLimit(c)) {
      over[i] = 1;
      overCount++;
    }
  }
  const counts = { all: n, has_due: hasDue, no_due: n - hasDue, total_due_amount: totalDue, over_limit: overCount, risk: riskCount };
  p = { text, phone, due, over, risky, counts, ids, byDue: null, at: now };
  prepared.set(all, p);
  return p;
}

/**
 * A page of the local customer list, filtered and ordered as the server
 * would: due filter, minimum due, search on name, address (lower-cased) and
 * phone (as stored), `due_desc` by due then id. Counts are over all customers.
 */
export function customersPageOf(all: Rec[], o: CustomerFilter = {}, now = Date.now()): CustomerPage {
  const page = o.page && o.page > 0 ? o.page : 1;
  const per = o.perPage && o.perPage > 0 ? o.perPage : 15;
  const p = prepare(all, now);
  let order: number[];
  if (o.sort === 'due_desc') {
    if (!p.byDue) {
      const { due } = p;
      const id = all.map((c) => Number(c.id) || 0);
      p.byDue = p.ids.slice().sort((a, b) => due[b] - due[a] || id[b] - id[a]);
    }
    order = p.byDue;
  } else {
    order = p.ids;
  }
  const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
  const min = o.minDue && o.minDue > 0 ? o.minDue : 0;
  const f = o.dueFilter;
  const { due, over, risky, text, phone } = p;
  const keep = (i: number): boolean => {
    const d = due[i];
    if (f === 'has_due' && !(d > 0)) return false;
    if (f === 'no_due' && d > 0) return false;
    if (f === 'over_limit' && !over[i]) return false;
    if (f === 'risk' && !risky[i]) return false;
    if (min && d < min) return false;
    if (q && !text[i].includes(q) && !phone[i].includes(q)) return false;
    return true;
  };
  // Typing narrows: when the text only grew since the last call on this list
  // with the same filter, only the last hits need to be looked at.
  const key = `${o.sort ?? ''}|${f ?? ''}|${min}`;
  const last = p.last;
  const from = last && last.key === key && q.startsWith(last.q) ? last.hits : order;
  const hits = from.filter(keep);
  p.last = { key, q, hits };
  const total = hits.length;
  const data = hits.slice((page - 1) * per, page * per).map((i) => all[i]);
  return { data, meta: { current_page: page, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total }, counts: p.counts };
}
