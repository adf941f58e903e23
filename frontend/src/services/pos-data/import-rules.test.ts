import { describe, expect, it } from 'vitest';
import { checkImportFile, ImportRuleError, previewRows, readImportDate, recordsOf, type Cell } from './import-rules';
import { parseWholeNumber } from '../../lib/whole-number';

const HEAD: Cell[] = [
  'Product Name',
  'SKU',
  'Barcode',
  'Category',
  'Brand',
  'Unit',
  'Purchase Price',
  'Selling Price',
  'Wholesale Price',
  'Current Stock',
  'Low Stock Alert',
  'Expiry Date',
];

type RowSpec = Partial<
  Record<'name' | 'sku' | 'barcode' | 'category' | 'brand' | 'unit' | 'pp' | 'sp' | 'wp' | 'stock' | 'low' | 'expiry', Cell>
>;
const row = (r: RowSpec): Cell[] => [
  r.name ?? 'চাল',
  r.sku ?? null,
  r.barcode ?? null,
  r.category ?? null,
  r.brand ?? null,
  r.unit ?? null,
  r.pp ?? 80,
  r.sp ?? 100,
  r.wp ?? null,
  r.stock ?? null,
  r.low ?? null,
  r.expiry ?? null,
];

const ctx = {
  products: [
    { id: 11, name: 'পুরনো', barcode: '111', sku: 'OLD-1' },
    { id: 12, name: 'আরেক', barcode: '222', sku: 'OLD-2' },
  ],
  categories: [{ id: 3, name: 'Grocery', name_bn: 'মুদি' }],
  brands: [{ id: 7, name: 'Pran' }],
  settings: { import: { auto_create_category: true, auto_create_brand: true } },
  token: 'tok',
};

function one(spec: RowSpec, c = ctx) {
  const p = previewRows([HEAD, row(spec)], c);
  return { line: p.preview[0], row: p.import_rows[0], p };
}

