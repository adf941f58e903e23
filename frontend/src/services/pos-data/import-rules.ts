// The local product-import preview: the same rules and answer shape as the
// server's preview, run on the rows of a workbook that was read on this
// machine (offline). Plain TypeScript with no browser or React, so it runs in
// Node tests as it runs in the window.
import { parseDateInput } from '../../lib/format';
import { MAX_MONEY, MAX_QUANTITY, parseWholeNumber } from '../../lib/whole-number';

// Server and store records are read leniently; each member is checked where it is read.
type Rec = Record<string, unknown>;

export const IMPORT_MAX_BYTES = 20_971_520;
export const IMPORT_MAX_ROWS = 10_000;

export const TEXT_FILE_TOO_LARGE = 'ফাইলের সাইজ ২০MB-এর বেশি হতে পারবে না।';
export const TEXT_BAD_EXTENSION = 'শুধু .xlsx বা .xls ফাইল গ্রহণযোগ্য।';
export const TEXT_EMPTY_WORKBOOK = 'Excel ফাইল খালি।';
export const TEXT_MISSING_COLUMNS = 'Product Name ও Selling Price কলাম থাকতে হবে। টেমপ্লেট ডাউনলোড করুন।';
export const TEXT_TOO_MANY_ROWS = 'সর্বোচ্চ ১০,০০০ সারি ইমপোর্ট করা যাবে।';

/** The template's columns, in order: header text, Bengali meaning, required. */
export const IMPORT_COLUMNS: ReadonlyArray<{ header: string; bn: string; required: boolean; example: string | number }> = [
  { header: 'Product Name', bn: 'পণ্যের নাম', required: true, example: 'চাল ১কেজি' },
  { header: 'SKU', bn: 'SKU', required: false, example: 'SKU-001' },
  { header: 'Barcode', bn: 'বারকোড', required: false, example: '89010000001' },
  { header: 'Category', bn: 'ক্যাটাগরি', required: false, example: 'মুদি' },
  { header: 'Brand', bn: 'ব্র্যান্ড', required: false, example: 'লোকাল' },
  { header: 'Unit', bn: 'ইউনিট', required: false, example: 'pcs' },
  { header: 'Purchase Price', bn: 'ক্রয় মূল্য', required: true, example: 80 },
  { header: 'Selling Price', bn: 'বিক্রয় মূল্য', required: true, example: 100 },
  { header: 'Wholesale Price', bn: 'পাইকারি', required: false, example: 95 },
  { header: 'Current Stock', bn: 'স্টক', required: false, example: 50 },
  { header: 'Low Stock Alert', bn: 'কম স্টক সতর্ক', required: false, example: 5 },
  { header: 'Expiry Date', bn: 'মেয়াদ', required: false, example: '2026-12-31' },
  { header: 'Batch Number', bn: 'ব্যাচ', required: false, example: 'B-01' },
  { header: 'Tax (%)', bn: 'ভ্যাট %', required: false, example: 0 },
  { header: 'Description', bn: 'নোট', required: false, example: 'ঐচ্ছিক' },
  { header: 'Image URL', bn: 'ছবির লিংক', required: false, example: '' },
];

const HEADER_FIELDS: Record<string, string> = {
  'product name': 'name',
  name: 'name',
  sku: 'sku',
  barcode: 'barcode',
  category: 'category',
  brand: 'brand',
  unit: 'unit',
  'purchase price': 'purchase_price',
  'selling price': 'selling_price',
  'wholesale price': 'wholesale_price',
  'current stock': 'stock',
  stock: 'stock',
  'low stock alert': 'low_stock_threshold',
  'expiry date': 'expiry_date',
  'batch number': 'batch_number',
  'tax (%)': 'tax_percent',
  tax: 'tax_percent',
  description: 'description',
};

/** A cell after reading: text, a number, a truth value, a date, or blank. */
export type Cell = string | number | boolean | Date | null;

/**
 * Any spreadsheet cell value as a plain cell: rich text as its joined text,
 * a formula as its result, a hyperlink as its text, an error as blank. Never
 * "[object Object]".
 */
export function plainCell(v: unknown): Cell {
  if (v === null || v === undefined) return null;
  if (typeof v === 'string' || typeof v === 'boolean') return v;
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? null : v;
  if (typeof v === 'object') {
    const o = v as Rec;
    if (Array.isArray(o.richText)) return o.richText.map((r: Rec) => (typeof r?.text === 'string' ? r.text : '')).join('');
    if ('formula' in o || 'sharedFormula' in o) return plainCell(o.result);
    if ('result' in o) return plainCell(o.result);
    if ('text' in o) return plainCell(o.text);
    if ('error' in o) return null;
  }
  return null;
}

const isBlankCell = (c: Cell) => c === null || (typeof c === 'string' && c.trim() === '');

function cellText(c: Cell): string {
  if (c === null) return '';
  if (c instanceof Date) return c.toISOString().slice(0, 10);
  return String(c).trim();
}

export function normalizeHeader(c: Cell): string {
  return cellText(c).replace(/\s+/g, ' ').toLowerCase();
}

export interface FileCheck {
  name: string;
  size: number;
}

