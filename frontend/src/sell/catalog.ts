// The loaded product list prepared for the grid: a lower-cased search text
// per product built once per load, so filtering 100,000 products on each
// keystroke is one pass of `includes` with no allocation; category tabs and
// brand options from the same list.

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
  /** `name`, `barcode` and `sku` lower-cased, joined by a separator no search contains. */
  haystack: string[];
  byId: Map<number, PosProduct>;
}

const SEP = '\u0001';

export function prepareCatalog(products: PosProduct[]): PreparedCatalog {
  const haystack = new Array<string>(products.length);
  const byId = new Map<number, PosProduct>();
  for (let i = 0; i < products.length; i++) {
    const p = products[i];
    haystack[i] = `${p.name ?? ''}${SEP}${p.barcode ?? ''}${SEP}${p.sku ?? ''}`.toLowerCase();
    byId.set(p.id, p);
  }
  return { products, haystack, byId };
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
    if (q && !c.haystack[i].includes(q)) continue;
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
  const tabs: CategoryTab[] = [];
  for (const [id, g] of groups) {
    const label = id === 0 ? 'অন্যান্য' : g.label ?? optLabel.get(id) ?? `ক্যাটাগরি ${id}`;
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
