// The loaded product list prepared for the grid: a lower-cased search text
// per product, kept beside the product object itself so a list changed by a
// few products keeps the texts of all the others, and built in idle slices
// after a load so a 100,000-product list never holds the page; filtering on
// each keystroke is one pass of `includes`. Category tabs and brand options
// come from the same list, and catalogue changes are merged into it by id.

import type { PosProduct } from './types';

export interface CategoryOption {
  id: number;
  label: string;
}
export interface BrandOption {
  id: number;
  name: string;
}

export interface PreparedCatalog {
  products: PosProduct[];
  byId: Map<number, PosProduct>;
}

const SEP = '\u0001';
const texts = new WeakMap<PosProduct, string>();

/** `name`, `barcode` and `sku` lower-cased, joined by a separator no search contains. */
export function searchText(p: PosProduct): string {
  let t = texts.get(p);
  if (t === undefined) {
    t = `${p.name ?? ''}${SEP}${p.barcode ?? ''}${SEP}${p.sku ?? ''}`.toLowerCase();
    texts.set(p, t);
  }
  return t;
}

export function prepareCatalog(products: PosProduct[]): PreparedCatalog {
  const byId = new Map<number, PosProduct>();
  for (let i = 0; i < products.length; i++) byId.set(products[i].id, products[i]);
  return { products, byId };
}

/**
 * Runs `step` (which answers true when all is done) in slices of about
 * `budgetMs` while the page is idle; answers the cancel function.
 */
export function runWhenIdle(step: () => boolean, budgetMs = 8): () => void {
  let stopped = false;
  const w = globalThis as unknown as {
    requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number;
    cancelIdleCallback?: (id: number) => void;
  };
  let handle: unknown;
  const schedule = () => {
    handle = w.requestIdleCallback ? w.requestIdleCallback(slice, { timeout: 200 }) : setTimeout(slice, 0);
  };
  const slice = () => {
    if (stopped) return;
    const end = performance.now() + budgetMs;
    while (performance.now() < end) if (step()) return;
    schedule();
  };
  schedule();
  return () => {
    stopped = true;
    if (w.requestIdleCallback && w.cancelIdleCallback) w.cancelIdleCallback(handle as number);
    else clearTimeout(handle as ReturnType<typeof setTimeout>);
  };
}

/** Builds the search texts of a list in idle slices; answers the cancel function. */
export function warmSearchTexts(products: readonly PosProduct[]): () => void {
  let i = 0;
  return runWhenIdle(() => {
    const end = Math.min(products.length, i + 500);
    for (; i < end; i++) searchText(products[i]);
    return i >= products.length;
  });
}

/** A change to the catalogue as the data services announce it. */
export interface CatalogDelta {
  reason: string;
  products?: { changed: Record<string, unknown>[]; removedIds: number[]; full?: boolean };
  customers?: { changed: Record<string, unknown>[]; removedIds: number[]; full?: boolean };
}

/** The event's detail as a delta; an announcement without one means "reload everything". */
export function readCatalogDelta(detail: unknown): CatalogDelta {
  if (!detail || typeof detail !== 'object') return { reason: 'unknown', products: { changed: [], removedIds: [], full: true } };
  const d = detail as Partial<CatalogDelta>;
  const part = (x: unknown) => {
    if (!x || typeof x !== 'object') return undefined;
    const o = x as { changed?: unknown; removedIds?: unknown; full?: unknown };
    return {
      changed: Array.isArray(o.changed) ? (o.changed.filter((r) => r && typeof r === 'object') as Record<string, unknown>[]) : [],
      removedIds: Array.isArray(o.removedIds) ? o.removedIds.map(Number).filter(Number.isFinite) : [],
      full: o.full === true,
    };
  };
  return { reason: typeof d.reason === 'string' ? d.reason : 'unknown', products: part(d.products), customers: part(d.customers) };
}

const inactive = (r: Record<string, unknown>) => r.is_active === false || r.is_active === 0;