describe('import row rules', () => {
  const cases: Array<{ what: string; spec: RowSpec; status: string; field?: string; value?: unknown }> = [
    { what: 'taka sign and comma in a price', spec: { sp: '৳১,২৫০' }, status: 'Valid', field: 'selling_price', value: 1250 },
    { what: 'ASCII taka price', spec: { sp: '৳1,250' }, status: 'Valid', field: 'selling_price', value: 1250 },
    { what: 'price rounded', spec: { pp: 79.6 }, status: 'Valid', field: 'purchase_price', value: 80 },
    { what: 'negative price', spec: { sp: -5 }, status: 'Invalid Price' },
    { what: 'word as price', spec: { pp: 'দাম' }, status: 'Invalid Price' },
    { what: 'missing purchase price', spec: { pp: '' }, status: 'Invalid Price' },
    { what: 'stock as text', spec: { stock: '50' }, status: 'Valid', field: 'stock', value: 50 },
    { what: 'stock in Bengali digits', spec: { stock: '৫০' }, status: 'Valid', field: 'stock', value: 50 },
    { what: 'blank stock', spec: { stock: '  ' }, status: 'Valid', field: 'stock', value: 0 },
    { what: 'unreadable stock is an error, never 0', spec: { stock: 'অনেক' }, status: 'Invalid Stock' },
    { what: 'fractional stock refused', spec: { stock: 2.5 }, status: 'Invalid Stock' },
    { what: 'unreadable threshold', spec: { low: 'x' }, status: 'Invalid Low Stock Alert' },
    { what: 'wholesale with comma', spec: { wp: '1,100' }, status: 'Valid', field: 'wholesale_price', value: 1100 },
    { what: 'bad wholesale', spec: { wp: 'abc' }, status: 'Invalid Wholesale Price' },
    { what: 'stock over the cap', spec: { stock: 1_000_000_001 }, status: 'Invalid Stock' },
    { what: 'serial date', spec: { expiry: 46022 }, status: 'Valid', field: 'expiry_date', value: '2025-12-31' },
    { what: 'date cell', spec: { expiry: new Date(Date.UTC(2026, 11, 31)) }, status: 'Valid', field: 'expiry_date', value: '2026-12-31' },
    { what: 'D/M/YYYY text reads day first', spec: { expiry: '01/02/2026' }, status: 'Valid', field: 'expiry_date', value: '2026-02-01' },
    { what: 'impossible date', spec: { expiry: '31/02/2026' }, status: 'Invalid Date' },
    { what: 'loose date text', spec: { expiry: 'next year' }, status: 'Invalid Date' },
    { what: 'known category by Bengali name, any case', spec: { category: 'মুদি' }, status: 'Valid', field: 'pos_category_id', value: 3 },
    { what: 'category by name ignoring case', spec: { category: 'GROCERY' }, status: 'Valid', field: 'pos_category_id', value: 3 },
    { what: 'new category is created', spec: { category: 'নতুন' }, status: 'Valid', field: '_create_category', value: 'নতুন' },
    { what: 'brand by exact name', spec: { brand: 'Pran' }, status: 'Valid', field: 'pos_brand_id', value: 7 },
    { what: 'brand is case sensitive', spec: { brand: 'pran' }, status: 'Valid', field: '_create_brand', value: 'pran' },
    { what: 'blank unit is pcs', spec: {}, status: 'Valid', field: 'unit', value: 'pcs' },
    { what: 'blank name', spec: { name: '  ' }, status: 'Missing Product Name' },
    { what: 'long name', spec: { name: 'ক'.repeat(256) }, status: 'Product Name too long' },
    { what: 'barcode of a local product', spec: { barcode: '111' }, status: 'Duplicate Barcode', field: 'existing_product_id', value: 11 },
    { what: 'sku of a local product', spec: { sku: 'OLD-2' }, status: 'Duplicate SKU', field: 'existing_product_id', value: 12 },
    {
      what: 'barcode wins over sku',
      spec: { barcode: '111', sku: 'OLD-2' },
      status: 'Duplicate Barcode',
      field: 'existing_product_id',
      value: 11,
    },
  ];
  for (const c of cases) {
    it(c.what, () => {
      const { line, row: r } = one(c.spec);
      expect(line.status).toBe(c.status);
      if (c.field) expect(r?.[c.field]).toEqual(c.value);
      if (c.status !== 'Valid' && !c.status.startsWith('Duplicate')) expect(r).toBeUndefined();
    });
  }

  it('unknown category and brand are errors when creation is off', () => {
    const off = { ...ctx, settings: { import: { auto_create_category: false, auto_create_brand: false } } };
    expect(one({ category: 'নতুন' }, off).line.status).toBe('Unknown Category');
    expect(one({ brand: 'Nobody' }, off).line.status).toBe('Unknown Brand');
  });

  it('a barcode or sku repeated in the file is an error on the second row', () => {
    const p = previewRows([HEAD, row({ barcode: '900' }), row({ barcode: '900' }), row({ sku: 'S' }), row({ sku: 'S' })], ctx);
    expect(p.preview.map((l) => l.status)).toEqual(['Valid', 'Duplicate Barcode', 'Valid', 'Duplicate SKU']);
    expect(p.summary).toEqual({ total: 4, valid: 2, errors: 2, duplicates: 0 });
    expect(p.error_report_token).toBe('tok');
    expect(p.import_rows.map((r) => r._row)).toEqual([2, 4]);
    expect(p.import_rows[0]._status).toBe('ok');
  });

  it('counts duplicates among the valid rows', () => {
    const p = previewRows([HEAD, row({ barcode: '111' }), row({})], ctx);
    expect(p.summary).toEqual({ total: 2, valid: 2, errors: 0, duplicates: 1 });
    expect(p.error_report_token).toBeNull();
    expect(p.import_rows[0]._status).toBe('duplicate');
  });
});