/** The file checks made before anything is read. Null when the file may be read. */
export function checkImportFile(f: FileCheck): string | null {
  if (f.size > IMPORT_MAX_BYTES) return TEXT_FILE_TOO_LARGE;
  const ext = /\.([^.]+)$/.exec(f.name.trim())?.[1]?.toLowerCase() ?? '';
  if (ext !== 'xlsx' && ext !== 'xls') return TEXT_BAD_EXTENSION;
  return null;
}

export class ImportRuleError extends Error {}

export interface ImportRecord {
  _row: number;
  [field: string]: Cell | number;
}

/**
 * The data rows of a sheet as records of their mapped cells. Throws
 * ImportRuleError with the Part's texts. Blank rows are skipped and not
 * counted; reading stops at the first record past the limit.
 */
export function recordsOf(rows: Iterable<Cell[]>): ImportRecord[] {
  let header: (string | null)[] | null = null;
  const out: ImportRecord[] = [];
  let rowNo = 0;
  for (const cells of rows) {
    rowNo++;
    if (!header) {
      header = cells.map((c) => HEADER_FIELDS[normalizeHeader(c)] ?? null);
      if (!header.includes('name') || !header.includes('selling_price')) throw new ImportRuleError(TEXT_MISSING_COLUMNS);
      continue;
    }
    if (cells.every(isBlankCell)) continue;
    const rec: ImportRecord = { _row: rowNo };
    header.forEach((field, i) => {
      if (field && !(field in rec && !isBlankCell(rec[field] as Cell))) rec[field] = cells[i] ?? null;
    });
    out.push(rec);
    if (out.length > IMPORT_MAX_ROWS) throw new ImportRuleError(TEXT_TOO_MANY_ROWS);
  }
  if (!header) throw new ImportRuleError(TEXT_EMPTY_WORKBOOK);
  return out;
}

const EPOCH_SERIAL = 25_569;
const DAY_MS = 86_400_000;

/** A spreadsheet date cell as YYYY-MM-DD; null for blank; undefined when unreadable. */
export function readImportDate(c: Cell): string | null | undefined {
  if (isBlankCell(c)) return null;
  if (c instanceof Date) return c.toISOString().slice(0, 10);
  if (typeof c === 'number') {
    // Day serials from 1900-03-01 to 9999-12-31; the time of day is dropped.
    if (c < 61 || c > 2_958_465) return undefined;
    return new Date((Math.floor(c) - EPOCH_SERIAL) * DAY_MS).toISOString().slice(0, 10);
  }
  if (typeof c === 'boolean') return undefined;
  // A date with a time of day (how the native .xls reader writes date-time cells) reads as its date.
  const t = String(c)
    .trim()
    .replace(/^(\d{4}-\d{1,2}-\d{1,2})[ T]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?$/, '$1');
  return parseDateInput(t) ?? undefined;
}

export interface ImportContext {
  products: Rec[];
  categories: Rec[];
  brands: Rec[];
  settings?: Rec | null;
  /** A new token (tests pass a fixed one). */
  token?: string;
}

export interface PreviewLine {
  row: number;
  name: string;
  barcode: string | null;
  selling_price: number | null;
  status: string;
  reason: string;
}

export interface ImportPreview {
  token: string;
  summary: { total: number; valid: number; errors: number; duplicates: number };
  preview: PreviewLine[];
  error_report_token: string | null;
  import_rows: Rec[];
  /** Every row that has an error, for the local error report. */
  error_rows: PreviewLine[];
}