/**
 * The list with a delta merged in by id: changed products replace their old
 * record in place, new ones go in by name, removed and deactivated ones drop
 * out. Answers the same array when nothing in it changed (a delta applied
 * twice is harmless), and 'reload' when the delta asks for the whole list.
 */
export function applyProductDelta(list: PosProduct[], delta: CatalogDelta): PosProduct[] | 'reload' {
  const d = delta.products;
  if (!d) return list;
  if (d.full) return 'reload';
  if (!d.changed.length && !d.removedIds.length) return list;
  const gone = new Set<number>(d.removedIds);
  const incoming = new Map<number, PosProduct>();
  for (const r of d.changed) {
    const id = Number(r.id);
    if (!Number.isFinite(id)) continue;
    if (inactive(r)) {
      gone.add(id);
      incoming.delete(id);
    } else {
      incoming.set(id, r as unknown as PosProduct);
      gone.delete(id);
    }
  }
  let changed = false;
  const out: PosProduct[] = [];
  for (const p of list) {
    if (gone.has(p.id)) {
      changed = true;
      continue;
    }
    const next = incoming.get(p.id);
    if (next) {
      incoming.delete(p.id);
      if (!sameRecord(p, next)) {
        out.push(next);
        changed = true;
        continue;
      }
    }
    out.push(p);
  }
  for (const p of incoming.values()) {
    changed = true;
    out.splice(nameSlot(out, String(p.name ?? '')), 0, p);
  }
  return changed ? out : list;
}

function sameRecord(a: PosProduct, b: PosProduct): boolean {
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  for (const k of ka) {
    const x = (a as unknown as Record<string, unknown>)[k];
    const y = (b as unknown as Record<string, unknown>)[k];
    if (x === y) continue;
    if (x && y && typeof x === 'object' && typeof y === 'object' && JSON.stringify(x) === JSON.stringify(y)) continue;
    return false;
  }
  return true;
}

// The store answers the list ordered by name; a new product goes where it would stand.
function nameSlot(list: PosProduct[], name: string): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (String(list[mid].name ?? '') <= name) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The stock a sale leaves, at once, before the store's own change arrives. */
export function applySoldQuantities(list: PosProduct[], sold: { pos_product_id: number; quantity: number }[]): PosProduct[] {
  if (!sold.length) return list;
  const less = new Map<number, number>();
  for (const s of sold) less.set(s.pos_product_id, (less.get(s.pos_product_id) ?? 0) + Number(s.quantity || 0));
  let changed = false;
  const out = list.map((p) => {
    const q = less.get(p.id);
    if (!q) return p;
    changed = true;
    return { ...p, stock: Math.max(0, Number(p.stock ?? 0) - q) };
  });
  return changed ? out : list;
}

export interface GridFilter {
  search: string;
  /** null: all; 0: without category; else the category id. */
  category: number | null;
  /** null: all; −1: without brand; else the brand id. */
  brand: number | null;
}

const hasId = (v: unknown) => v !== null && v !== undefined && v !== '' && v !== 0;

export function filterCatalog(c: PreparedCatalog, f: GridFilter): PosProduct[] {
  const q = f.search.trim().toLowerCase();
  if (!q && f.category === null && f.brand === null) return c.products;
  const out: PosProduct[] = [];
  for (let i = 0; i < c.products.length; i++) {
    const p = c.products[i];
    if (f.category !== null) {
      if (f.category === 0 ? hasId(p.pos_category_id) : Number(p.pos_category_id) !== f.category) continue;
    }
    if (f.brand !== null) {
      if (f.brand === -1 ? hasId(p.pos_brand_id) : Number(p.pos_brand_id) !== f.brand) continue;
    }
    if (q && !searchText(p).includes(q)) continue;
    out.push(p);
  }
  return out;
}

