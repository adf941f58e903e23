// Turning a scanned or typed code into a product of the loaded list.
//
// Matching goes from strict to loose: an exact barcode or SKU anywhere in the
// list wins; each looser rule takes a product only when it is the single one
// that rule finds. So a scan never adds the wrong product because of where
// it stands in the list; an ambiguous code is left to the local store's
// exact look-up.

import type { PosProduct } from './types';

/** Cleans a scanned text; the empty text means "ignore". */
export function normaliseBarcode(raw: string, origin = 'http://localhost'): string {
  let text = String(raw ?? '').trim();
  if (text.includes('barcode=')) {
    try {
      const param = new URL(text, origin).searchParams.get('barcode');
      if (param && param.trim()) text = param.trim();
    } catch {
      // not a URL after all: keep the text
    }
  }
  return text.replace(/[\u0000-\u001f\u007f]/g, '').replace(/\s+/g, '');
}

const stripZeros = (s: string) => s.replace(/^0+/, '');

/** The trailing group of 2–6 digits that stands alone or after "-" or "_". */
export function trailingDigitGroup(code: string): string | null {
  const m = /(?:^|[-_])(\d{2,6})$/.exec(code);
  return m ? m[1] : null;
}

export type MatchLevel = 'exact' | 'caseless' | 'zeros' | 'group' | 'dash-suffix' | 'suffix';

export type MatchOutcome =
  { kind: 'found'; product: PosProduct; level: MatchLevel } | { kind: 'ambiguous'; level: MatchLevel; count: number } | { kind: 'none' };

interface Keys {
  upper: string[]; // trimmed barcode and SKU, upper-cased
  product: PosProduct;
}

/**
 * A prepared look-up over one loaded list: exact and upper-cased maps for
 * the common case, and the keys once for the rare loose scan. A deferred
 * index is filled by `step` in idle time; a scan before it is complete still
 * finds the first exact match of the whole list, and completes it only when
 * a looser rule is needed.
 */
export class BarcodeIndex {
  private exact = new Map<string, PosProduct>();
  private caseless = new Map<string, PosProduct[]>();
  private zeros = new Map<string, PosProduct[]>();
  private keys: Keys[] = [];
  private next = 0;

  constructor(
    private readonly products: readonly PosProduct[],
    opts: { deferred?: boolean } = {},
  ) {
    if (!opts.deferred) this.step(products.length);
  }

  get complete(): boolean {
    return this.next >= this.products.length;
  }

  /** Indexes up to `count` more products; answers whether the index is complete. */
  step(count: number): boolean {
    const end = Math.min(this.products.length, this.next + count);
    for (; this.next < end; this.next++) this.add(this.products[this.next]);
    return this.complete;
  }

  private add(p: PosProduct) {
    const vals: string[] = [];
    for (const v of [p.barcode, p.sku]) {
      if (typeof v !== 'string') continue;
      const t = v.trim();
      if (t) vals.push(t);
    }
    if (!vals.length) return;
    const upper = Array.from(new Set(vals.map((v) => v.toUpperCase())));
    for (const v of vals) if (!this.exact.has(v)) this.exact.set(v, p);
    for (const u of upper) {
      push(this.caseless, u, p);
      const z = stripZeros(u);
      if (z) push(this.zeros, z, p);
    }
    this.keys.push({ upper, product: p });
  }

  /** The first product of the not yet indexed part whose barcode or SKU is exactly `code`. */
  private exactInRest(code: string): PosProduct | undefined {
    for (let i = this.next; i < this.products.length; i++) {
      const p = this.products[i];
      if ((typeof p.barcode === 'string' && p.barcode.trim() === code) || (typeof p.sku === 'string' && p.sku.trim() === code)) return p;
    }
    return undefined;
  }

  match(code: string): MatchOutcome {
    if (!code) return { kind: 'none' };
    const hit = this.exact.get(code) ?? (this.complete ? undefined : this.exactInRest(code));
    if (hit) return { kind: 'found', product: hit, level: 'exact' };
    this.step(this.products.length);

    const upper = code.toUpperCase();
    const z = stripZeros(upper);
    const group = trailingDigitGroup(code);

    const tryLevel = (level: MatchLevel, found: PosProduct[] | undefined): MatchOutcome | null => {
      const distinct = found ? Array.from(new Set(found)) : [];
      if (distinct.length === 1) return { kind: 'found', product: distinct[0], level };
      if (distinct.length > 1) return { kind: 'ambiguous', level, count: distinct.length };
      return null;
    };

    let r = tryLevel('caseless', this.caseless.get(upper));
    if (r) return r;
    if (z) {
      r = tryLevel('zeros', this.zeros.get(z));
      if (r) return r;
    }
    if (group && group !== upper) {
      const g = stripZeros(group);
      r = tryLevel('group', [...(this.caseless.get(group) ?? []), ...(g ? (this.zeros.get(g) ?? []) : [])]);
      if (r) return r;
    }

    const cands = Array.from(new Set([upper, z, group ?? ''].filter((c) => c.length >= 2)));
    if (!cands.length) return { kind: 'none' };
    r = tryLevel(
      'dash-suffix',
      this.scan((u) => cands.some((c) => u.endsWith('-' + c))),
    );
    if (r) return r;
    r = tryLevel(
      'suffix',
      this.scan((u) => cands.some((c) => u.endsWith(c))),
    );
    return r ?? { kind: 'none' };
  }

  private scan(test: (upperValue: string) => boolean): PosProduct[] {
    const out: PosProduct[] = [];
    for (const k of this.keys) if (k.upper.some(test)) out.push(k.product);
    return out;
  }
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V) {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}
