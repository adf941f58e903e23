import { describe, expect, it } from 'vitest';
import { buildProductPayload, emptyForm, formFromProduct } from './form';
import { indexProducts, pageOfIndex } from './list';

const product = {
  id: 9,
  name: 'ডাল',
  barcode: '123',
  sku: 'D1',
  price: 120,
  purchase_price: 90,
  wholesale_price: 110,
  stock: 30,
  low_stock_threshold: 4,
  unit: 'কেজি',
  pos_category_id: 2,
};

describe('product payload', () => {
  it('a new product: whole numbers, threshold 0 becomes 5, wholesale 0 and blank codes are left out', () => {
    const r = buildProductPayload(
      {
        ...emptyForm(),
        name: '  চাল ',
        selling_price: '১,২৫০',
        purchase_price: '',
        wholesale_price: '0',
        stock: '৫০',
        low_stock_threshold: '0',
      },
      null,
    );
    expect(r).toEqual({
      ok: true,
      payload: {
        name: 'চাল',
        selling_price: 1250,
        purchase_price: 0,
        stock: 50,
        low_stock_threshold: 5,
        unit: 'pcs',
        pos_category_id: null,
        pos_brand_id: null,
        is_online_visible: true,
      },
    });
  });

  it('refuses what would be stored wrong', () => {
    const base = { ...emptyForm(), name: 'চাল', selling_price: '100' };
    const cases: Array<[Partial<ReturnType<typeof emptyForm>>, string]> = [
      [{ name: ' ' }, 'পণ্যের নাম লিখুন।'],
      [{ selling_price: '' }, 'বিক্রয় মূল্য লিখুন।'],
      [{ selling_price: '০' }, 'বিক্রয় মূল্য লিখুন।'],
      [{ selling_price: '১২.৫' }, 'বিক্রয়মূল্য: দশমিক নয়, পূর্ণ সংখ্যা লিখুন।'],
      [{ stock: '2.5' }, 'স্টক পরিমাণ: দশমিক নয়, পূর্ণ সংখ্যা লিখুন।'],
      [{ stock: '1000000001' }, 'স্টক পরিমাণ: সর্বোচ্চ ১,০০০,০০০,০০০ পর্যন্ত।'],
      [{ purchase_price: 'abc' }, 'ক্রয়মূল্য: সঠিক সংখ্যা লিখুন।'],
      [{ selling_price: '1000000000001' }, 'বিক্রয়মূল্য: সর্বোচ্চ ১,০০০,০০০,০০০,০০০ পর্যন্ত।'],
    ];
    for (const [patch, error] of cases) expect(buildProductPayload({ ...base, ...patch }, null)).toEqual({ ok: false, error });
  });

  it('an edit keeps stock sold meanwhile unless the stock field was changed', () => {
    const original = formFromProduct(product);
    const untouched = buildProductPayload({ ...original, selling_price: '130' }, original);
    expect(untouched.ok && 'stock' in untouched.payload).toBe(false);
    const typed = buildProductPayload({ ...original, stock: '45' }, original);
    expect(typed.ok && typed.payload.stock).toBe(45);
  });

  it('an edit sends a cleared barcode, sku and wholesale price as null', () => {
    const original = formFromProduct(product);
    const r = buildProductPayload({ ...original, barcode: ' ', sku: '', wholesale_price: '' }, original);
    expect(r.ok && r.payload).toMatchObject({ barcode: null, sku: null, wholesale_price: null });
    const same = buildProductPayload(original, original);
    expect(same.ok && same.payload).toMatchObject({
      barcode: '123',
      sku: 'D1',
      wholesale_price: 110,
      selling_price: 120,
      unit: 'kg',
      pos_category_id: 2,
    });
  });

  it('fills the form from a product', () => {
    expect(formFromProduct({ id: 1, name: 'x', price: 50, purchase_price: 0, is_online_visible: false })).toMatchObject({
      selling_price: '50',
      purchase_price: '',
      wholesale_price: '',
      low_stock_threshold: '5',
      unit: 'pcs',
      is_online_visible: false,
    });
  });
});

describe('local product pages', () => {
  const list = [
    { id: 1, name: 'Miniket Rice', sku: 'R-1', barcode: 'AB12', stock: 2, low_stock_threshold: 5, pos_category_id: 3 },
    { id: 2, name: 'মসুর ডাল', sku: null, barcode: '8901', stock: 50, pos_category_id: 4 },
    { id: 3, name: 'চা', sku: 'tea', barcode: null, stock: 5, low_stock_threshold: 5, pos_category_id: 3 },
  ];
  const ix = indexProducts(list);

  it('filters like the data module and counts over all products', () => {
    const ids = (q: Parameters<typeof pageOfIndex>[1]) => pageOfIndex(ix, q).data.map((p) => p.id);
    expect(ids({ search: 'rice' })).toEqual([1]);
    expect(ids({ search: 'TEA' })).toEqual([3]);
    expect(ids({ search: 'ab12' })).toEqual([]); // barcodes match as stored
    expect(ids({ search: 'AB1' })).toEqual([1]);
    expect(ids({ stockFilter: 'low' })).toEqual([1, 3]); // equal to the threshold counts as low
    expect(ids({ categoryId: 3 })).toEqual([1, 3]);
    expect(pageOfIndex(ix, {}).counts).toEqual({ all: 3, low: 2, inactive: 0 });
  });

  it('pages by 12', () => {
    const many = indexProducts(Array.from({ length: 30 }, (_, i) => ({ id: i + 1, name: `p${i}` })));
    const p3 = pageOfIndex(many, { page: 3 });
    expect(p3.data.map((p) => p.id)).toEqual([25, 26, 27, 28, 29, 30]);
    expect(p3.meta).toEqual({ current_page: 3, last_page: 3, per_page: 12, total: 30 });
  });
});