function newToken(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const b = new Uint8Array(16);
  if (c) c.getRandomValues(b);
  else for (let i = 0; i < 16; i++) b[i] = Math.floor(Math.random() * 256);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

const optText = (c: Cell | number | undefined): string | null => {
  const t = cellText((c ?? null) as Cell);
  return t === '' ? null : t;
};

// Whole-number fields beside the prices: field, reason, bound, and whether
// a fraction is rounded (money) or refused (counts).
const NUMBER_FIELDS: ReadonlyArray<{ field: string; reason: string; max: number; round: boolean }> = [
  { field: 'wholesale_price', reason: 'Invalid Wholesale Price', max: MAX_MONEY, round: true },
  { field: 'stock', reason: 'Invalid Stock', max: MAX_QUANTITY, round: false },
  { field: 'low_stock_threshold', reason: 'Invalid Low Stock Alert', max: MAX_QUANTITY, round: false },
  { field: 'tax_percent', reason: 'Invalid Tax', max: 100, round: true },
];

/** Checks the records against the local catalogue; the preview answer. */
export function previewRecords(records: ImportRecord[], ctx: ImportContext): ImportPreview {
  const byBarcode = new Map<string, Rec>();
  const bySku = new Map<string, Rec>();
  for (const p of ctx.products) {
    if (typeof p.barcode === 'string' && p.barcode.trim()) byBarcode.set(p.barcode.trim(), p);
    if (typeof p.sku === 'string' && p.sku.trim()) bySku.set(p.sku.trim(), p);
  }
  const brandsByName = new Map<string, Rec>();
  for (const b of ctx.brands) if (typeof b.name === 'string') brandsByName.set(b.name, b);
  const imp = ctx.settings && typeof ctx.settings.import === 'object' && ctx.settings.import ? (ctx.settings.import as Rec) : {};
  const mayCreateCategory = imp.auto_create_category !== false;
  const mayCreateBrand = imp.auto_create_brand !== false;

  const seenBarcodes = new Set<string>();
  const seenSkus = new Set<string>();
  const importRows: Rec[] = [];
  const preview: PreviewLine[] = [];
  const errorRows: PreviewLine[] = [];
  let valid = 0;
  let duplicates = 0;
  let errors = 0;

  for (const rec of records) {
    let status = 'valid' as 'valid' | 'duplicate' | 'error';
    let reason = '';
    const fail = (why: string) => {
      status = 'error';
      reason = why;
    };
    const row: Rec = { _row: rec._row };

    const name = cellText((rec.name ?? null) as Cell);
    row.name = name;
    if (!name) fail('Missing Product Name');
    else if ([...name].length > 255) fail('Product Name too long');

    if (status === 'valid') {
      for (const f of ['purchase_price', 'selling_price']) {
        const r = parseWholeNumber(rec[f] ?? null, { round: true, max: MAX_MONEY });
        if (!r.ok) {
          fail('Invalid Price');
          break;
        }
        row[f] = r.value;
      }
    }
    if (status === 'valid') {
      for (const nf of NUMBER_FIELDS) {
        const cell = (rec[nf.field] ?? null) as Cell;
        if (isBlankCell(cell)) continue;
        const r = parseWholeNumber(cell, { round: nf.round, max: nf.max });
        if (!r.ok) {
          fail(nf.reason);
          break;
        }
        row[nf.field] = r.value;
      }
    }
    row.stock = typeof row.stock === 'number' ? row.stock : 0;
    if (row.wholesale_price === 0) delete row.wholesale_price;

    const barcode = optText(rec.barcode);
    row.barcode = barcode;
    if (barcode && status === 'valid') {
      if (seenBarcodes.has(barcode)) fail('Duplicate Barcode');
      else if (byBarcode.has(barcode)) {
        status = 'duplicate';
        reason = 'Duplicate Barcode';
        row.existing_product_id = byBarcode.get(barcode)!.id;
      }
    }
    if (barcode) seenBarcodes.add(barcode);

    const sku = optText(rec.sku);
    row.sku = sku;
    if (sku && status === 'valid') {
      if (seenSkus.has(sku)) fail('Duplicate SKU');
      else if (bySku.has(sku)) {
        status = 'duplicate';
        reason = 'Duplicate SKU';
        row.existing_product_id = bySku.get(sku)!.id;
      }
      seenSkus.add(sku);
    }

    const date = readImportDate((rec.expiry_date ?? null) as Cell);
    if (date === undefined) {
      if (status !== 'error') fail('Invalid Date');
      row.expiry_date = null;
    } else row.expiry_date = date;

    const category = optText(rec.category);
    if (category) row.category = category;
    // A duplicate row still carries its category and brand: an update sets them.
    if (category && status !== 'error') {
      const lc = category.toLowerCase();
      const hit = ctx.categories.find(
        (c) =>
          (typeof c.name === 'string' && c.name.toLowerCase() === lc) || (typeof c.name_bn === 'string' && c.name_bn.toLowerCase() === lc),
      );
      if (hit) row.pos_category_id = hit.id;
      else if (mayCreateCategory) row._create_category = category;
      else fail('Unknown Category');
    }
    const brand = optText(rec.brand);
    if (brand) row.brand = brand;
    if (brand && status !== 'error') {
      const hit = brandsByName.get(brand);
      if (hit) row.pos_brand_id = hit.id;
      else if (mayCreateBrand) row._create_brand = brand;
      else fail('Unknown Brand');
    }

    row.unit = optText(rec.unit) ?? 'pcs';
    for (const f of ['batch_number', 'description']) {
      const t = optText(rec[f]);
      if (t) row[f] = t;
    }

    const sp = typeof row.selling_price === 'number' ? row.selling_price : null;
    const line: PreviewLine = {
      row: rec._row,
      name,
      barcode,
      selling_price: sp,
      status: status === 'valid' ? 'Valid' : status === 'duplicate' ? reason || 'Duplicate' : reason || 'Error',
      reason,
    };
    if (preview.length < 100) preview.push(line);
    if (status === 'error') {
      errors++;
      errorRows.push(line);
      continue;
    }
    if (status === 'duplicate') duplicates++;
    valid++;
    row._status = status === 'valid' ? 'ok' : 'duplicate';
    row._reason = reason;
    importRows.push(row);
  }

  const token = ctx.token ?? newToken();
  return {
    token,
    summary: { total: records.length, valid, errors, duplicates },
    preview,
    error_report_token: errors ? token : null,
    import_rows: importRows,
    error_rows: errorRows,
  };
}

/** Rows of cells in, preview out: header matching, limits and the row checks. */
export function previewRows(rows: Iterable<Cell[]>, ctx: ImportContext): ImportPreview {
  return previewRecords(recordsOf(rows), ctx);
}