describe('sheet shape', () => {
  it('matches headers with extra spaces and any case; other columns are not read', () => {
    const recs = recordsOf([
      ['  Product   Name ', 'SELLING PRICE', 'Secret'],
      ['চা', 10, 'x'],
    ]);
    expect(recs).toEqual([{ _row: 2, name: 'চা', selling_price: 10 }]);
  });

  it('refuses a sheet without name and selling price columns', () => {
    expect(() =>
      recordsOf([
        ['Name', 'Price'],
        ['চা', 5],
      ]),
    ).toThrow('Product Name ও Selling Price কলাম থাকতে হবে। টেমপ্লেট ডাউনলোড করুন।');
  });

  it('refuses an empty sheet', () => {
    expect(() => recordsOf([])).toThrow(ImportRuleError);
    expect(() => recordsOf([])).toThrow('Excel ফাইল খালি।');
  });

  it('allows 10,000 data rows, refuses 10,001, and does not count blank rows', () => {
    const data = (n: number) => Array.from({ length: n }, (_, i) => ['p' + i, 5] as Cell[]);
    const blanks = Array.from({ length: 50 }, () => [null, '  '] as Cell[]);
    expect(recordsOf([['name', 'selling price'], ...data(5000), ...blanks, ...data(5000)])).toHaveLength(10_000);
    expect(() => recordsOf([['name', 'selling price'], ...data(10_001)])).toThrow('সর্বোচ্চ ১০,০০০ সারি ইমপোর্ট করা যাবে।');
  });

  it('keeps workbook row numbers across blank rows', () => {
    const recs = recordsOf([
      ['name', 'selling price'],
      [null, null],
      ['চা', 5],
    ]);
    expect(recs[0]._row).toBe(3);
  });

  it('checks size and extension before reading', () => {
    expect(checkImportFile({ name: 'a.XLSX', size: 10 })).toBeNull();
    expect(checkImportFile({ name: 'a.xls', size: 20_971_520 })).toBeNull();
    expect(checkImportFile({ name: 'a.xlsx', size: 20_971_521 })).toBe('ফাইলের সাইজ ২০MB-এর বেশি হতে পারবে না।');
    expect(checkImportFile({ name: 'a.csv', size: 10 })).toBe('শুধু .xlsx বা .xls ফাইল গ্রহণযোগ্য।');
  });

  it('reads date cells of every kind', () => {
    expect(readImportDate(25569)).toBe('1970-01-01');
    expect(readImportDate(46022.75)).toBe('2025-12-31');
    expect(readImportDate('2026-12-31 00:00:00')).toBe('2026-12-31');
    expect(readImportDate('৩১-১২-২০২৬')).toBe('2026-12-31');
    expect(readImportDate(-3)).toBeUndefined();
    expect(readImportDate(null)).toBeNull();
  });
});

describe('whole-number reader', () => {
  const cases: Array<[unknown, object, { ok: boolean; value?: number; reason?: string }]> = [
    ['১,২৫০', {}, { ok: true, value: 1250 }],
    ['৳ 1,250.00', {}, { ok: true, value: 1250 }],
    ['12.5', {}, { ok: false, reason: 'fraction' }],
    ['12.5', { round: true }, { ok: true, value: 13 }],
    ['-3', {}, { ok: false, reason: 'negative' }],
    ['-3', { allowNegative: true }, { ok: true, value: -3 }],
    ['', {}, { ok: false, reason: 'blank' }],
    ['১২ক', {}, { ok: false, reason: 'invalid' }],
    ['1e5', {}, { ok: false, reason: 'invalid' }],
    ['1000000001', { max: 1_000_000_000 }, { ok: false, reason: 'too_large' }],
    [Number.NaN, {}, { ok: false, reason: 'invalid' }],
    [true, {}, { ok: false, reason: 'invalid' }],
  ];
  for (const [input, opts, want] of cases) {
    it(`${JSON.stringify(input)} ${JSON.stringify(opts)}`, () => expect(parseWholeNumber(input, opts)).toMatchObject(want));
  }
});