export function categoryOptions(raw: unknown[]): CategoryOption[] {
  const out: CategoryOption[] = [];
  for (const r of raw) {
    if (!r || typeof r !== 'object') continue;
    const o = r as { id?: unknown; name?: unknown; name_bn?: unknown };
    const id = Number(o.id);
    if (!Number.isFinite(id)) continue;
    const bn = typeof o.name_bn === 'string' ? o.name_bn.trim() : '';
    out.push({ id, label: bn || String(o.name ?? '') });
  }
  return out;
}

export function brandOptions(raw: unknown[]): BrandOption[] {
  const out: BrandOption[] = [];
  for (const r of raw) {
    if (!r || typeof r !== 'object') continue;
    const o = r as { id?: unknown; name?: unknown };
    const id = Number(o.id);
    if (Number.isFinite(id)) out.push({ id, name: String(o.name ?? '') });
  }
  return out;
}

export interface CategoryTab {
  id: number;
  label: string;
  count: number;
  emoji: string;
}

const collator = typeof Intl !== 'undefined' ? new Intl.Collator('bn') : null;

/** Category tabs of the loaded list: only groups with products, sorted by label. */
export function categoryTabs(products: PosProduct[], options: CategoryOption[]): CategoryTab[] {
  const optLabel = new Map(options.map((o) => [o.id, o.label]));
  const groups = new Map<number, { label: string | null; count: number }>();
  for (const p of products) {
    const id = hasId(p.pos_category_id) ? Number(p.pos_category_id) : 0;
    let g = groups.get(id);
    if (!g) {
      g = { label: null, count: 0 };
      groups.set(id, g);
    }
    g.count++;
    if (g.label === null && p.category) {
      const bn = (p.category.name_bn ?? '').trim();
      const own = bn || (p.category.name ?? '').trim();
      if (own) g.label = own;
    }
  }
  return tabsOf(groups, optLabel);
}

/** Category tabs from the store's counts per category (0: without category). */
export function categoryTabsFromCounts(counts: { id: number; count: number }[], options: CategoryOption[]): CategoryTab[] {
  const groups = new Map<number, { label: string | null; count: number }>();
  for (const c of counts) if (c.count > 0) groups.set(Number(c.id) || 0, { label: null, count: c.count });
  return tabsOf(groups, new Map(options.map((o) => [o.id, o.label])));
}

function tabsOf(groups: Map<number, { label: string | null; count: number }>, optLabel: Map<number, string>): CategoryTab[] {
  const tabs: CategoryTab[] = [];
  for (const [id, g] of groups) {
    const label = id === 0 ? 'অন্যান্য' : (g.label ?? optLabel.get(id) ?? `ক্যাটাগরি ${id}`);
    tabs.push({ id, label, count: g.count, emoji: categoryEmoji(label) });
  }
  tabs.sort((a, b) => (collator ? collator.compare(a.label, b.label) : a.label.localeCompare(b.label)));
  return tabs;
}

const EMOJI_WORDS: [RegExp, string][] = [
  [/চাল|ডাল|rice|grocery|মুদি/i, '🌾'],
  [/তেল|oil/i, '🛢️'],
  [/পানীয়|drink|beverage|জুস|juice/i, '🥤'],
  [/বিস্কুট|snack|চিপস|biscuit/i, '🍪'],
  [/সাবান|soap|cosmetic|প্রসাধনী|beauty/i, '🧴'],
  [/দুধ|milk|dairy|ডেইরি/i, '🥛'],
  [/মসলা|spice/i, '🌶️'],
  [/ইলেক|electr|mobile|মোবাইল/i, '🔌'],
  [/ওষুধ|medicine|pharma/i, '💊'],
  [/পোশাক|cloth|fashion|কাপড়/i, '👕'],
  [/খাতা|stationery|কলম|pen/i, '✏️'],
  [/মাছ|মাংস|fish|meat/i, '🐟'],
  [/ফল|সবজি|fruit|vegetable/i, '🥦'],
];

export function categoryEmoji(label: string): string {
  for (const [re, e] of EMOJI_WORDS) if (re.test(label)) return e;
  return '🏷️';
}
