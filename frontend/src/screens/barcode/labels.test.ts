import { describe, expect, it } from 'vitest';
import {
  buildLabelDocument,
  DEFAULT_OPTIONS,
  distinctCodes,
  expandQueue,
  LAYOUTS,
  queueAdd,
  queueRemove,
  queueSet,
  queueStep,
  queueTotal,
  stickerCode,
  type QueueEntry,
} from './labels';

const p = (id: number, extra: Record<string, unknown> = {}) => ({
  id,
  name: `পণ্য ${id}`,
  price: 100 + id,
  barcode: `89000${id}`,
  ...extra,
});

describe('sticker codes', () => {
  it('uses the barcode, else the sku, and gives no code otherwise', () => {
    expect(stickerCode({ id: 7, barcode: ' 123 ', sku: 'S' })).toBe('123');
    expect(stickerCode({ id: 7, barcode: '', sku: 'SKU-7' })).toBe('SKU-7');
    // An id padded to eight digits could be another product's barcode: no sticker.
    expect(stickerCode({ id: 7, barcode: null, sku: '  ' })).toBeNull();
  });

  it('does not queue a product without a code', () => {
    expect(queueAdd([], { id: 7, name: 'x' })).toEqual([]);
  });
});

describe('print queue', () => {
  it('adds, steps, sets, removes and caps counts', () => {
    let q: QueueEntry[] = [];
    q = queueAdd(q, p(1));
    q = queueAdd(q, p(2));
    q = queueAdd(q, p(1), 4);
    expect(q.map((e) => [e.product.id, e.qty])).toEqual([
      [1, 5],
      [2, 1],
    ]);
    q = queueStep(q, 2, -1);
    expect(q[1].qty).toBe(1); // "−" never removes
    q = queueStep(q, 2, 20);
    expect(q[1].qty).toBe(21);
    expect(queueSet(q, 1, '').find((e) => e.product.id === 1)!.qty).toBe(1);
    expect(queueSet(q, 1, '৭.৯')[0].qty).toBe(7);
    expect(queueSet(q, 1, '5000')[0].qty).toBe(999);
    expect(queueStep(q, 1, 2000)[0].qty).toBe(999);
    expect(queueTotal(q)).toBe(26);
    expect(queueRemove(q, 1).map((e) => e.product.id)).toEqual([2]);
  });

  it('expands entries into stickers in queue order', () => {
    const q: QueueEntry[] = [
      { product: p(1), qty: 2 },
      { product: p(2), qty: 1 },
      { product: p(3), qty: 5 },
    ];
    const s = expandQueue(q);
    expect(s.map((x) => x.code)).toEqual(['890001', '890001', '890002', '890003', '890003', '890003', '890003', '890003']);
    const html = buildLabelDocument(s, DEFAULT_OPTIONS);
    expect(html).toContain('<title>বারকোড লেবেল স্টিকার (৮টি)</title>');
    expect(html.match(/class="sticker"/g)).toHaveLength(8);
  });
});

describe('label document', () => {
  it('draws each distinct code once even when two products share it', () => {
    const s = expandQueue([
      { product: p(1, { barcode: 'SAME' }), qty: 2 },
      { product: p(2, { barcode: 'SAME' }), qty: 1 },
    ]);
    expect(distinctCodes(s)).toBe(1);
    const html = buildLabelDocument(s, DEFAULT_OPTIONS);
    const imgs = [...html.matchAll(/<img src="([^"]+)"/g)].map((m) => m[1]);
    expect(imgs).toHaveLength(3);
    expect(new Set(imgs).size).toBe(1);
  });

  it('escapes names, shop name, tag and codes, and forbids script', () => {
    const evil = '<img src=x onerror=alert(1)>';
    const s = expandQueue([{ product: { id: 1, name: evil, price: 5, barcode: '"><script>x</script>' }, qty: 1 }]);
    const html = buildLabelDocument(s, { ...DEFAULT_OPTIONS, shopName: evil, customTag: evil });
    expect(html).not.toContain('<img src=x');
    expect(html).not.toContain('<script>');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain("script-src 'none'");
  });

  it('prints the price as written in Bengali digits, and leaves out what is switched off', () => {
    const s = expandQueue([{ product: { id: 1, name: 'চা', price: 1250.5, barcode: '1' }, qty: 1 }]);
    const on = buildLabelDocument(s, { ...DEFAULT_OPTIONS, shopName: 'দোকান' });
    expect(on).toContain('৳ ১২৫০.৫');
    expect(on).toContain('<div class="shop">দোকান</div>');
    const off = buildLabelDocument(s, { ...DEFAULT_OPTIONS, shopName: 'দোকান', showShop: false, showPrice: false, showName: false });
    expect(off).not.toContain('class="shop"');
    expect(off).not.toContain('class="price"');
    expect(off).not.toContain('class="name"');
  });

  it('writes the page rule and box of every layout; a code that cannot be encoded prints as text', () => {
    for (const l of LAYOUTS) {
      const html = buildLabelDocument(expandQueue([{ product: p(1), qty: 3 }]), { ...DEFAULT_OPTIONS, layout: l.id });
      expect(html).toContain(`@page{size:${l.page};margin:${l.margin};}`);
      expect(html).toContain(`width:${l.box.w}mm;height:${l.box.h}mm;`);
      if (l.id === 'thermal_2up') expect(html.match(/class="row"/g)).toHaveLength(2);
    }
    const html = buildLabelDocument(expandQueue([{ product: { id: 1, name: 'x', price: 1, barcode: 'বাংলা' }, qty: 1 }]), DEFAULT_OPTIONS);
    expect(html).toContain('<div class="bc bc-text">বাংলা</div>');
  });
});
