// The back-office paths the screens call, under /api/v1/softwares/pos and /api/v1.
import crypto from 'node:crypto';
import type { DB } from './db.js';
import { FileReply, HttpError, invalid, notFound, type Body, type Ctx, type Router } from './http.js';
import type { Actor } from './actor.js';
import { requirePermission } from './auth.js';
import * as cat from './catalog.js';
import * as sales from './sales.js';
import * as books from './books.js';
import * as quotes from './quotes.js';
import { readSettings, setLogo, writeSettings } from './settings.js';
import { importRows } from './sync.js';
import { XLSX_TYPE, pdf, readCsv, readXlsx, xlsx } from './files.js';
import { dateRange, dayBounds, intLoose, likeAny, meta, pageArgs, stamp, text, todayDhaka, trimmed } from './util.js';

const P = '/api/v1/softwares/pos';

const idParam = (ctx: Ctx, name = 'id'): number => {
  const n = intLoose(ctx.params[name]);
  if (n === null || n < 1) throw notFound();
  return n;
};

const web = (ctx: Ctx): Actor => ({ userId: ctx.userId, source: 'web' });

/** A write and its answer in one transaction. */
function tx<T>(db: DB, fn: () => T): T {
  return db.transaction(fn)();
}

export function registerRoutes(r: Router, db: DB): void {
  registerProducts(r, db);
  registerCustomers(r, db);
  registerInvoices(r, db);
  registerInventory(r, db);
  registerBooks(r, db);
  registerQuotations(r, db);
  registerSettingsAndReports(r, db);
  registerMisc(r, db);
}

// ---- products, categories, brands, import --------------------------------

function registerProducts(r: Router, db: DB): void {
  r.get(`${P}/products`, (ctx) => {
    const q = ctx.query;
    const where: string[] = ['p.deleted_at IS NULL'];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(p.name LIKE ? ESCAPE '\\' OR p.sku LIKE ? ESCAPE '\\' OR p.barcode LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search), likeAny(search));
    }
    const catId = intLoose(q.get('category_id'));
    if (catId !== null) { where.push('p.pos_category_id = ?'); args.push(catId); }
    const filter = q.get('stock_filter') ?? 'all';
    if (filter === 'low') where.push('p.is_active = 1 AND p.stock <= p.low_stock_threshold');
    else if (filter === 'inactive') where.push('p.is_active = 0');
    else if (filter !== 'all') throw invalid('stock_filter', 'The selected stock filter is invalid.');
    const paged = q.has('page') || q.has('per_page');
    const sql = `${cat.PRODUCT_SELECT} WHERE ${where.join(' AND ')} ORDER BY p.id`;
    if (!paged) return { data: (db.prepare(sql).all(...args) as cat.ProductRow[]).map(cat.productRecord) };
    const pa = pageArgs(q, 12, 50);
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as cat.ProductRow[];
    const counts = db
      .prepare(`SELECT COUNT(*) AS "all", SUM(is_active = 1 AND stock <= low_stock_threshold) AS low, SUM(is_active = 0) AS inactive FROM products WHERE deleted_at IS NULL`)
      .get() as { all: number; low: number | null; inactive: number | null };
    return { data: rows.map(cat.productRecord), meta: meta(pa, total), counts: { all: counts.all, low: counts.low ?? 0, inactive: counts.inactive ?? 0 } };
  });

  r.get(`${P}/products/quick`, (ctx) => {
    const q = ctx.query;
    const limitRaw = q.get('limit');
    let limit = 100;
    if (limitRaw) {
      const l = intLoose(limitRaw);
      if (l === null || l < 1) throw invalid('limit', 'The limit field must be at least 1.');
      if (l > 100) throw invalid('limit', 'The limit field must not be greater than 100.');
      limit = l;
    }
    const where: string[] = ['p.deleted_at IS NULL', 'p.is_active = 1'];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(p.name LIKE ? ESCAPE '\\' OR p.sku LIKE ? ESCAPE '\\' OR p.barcode LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search), likeAny(search));
    }
    const catId = intLoose(q.get('category_id'));
    if (catId !== null) { where.push('p.pos_category_id = ?'); args.push(catId); }
    if (q.get('uncategorized') === '1') where.push('p.pos_category_id IS NULL');
    const brandId = intLoose(q.get('brand_id'));
    if (brandId !== null) { where.push('p.pos_brand_id = ?'); args.push(brandId); }
    if (q.get('unbranded') === '1') where.push('p.pos_brand_id IS NULL');
    const sql = `${cat.PRODUCT_SELECT} WHERE ${where.join(' AND ')}`;
    const rows = db.prepare(`${sql} ORDER BY p.name LIMIT ?`).all(...args, limit) as cat.ProductRow[];
    const narrowed = search || catId !== null || brandId !== null || q.has('uncategorized') || q.has('unbranded') || limitRaw;
    if (!narrowed) return { data: rows.map(cat.productRecord) };
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    return { data: rows.map(cat.productRecord), meta: { total, limit } };
  });

  r.get(`${P}/products/barcode/:code`, (ctx) => {
    const p = db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL AND (p.barcode = @v OR p.sku = @v) ORDER BY p.barcode = @v DESC LIMIT 1`).get({ v: ctx.params.code }) as cat.ProductRow | undefined;
    if (!p) throw notFound('এই বারকোডে কোনো পণ্য পাওয়া যায়নি।');
    return { data: cat.productRecord(p) };
  });

  r.post(`${P}/products`, (ctx) => ({ message: 'পণ্য যোগ হয়েছে।', data: tx(db, () => cat.saveProduct(db, ctx.body, null)) }));
  r.get(`${P}/products/:id`, (ctx) => ({ data: cat.getProduct(db, idParam(ctx)) }));
  r.put(`${P}/products/:id`, (ctx) => ({ message: 'পণ্য হালনাগাদ হয়েছে।', data: tx(db, () => cat.saveProduct(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/products/:id`, (ctx) => {
    tx(db, () => cat.deleteProduct(db, idParam(ctx)));
    return { message: 'পণ্য মুছে ফেলা হয়েছে।' };
  });

  r.post(`${P}/products/:id/image`, (ctx) => {
    const id = idParam(ctx);
    cat.getProduct(db, id);
    const file = ctx.files.find((f) => f.field === 'file');
    if (!file) throw invalid('file', 'ছবি নির্বাচন করুন।');
    if (!/^image\/(png|jpe?g|webp|gif)$/.test(file.contentType)) throw invalid('file', 'শুধু PNG, JPG, WEBP বা GIF ছবি চলবে।');
    if (file.data.length > 2 * 1024 * 1024) throw invalid('file', 'ছবি ২ MB এর বেশি হতে পারবে না।');
    const url = `data:${file.contentType};base64,${file.data.toString('base64')}`;
    db.prepare('UPDATE products SET image_url = ?, updated_at = ? WHERE id = ?').run(url, stamp(), id);
    return { message: 'ছবি আপলোড হয়েছে।', data: cat.getProduct(db, id) };
  });
  r.del(`${P}/products/:id/image`, (ctx) => {
    const id = idParam(ctx);
    cat.getProduct(db, id);
    db.prepare('UPDATE products SET image_url = NULL, updated_at = ? WHERE id = ?').run(stamp(), id);
    return { message: 'ছবি মুছে ফেলা হয়েছে।', data: cat.getProduct(db, id) };
  });

  r.get(`${P}/categories`, () => ({ data: cat.listCategories(db) }));
  r.post(`${P}/categories`, (ctx) => ({ message: 'ক্যাটাগরি যোগ হয়েছে।', data: tx(db, () => cat.saveCategory(db, ctx.body, null)) }));
  r.put(`${P}/categories/:id`, (ctx) => ({ message: 'ক্যাটাগরি হালনাগাদ হয়েছে।', data: tx(db, () => cat.saveCategory(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/categories/:id`, (ctx) => {
    tx(db, () => cat.deleteCategory(db, idParam(ctx)));
    return { message: 'ক্যাটাগরি মুছে ফেলা হয়েছে।' };
  });
  r.get(`${P}/brands`, () => ({ data: cat.listBrands(db) }));
  r.post(`${P}/brands`, (ctx) => ({ message: 'ব্র্যান্ড যোগ হয়েছে।', data: tx(db, () => cat.createBrand(db, ctx.body)) }));

  // The workbook's header texts, in the template's order; the export writes
  // the same headers so an exported file imports again as it is.
  const IMPORT_HEADERS = ['Product Name', 'SKU', 'Barcode', 'Category', 'Brand', 'Unit', 'Purchase Price', 'Selling Price', 'Wholesale Price', 'Current Stock', 'Low Stock Alert', 'Expiry Date', 'Batch Number', 'Tax (%)', 'Description', 'Image URL'];
  const HEADER_FIELDS: Record<string, string> = {
    'product name': 'name', name: 'name', sku: 'sku', barcode: 'barcode', category: 'category', brand: 'brand', unit: 'unit',
    'purchase price': 'purchase_price', 'selling price': 'selling_price', 'wholesale price': 'wholesale_price',
    'current stock': 'stock', stock: 'stock', 'low stock alert': 'low_stock_threshold', 'expiry date': 'expiry_date',
    'batch number': 'batch_number', 'tax (%)': 'tax_percent', tax: 'tax_percent', description: 'description',
    // older snake_case files still read
    purchase_price: 'purchase_price', selling_price: 'selling_price', wholesale_price: 'wholesale_price', low_stock_threshold: 'low_stock_threshold',
  };
  const headerField = (h: string) => HEADER_FIELDS[h.trim().replace(/\s+/g, ' ').toLowerCase()] ?? null;
  // Whole numbers as a shop types them: Bengali digits, commas, "৳" and spaces allowed.
  const wholeNumber = (v: string, round: boolean): number | null | typeof NaN => {
    const t = v.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6)).replace(/[\s\u00a0,৳]/g, '');
    if (t === '') return null;
    if (!/^\d+(\.\d+)?$/.test(t)) return NaN;
    const n = Number(t);
    if (!Number.isInteger(n) && !round) return NaN;
    return Math.round(n);
  };

  r.get(`${P}/products/import/template`, () =>
    new FileReply(XLSX_TYPE, 'nuvark-pos-product-import-template.xlsx', xlsx([IMPORT_HEADERS, ['মিনিকেট চাল ৫ কেজি', 'RICE-5', '', 'চাল ও ডাল', '', 'bag', 380, 420, 400, 20, 5, '', '', 0, '', '']])));

  r.get(`${P}/products/export`, () => {
    const rows = db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL ORDER BY p.id`).all() as cat.ProductRow[];
    return new FileReply(XLSX_TYPE, `nuvark-pos-products-${todayDhaka()}.xlsx`, xlsx([
      ['ID', ...IMPORT_HEADERS],
      ...rows.map((p) => [p.id, p.name, p.sku, p.barcode, p.c_name ?? '', p.b_name ?? '', p.unit, p.purchase_price, p.price, p.wholesale_price, p.stock, p.low_stock_threshold, p.expiry_date ?? '', '', '', '', '']),
    ], 'Products'));
  });

  r.post(`${P}/products/import/preview`, (ctx) => {
    const file = ctx.files.find((f) => f.field === 'file');
    if (!file) throw invalid('file', 'ফাইল নির্বাচন করুন।');
    let table: string[][];
    try {
      table = file.data.slice(0, 2).toString('latin1') === 'PK' ? readXlsx(file.data) : readCsv(file.data.toString('utf8'));
    } catch {
      throw invalid('file', 'ফাইলটি পড়া যায়নি — xlsx বা csv দিন।');
    }
    if (table.length < 1) throw invalid('file', 'Excel ফাইল খালি।');
    const fields = table[0].map((h) => headerField(h ?? ''));
    if (!fields.includes('name') || !fields.includes('selling_price')) throw invalid('file', 'Product Name ও Selling Price কলাম থাকতে হবে। টেমপ্লেট ডাউনলোড করুন।');
    const data = table
      .slice(1)
      .map((cells, i) => ({ cells, rowNo: i + 2 }))
      .filter(({ cells }) => cells.some((c) => (c ?? '').trim() !== ''));
    if (data.length > 10_000) throw invalid('file', 'সর্বোচ্চ ১০,০০০ সারি ইমপোর্ট করা যাবে।');
    const seenBarcodes = new Set<string>();
    const seenSkus = new Set<string>();
    const rows = data.map(({ cells, rowNo }) => {
      const get = (k: string) => (fields.indexOf(k) >= 0 ? (cells[fields.indexOf(k)] ?? '').trim() : '');
      const row: Body = { row: rowNo, name: get('name'), sku: get('sku') || null, barcode: get('barcode') || null, unit: get('unit') || 'pcs' };
      let reason: string | null = null;
      if (!row.name) reason = 'Missing Product Name';
      for (const k of ['purchase_price', 'selling_price']) {
        const n = wholeNumber(get(k), true);
        row[k] = n;
        if (!reason && (n === null || Number.isNaN(n))) reason = 'Invalid Price';
      }
      for (const [k, why] of [['wholesale_price', 'Invalid Wholesale Price'], ['stock', 'Invalid Stock'], ['low_stock_threshold', 'Invalid Low Stock Alert']] as const) {
        const n = wholeNumber(get(k), k === 'wholesale_price');
        row[k] = n;
        if (!reason && Number.isNaN(n)) reason = why;
      }
      if (row.stock === null) row.stock = 0;
      let existing: { id: number } | undefined;
      let dupBy = '';
      if (row.barcode) {
        if (!reason && seenBarcodes.has(row.barcode as string)) reason = 'Duplicate Barcode';
        else if (!reason) existing = db.prepare('SELECT id FROM products WHERE deleted_at IS NULL AND barcode = ?').get(row.barcode) as { id: number } | undefined;
        if (existing) dupBy = 'Duplicate Barcode';
        seenBarcodes.add(row.barcode as string);
      }
      if (row.sku && !reason && !existing) {
        if (seenSkus.has(row.sku as string)) reason = 'Duplicate SKU';
        else existing = db.prepare('SELECT id FROM products WHERE deleted_at IS NULL AND sku = ?').get(row.sku) as { id: number } | undefined;
        if (existing) dupBy = 'Duplicate SKU';
        seenSkus.add(row.sku as string);
      }
      const catName = get('category');
      if (catName && !reason) {
        const c = db.prepare('SELECT id FROM categories WHERE (lower(name) = lower(@v) OR lower(name_bn) = lower(@v)) AND deleted_at IS NULL').get({ v: catName }) as { id: number } | undefined;
        row.pos_category_id = c?.id ?? null;
      }
      row._status = reason ? 'error' : existing ? 'duplicate' : 'ok';
      row.status = reason ? reason : existing ? dupBy : 'Valid';
      row.reason = reason ?? (existing ? row.status : '');
      row._row = rowNo;
      if (existing) row.existing_product_id = existing.id;
      for (const k of ['purchase_price', 'selling_price', 'wholesale_price', 'stock', 'low_stock_threshold']) if (Number.isNaN(row[k])) row[k] = null;
      return row;
    });
    const errors = rows.filter((x) => x._status === 'error');
    const token = crypto.randomUUID();
    const importRows = rows.filter((x) => x._status !== 'error');
    db.prepare('INSERT INTO import_batches (token, rows, errors, created_at) VALUES (?, ?, ?, ?)').run(token, JSON.stringify(importRows), JSON.stringify(errors), stamp());
    return {
      data: {
        token,
        summary: { total: rows.length, valid: importRows.length, errors: errors.length, duplicates: rows.filter((x) => x._status === 'duplicate').length },
        preview: rows.slice(0, 100).map((x) => ({ row: x.row, name: x.name, barcode: x.barcode, selling_price: x.selling_price, status: x.status, reason: x.reason })),
        error_report_token: errors.length ? token : null,
        import_rows: importRows,
      },
    };
  });

  r.post(`${P}/products/import/execute`, (ctx) => {
    const token = trimmed(ctx.body.token);
    const batch = token ? (db.prepare('SELECT * FROM import_batches WHERE token = ?').get(token) as { rows: string; errors: string; position: number; imported: number; skipped: number; failed: number; created_at: string } | undefined) : undefined;
    if (!batch) throw invalid('token', 'ইমপোর্ট টোকেন পাওয়া যায়নি — আবার প্রিভিউ করুন।');
    const mode = ctx.body.duplicate_mode === 'update' ? 'update' : 'skip';
    const rows = JSON.parse(batch.rows) as unknown[];
    // Runs in slices so the client shows progress, as a large import does.
    const slice = rows.slice(batch.position, batch.position + 200);
    const c = importRows(db, slice, mode === 'update');
    const position = batch.position + slice.length;
    const done = position >= rows.length;
    db.prepare('UPDATE import_batches SET position = ?, imported = imported + ?, skipped = skipped + ?, failed = failed + ? WHERE token = ?').run(position, c.imported, c.skipped, c.failed, token);
    const b = db.prepare('SELECT * FROM import_batches WHERE token = ?').get(token) as typeof batch;
    return {
      message: done ? 'ইমপোর্ট সম্পন্ন।' : 'ইমপোর্ট চলছে…',
      data: {
        progress: rows.length ? Math.round((position / rows.length) * 100) : 100,
        imported: b.imported,
        skipped: b.skipped,
        failed: b.failed,
        done,
        duration_seconds: Math.max(0, Math.round((Date.now() - Date.parse(b.created_at)) / 1000)),
        error_report_token: JSON.parse(b.errors).length ? token : null,
      },
    };
  });

  r.get(`${P}/products/import/:token/errors`, (ctx) => {
    const b = db.prepare('SELECT errors FROM import_batches WHERE token = ?').get(ctx.params.token) as { errors: string } | undefined;
    if (!b) throw notFound('ত্রুটির রিপোর্ট পাওয়া যায়নি।');
    const errors = JSON.parse(b.errors) as Body[];
    return new FileReply(XLSX_TYPE, 'nuvark-import-errors.xlsx', xlsx([['Row', 'Product Name', 'Barcode', 'Reason'], ...errors.map((e) => [e.row as number, e.name as string, e.barcode as string, e.reason as string])]));
  });
}

// ---- customers -------------------------------------------------------------

function registerCustomers(r: Router, db: DB): void {
  r.get(`${P}/customers`, (ctx) => {
    const q = ctx.query;
    const where = ['deleted_at IS NULL'];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search.replace(/\s+/g, '')), likeAny(search));
    }
    const settings = readSettings(db);
    const defLimit = Number(settings.credit_policy.default_limit) || 5000;
    const riskBefore = new Date(Date.now() - 30 * 86400_000).toISOString();
    const filter = q.get('due_filter') ?? 'all';
    const filters: Record<string, string> = {
      all: '1',
      has_due: 'due_balance > 0',
      no_due: 'due_balance <= 0',
      over_limit: `due_balance > COALESCE(credit_limit, ${defLimit})`,
      risk: `due_balance > 0 AND updated_at <= '${riskBefore}'`,
    };
    if (!(filter in filters)) throw invalid('due_filter', 'The selected due filter is invalid.');
    where.push(filters[filter]);
    const minDue = intLoose(q.get('min_due'));
    if (minDue !== null) { where.push('due_balance >= ?'); args.push(minDue); }
    const order = q.get('sort') === 'due_desc' ? 'due_balance DESC, id' : 'name, id';
    const sql = `SELECT * FROM customers WHERE ${where.join(' AND ')} ORDER BY ${order}`;
    if (!q.has('page') && !q.has('per_page')) return { data: (db.prepare(sql).all(...args) as Parameters<typeof sales.customerRecord>[0][]).map(sales.customerRecord) };
    const pa = pageArgs(q, 15, 50);
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as Parameters<typeof sales.customerRecord>[0][];
    const c = db
      .prepare(
        `SELECT COUNT(*) AS "all", COALESCE(SUM(due_balance > 0), 0) AS has_due, COALESCE(SUM(due_balance <= 0), 0) AS no_due,
           COALESCE(SUM(CASE WHEN due_balance > 0 THEN due_balance ELSE 0 END), 0) AS total_due_amount,
           COALESCE(SUM(${filters.over_limit}), 0) AS over_limit, COALESCE(SUM(${filters.risk}), 0) AS risk
         FROM customers WHERE deleted_at IS NULL`,
      )
      .get();
    return { data: rows.map(sales.customerRecord), meta: meta(pa, total), counts: c };
  });
  r.get(`${P}/customers/:id`, (ctx) => ({ data: sales.getCustomer(db, idParam(ctx)) }));
  r.post(`${P}/customers`, (ctx) => ({ message: 'গ্রাহক যোগ হয়েছে।', data: tx(db, () => sales.saveCustomer(db, ctx.body, null)) }));
  r.put(`${P}/customers/:id`, (ctx) => ({ message: 'গ্রাহকের তথ্য হালনাগাদ হয়েছে।', data: tx(db, () => sales.saveCustomer(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/customers/:id`, (ctx) => {
    tx(db, () => sales.deleteCustomer(db, idParam(ctx)));
    return { message: 'গ্রাহক মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/customers/:id/pay-due`, (ctx) => {
    requirePermission(db, ctx, 'pos.halkhata.collect');
    return { message: 'বাকি জমা হয়েছে।', data: tx(db, () => sales.payCustomerDue(db, idParam(ctx), ctx.body)) };
  });
  r.get(`${P}/customers/:id/ledger`, (ctx) => ({ data: sales.customerLedger(db, idParam(ctx)) }));
}

// ---- invoices, gateways ------------------------------------------------------

function registerInvoices(r: Router, db: DB): void {
  r.get(`${P}/invoices`, (ctx) => {
    const q = ctx.query;
    const pa = pageArgs(q, 15, 50);
    const where: string[] = [];
    const args: unknown[] = [];
    const status = trimmed(q.get('status'));
    if (status) { where.push('i.status = ?'); args.push(status.toLowerCase()); }
    where.push(q.get('archive') === '1' ? 'i.is_archived = 1' : 'i.is_archived = 0');
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(i.invoice_number LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\' OR i.local_id LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search), likeAny(search.replace(/\s+/g, '')), likeAny(search));
    }
    const sql = `${sales.INVOICE_SELECT} WHERE ${where.join(' AND ')} ORDER BY i.created_at DESC, i.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as sales.InvoiceRow[];
    return { data: rows.map(sales.invoiceSummary), meta: meta(pa, total) };
  });

  r.post(`${P}/invoices`, (ctx) => {
    const localId = trimmed(ctx.body.local_id);
    if (localId) {
      // The same sale sent twice (a retry after a lost answer) is the same invoice.
      const prior = db.prepare('SELECT id FROM invoices WHERE local_id = ?').get(localId) as { id: number } | undefined;
      if (prior) return { message: 'বিল আগেই সংরক্ষিত।', data: sales.getInvoice(db, prior.id) };
    }
    const id = tx(db, () => sales.createInvoice(db, web(ctx), ctx.body, { localId, strictStock: true }));
    const inv = sales.getInvoice(db, id);
    return { message: inv.status === 'completed' ? 'বিক্রয় সম্পন্ন হয়েছে।' : 'বিল হোল্ড করা হয়েছে।', data: inv };
  });

  r.get(`${P}/invoices/lookup/:number`, (ctx) => ({ data: sales.findInvoiceByNumber(db, ctx.params.number) }));
  r.get(`${P}/invoices/:id`, (ctx) => ({ data: sales.getInvoice(db, idParam(ctx)) }));
  r.post(`${P}/invoices/:id/complete-hold`, (ctx) => {
    const id = tx(db, () => sales.completeHold(db, web(ctx), idParam(ctx), ctx.body));
    return { message: 'বিক্রয় সম্পন্ন হয়েছে।', data: sales.getInvoice(db, id) };
  });
  r.post(`${P}/invoices/:id/return`, (ctx) => {
    const res = tx(db, () => sales.returnInvoice(db, web(ctx), idParam(ctx), ctx.body));
    return { message: `ফেরত সম্পন্ন — ফেরতযোগ্য ৳${res.cash_refund}${res.due_credit ? `, বাকি থেকে বাদ ৳${res.due_credit}` : ''}।`, data: { ...res, invoice: sales.getInvoice(db, idParam(ctx)) } };
  });
  r.post(`${P}/invoices/:id/archive`, (ctx) => {
    const id = idParam(ctx);
    sales.getInvoice(db, id);
    db.prepare('UPDATE invoices SET is_archived = 1 - is_archived, updated_at = ? WHERE id = ?').run(stamp(), id);
    return { message: 'হালনাগাদ হয়েছে।', data: sales.getInvoice(db, id) };
  });
  r.get(`${P}/invoices/:id/pdf`, (ctx) => {
    const inv = sales.getInvoice(db, idParam(ctx));
    const shop = readSettings(db);
    return new FileReply('application/pdf', `rosid-${inv.invoice_number}.pdf`, pdf(`Invoice ${inv.invoice_number}`, [
      `Shop: ${shop.shop_name}`,
      `Date: ${inv.created_at}`,
      `Status: ${inv.status}`,
      '',
      ...inv.items.map((l) => `#${l.pos_product_id}  ${l.quantity} x ${l.unit_price} - ${l.discount} = ${l.line_total}`),
      '',
      `Subtotal: ${inv.subtotal}`, `Discount: ${inv.discount}`, `Tax: ${inv.tax_amount}`, `Total: ${inv.total}`, `Paid: ${inv.paid_amount}`, `Due: ${inv.due_amount}`,
    ]));
  });
  const notify = (kind: 'sms' | 'email') => (ctx: Ctx) => {
    const inv = sales.getInvoice(db, idParam(ctx));
    const to = trimmed(ctx.body.to) ?? (kind === 'sms' ? inv.customer_phone : inv.customer_email);
    if (!to) throw invalid('to', kind === 'sms' ? 'গ্রাহকের মোবাইল নম্বর নেই।' : 'গ্রাহকের ইমেইল নেই।');
    if (kind === 'email' && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(to)) throw invalid('to', 'The to field must be a valid email address.');
    if (kind === 'sms') sendSms(db, [{ to, message: `${readSettings(db).shop_name}: বিল ${inv.invoice_number}, মোট ৳${inv.total}` }]);
    return { message: kind === 'sms' ? 'রসিদ SMS পাঠানো হয়েছে।' : 'রসিদ ইমেইল পাঠানো হয়েছে।', balance: smsBalance(db) };
  };
  r.post(`${P}/invoices/:id/send-receipt-sms`, notify('sms'));
  r.post(`${P}/invoices/:id/send-receipt-email`, notify('email'));

  r.get(`${P}/gateways`, () => ({ enabled: { bkash: true, nagad: true }, data: { enabled: { bkash: true, nagad: true } } }));
  const paymentRecord = (id: number) => {
    const p = db.prepare('SELECT * FROM online_payments WHERE id = ?').get(id) as { id: number; amount: number; provider: string; status: string; trx_id: string | null } | undefined;
    if (!p) throw notFound('পেমেন্ট পাওয়া যায়নি।');
    return { ...p, payment_url: `https://pay.invalid/${p.provider}/${p.id}?amount=${p.amount}`, mock: true };
  };
  r.post(`${P}/online-payments`, (ctx) => {
    const amount = intLoose(ctx.body.amount);
    const provider = text(ctx.body.provider);
    if (amount === null || amount < 1) throw invalid('amount', 'পরিমাণ ০ এর বেশি হতে হবে।');
    if (provider !== 'bkash' && provider !== 'nagad') throw invalid('provider', 'bkash বা nagad নির্বাচন করুন।');
    const id = Number(db.prepare("INSERT INTO online_payments (amount, provider, status, created_at) VALUES (?, ?, 'pending', ?)").run(amount, provider, stamp()).lastInsertRowid);
    const rec = paymentRecord(id);
    return { ...rec, data: rec };
  });
  r.get(`${P}/online-payments/:id`, (ctx) => {
    const rec = paymentRecord(idParam(ctx));
    return { ...rec, data: rec };
  });
  r.post(`${P}/online-payments/:id/simulate`, (ctx) => {
    const id = idParam(ctx);
    paymentRecord(id);
    db.prepare("UPDATE online_payments SET status = 'paid', trx_id = COALESCE(trx_id, ?) WHERE id = ?").run('SIM' + crypto.randomBytes(4).toString('hex').toUpperCase(), id);
    const rec = paymentRecord(id);
    return { message: 'টেস্ট পেমেন্ট সম্পন্ন।', ...rec, data: rec };
  });
}

// ---- inventory ---------------------------------------------------------------

function registerInventory(r: Router, db: DB): void {
  r.get(`${P}/inventory/stock`, () => ({
    data: (db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL ORDER BY p.name`).all() as cat.ProductRow[]).map(cat.productRecord),
  }));
  r.get(`${P}/inventory/movements`, (ctx) => {
    const where = ['1'];
    const args: unknown[] = [];
    const type = trimmed(ctx.query.get('type'));
    if (type) { where.push('m.type = ?'); args.push(type); }
    const disp = trimmed(ctx.query.get('disposition'));
    if (disp) { where.push('m.disposition = ?'); args.push(disp); }
    const rows = db.prepare(`${cat.MOVEMENT_SELECT} WHERE ${where.join(' AND ')} ORDER BY m.id DESC LIMIT 500`).all(...args) as cat.MovementRow[];
    return { data: rows.map(cat.movementRecord) };
  });
  r.post(`${P}/inventory/movements`, (ctx) => {
    requirePermission(db, ctx, 'pos.inventory.manage');
    const pid = intLoose(ctx.body.pos_product_id);
    if (pid === null || pid < 1) throw invalid('pos_product_id', 'পণ্য নির্বাচন করুন।');
    const res = tx(db, () => cat.movementFromBody(db, web(ctx), ctx.body, pid));
    return { message: 'স্টক হালনাগাদ হয়েছে।', data: { ...cat.getMovement(db, res.movementId), stock_after: res.stockAfter, product: cat.getProduct(db, pid) } };
  });
  const disposition = (ctx: Ctx) => ({ message: 'নিষ্পত্তি হালনাগাদ হয়েছে।', data: tx(db, () => cat.setDisposition(db, idParam(ctx), ctx.body.disposition)) });
  r.post(`${P}/inventory/movements/:id/disposition`, disposition);
  r.put(`${P}/inventory/movements/:id/disposition`, disposition);

  const adjustmentFilter = (q: URLSearchParams) => {
    const where = ["m.type = 'adjustment'"];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) { where.push("(p.name LIKE ? ESCAPE '\\' OR m.reference LIKE ? ESCAPE '\\' OR m.note LIKE ? ESCAPE '\\')"); args.push(likeAny(search), likeAny(search), likeAny(search)); }
    const from = trimmed(q.get('date_from'));
    const to = trimmed(q.get('date_to'));
    if (from || to) {
      const b = dayBounds(from ?? '1970-01-01', to ?? '2999-12-31');
      where.push('m.created_at >= ? AND m.created_at < ?');
      args.push(b.start, b.end);
    }
    for (const [key, col] of [['product_id', 'm.pos_product_id'], ['category_id', 'p.pos_category_id'], ['branch_id', 'm.pos_branch_id'], ['adjusted_by', 'm.user_id']] as const) {
      const v = intLoose(q.get(key));
      if (v !== null) { where.push(`${col} = ?`); args.push(v); }
    }
    const reason = trimmed(q.get('reason'));
    if (reason) { where.push('m.reason = ?'); args.push(reason); }
    const diff = q.get('difference_type');
    if (diff === 'increase') where.push('m.stock_after > m.stock_before');
    if (diff === 'decrease') where.push('m.stock_after < m.stock_before');
    return { sql: `${cat.MOVEMENT_SELECT} WHERE ${where.join(' AND ')} ORDER BY m.id DESC`, args };
  };
  r.get(`${P}/inventory/adjustments`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const f = adjustmentFilter(ctx.query);
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${f.sql})`).get(...f.args) as { n: number }).n;
    const rows = db.prepare(`${f.sql} LIMIT ? OFFSET ?`).all(...f.args, pa.perPage, pa.offset) as cat.MovementRow[];
    return { data: rows.map(cat.movementRecord), meta: meta(pa, total) };
  });
  r.get(`${P}/inventory/adjustments/summary`, (ctx) => {
    const f = adjustmentFilter(ctx.query);
    const rows = (db.prepare(f.sql).all(...f.args) as cat.MovementRow[]).map(cat.movementRecord);
    const today = dayBounds(todayDhaka(), todayDhaka());
    const s = {
      today_count: rows.filter((m) => m.created_at >= today.start && m.created_at < today.end).length,
      total_increase: rows.reduce((n, m) => n + Math.max(0, m.difference), 0),
      total_decrease: rows.reduce((n, m) => n + Math.max(0, -m.difference), 0),
    };
    return { ...s, data: s };
  });
  r.get(`${P}/inventory/adjustments/export`, (ctx) => {
    const f = adjustmentFilter(ctx.query);
    const rows = (db.prepare(f.sql).all(...f.args) as cat.MovementRow[]).map(cat.movementRecord);
    return new FileReply(XLSX_TYPE, `nuvark-adjustments-${todayDhaka()}.xlsx`, xlsx([
      ['number', 'date', 'product', 'branch', 'before', 'after', 'difference', 'reason', 'adjusted_by'],
      ...rows.map((m) => [m.number, m.created_at, m.product_name, m.branch_name, m.stock_before, m.stock_after, m.difference, m.reason, m.adjusted_by]),
    ], 'Adjustments'));
  });
  r.get(`${P}/inventory/adjustments/:id`, (ctx) => ({ data: cat.getMovement(db, idParam(ctx)) }));
  r.get(`${P}/inventory/adjustments/:id/pdf`, (ctx) => {
    const m = cat.getMovement(db, idParam(ctx));
    return new FileReply('application/pdf', `${m.number}.pdf`, pdf(`Stock adjustment ${m.number}`, [
      `Date: ${m.created_at}`, `Product: #${m.pos_product_id}`, `Before: ${m.stock_before}`, `After: ${m.stock_after}`, `Difference: ${m.difference}`, `Reason: ${m.reason ?? ''}`,
    ]));
  });
}

// ---- suppliers, purchases, expenses -------------------------------------------

function registerBooks(r: Router, db: DB): void {
  r.get(`${P}/suppliers`, () => ({
    data: (db.prepare('SELECT * FROM suppliers WHERE deleted_at IS NULL ORDER BY name').all() as Parameters<typeof books.supplierRecord>[0][]).map(books.supplierRecord),
  }));
  r.get(`${P}/suppliers/:id`, (ctx) => {
    const id = idParam(ctx);
    const recent = (db.prepare('SELECT * FROM purchases WHERE pos_supplier_id = ? ORDER BY id DESC LIMIT 10').all(id) as Parameters<typeof books.purchaseRecord>[1][]).map((p) => books.purchaseRecord(db, p));
    return { data: { ...books.getSupplier(db, id), recent_purchases: recent } };
  });
  r.post(`${P}/suppliers`, (ctx) => ({ message: 'সাপ্লায়ার যোগ হয়েছে।', data: tx(db, () => books.saveSupplier(db, ctx.body, null)) }));
  r.put(`${P}/suppliers/:id`, (ctx) => ({ message: 'সাপ্লায়ার হালনাগাদ হয়েছে।', data: tx(db, () => books.saveSupplier(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/suppliers/:id`, (ctx) => {
    tx(db, () => books.deleteSupplier(db, idParam(ctx)));
    return { message: 'সাপ্লায়ার মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/suppliers/:id/pay-due`, (ctx) => ({ message: 'সাপ্লায়ারের বাকি পরিশোধ হয়েছে।', data: tx(db, () => books.paySupplierDue(db, idParam(ctx), ctx.body)) }));
  r.get(`${P}/suppliers/:id/ledger`, (ctx) => ({ data: books.supplierLedger(db, idParam(ctx)) }));

  r.get(`${P}/purchases`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const search = trimmed(ctx.query.get('search'));
    const where = search ? "WHERE (p.invoice_number LIKE ? ESCAPE '\\' OR s.name LIKE ? ESCAPE '\\' OR p.note LIKE ? ESCAPE '\\')" : '';
    const args = search ? [likeAny(search), likeAny(search), likeAny(search)] : [];
    const sql = `SELECT p.* FROM purchases p LEFT JOIN suppliers s ON s.id = p.pos_supplier_id ${where} ORDER BY p.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ${pa.perPage} OFFSET ${pa.offset}`).all(...args) as Parameters<typeof books.purchaseRecord>[1][];
    return { data: rows.map((p) => books.purchaseRecord(db, p)), meta: meta(pa, total) };
  });
  r.get(`${P}/purchases/:id`, (ctx) => ({ data: books.getPurchase(db, idParam(ctx)) }));
  r.post(`${P}/purchases`, (ctx) => {
    requirePermission(db, ctx, 'pos.inventory.manage');
    return { message: 'ক্রয় সংরক্ষিত হয়েছে।', data: tx(db, () => books.createPurchase(db, web(ctx), ctx.body)) };
  });
  r.post(`${P}/purchases/:id/return`, (ctx) => {
    const id = idParam(ctx);
    books.getPurchase(db, id);
    return { message: 'ক্রয় ফেরত সম্পন্ন।', data: tx(db, () => books.returnPurchase(db, web(ctx), id, ctx.body)) };
  });

  r.get(`${P}/expenses`, () => ({
    data: (db.prepare(`${books.EXPENSE_SELECT} WHERE e.deleted_at IS NULL ORDER BY e.expense_date DESC, e.id DESC`).all() as Parameters<typeof books.expenseRecord>[0][]).map(books.expenseRecord),
  }));
  r.get(`${P}/expenses/summary`, () => {
    const today = todayDhaka();
    const row = db.prepare(
      `SELECT COALESCE(SUM(CASE WHEN expense_date = @v THEN amount END), 0) AS today,
              COALESCE(SUM(CASE WHEN substr(expense_date, 1, 7) = substr(@v, 1, 7) THEN amount END), 0) AS month,
              COUNT(*) AS count FROM expenses WHERE deleted_at IS NULL`,
    ).get({ v: today }) as { today: number; month: number; count: number };
    return { ...row, data: row };
  });
  r.get(`${P}/expenses/meta`, () => ({ paid_by: books.PAID_BY, categories: books.expenseCategories(db), data: { paid_by: books.PAID_BY } }));
  r.get(`${P}/expenses/categories`, () => ({ data: books.expenseCategories(db) }));
  r.post(`${P}/expenses/categories`, (ctx) => ({ message: 'ক্যাটাগরি যোগ হয়েছে।', data: tx(db, () => books.saveExpenseCategory(db, ctx.body, null)) }));
  r.put(`${P}/expenses/categories/:id`, (ctx) => ({ message: 'ক্যাটাগরি হালনাগাদ হয়েছে।', data: tx(db, () => books.saveExpenseCategory(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/expenses/categories/:id`, (ctx) => {
    tx(db, () => books.deleteExpenseCategory(db, idParam(ctx)));
    return { message: 'ক্যাটাগরি মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/expenses`, (ctx) => ({ message: 'খরচ যোগ হয়েছে।', data: tx(db, () => books.saveExpense(db, ctx.body, null)) }));
  r.put(`${P}/expenses/:id`, (ctx) => ({ message: 'খরচ হালনাগাদ হয়েছে।', data: tx(db, () => books.saveExpense(db, ctx.body, idParam(ctx))) }));
  r.del(`${P}/expenses/:id`, (ctx) => {
    tx(db, () => books.deleteExpense(db, idParam(ctx)));
    return { message: 'খরচ মুছে ফেলা হয়েছে।' };
  });
}

// ---- quotations --------------------------------------------------------------

function registerQuotations(r: Router, db: DB): void {
  r.get(`${P}/quotations`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const where = ['q.deleted_at IS NULL'];
    const args: unknown[] = [];
    const status = trimmed(ctx.query.get('status'));
    if (status && status !== 'all') { where.push('q.status = ?'); args.push(status); }
    const search = trimmed(ctx.query.get('search'));
    if (search) { where.push("(q.quotation_number LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\')"); args.push(likeAny(search), likeAny(search), likeAny(search)); }
    const sql = `SELECT q.* FROM quotations q LEFT JOIN customers c ON c.id = q.pos_customer_id WHERE ${where.join(' AND ')} ORDER BY q.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as Parameters<typeof quotes.quotationRecord>[1][];
    return { data: rows.map((q) => quotes.quotationRecord(db, q)), meta: meta(pa, total) };
  });
  const qid = (ctx: Ctx) => {
    const id = idParam(ctx);
    quotes.requireQuotation(db, id);
    return id;
  };
  r.get(`${P}/quotations/:id`, (ctx) => ({ data: quotes.getQuotation(db, qid(ctx)) }));
  r.post(`${P}/quotations`, (ctx) => ({ message: 'কোটেশন সংরক্ষিত হয়েছে।', data: tx(db, () => quotes.createQuotation(db, web(ctx), ctx.body)) }));
  r.put(`${P}/quotations/:id`, (ctx) => ({ message: 'কোটেশন হালনাগাদ হয়েছে।', data: tx(db, () => quotes.updateQuotation(db, web(ctx), qid(ctx), ctx.body)) }));
  r.del(`${P}/quotations/:id`, (ctx) => {
    tx(db, () => quotes.deleteQuotation(db, qid(ctx)));
    return { message: 'কোটেশন মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/quotations/:id/duplicate`, (ctx) => ({ message: 'কোটেশনের কপি তৈরি হয়েছে।', data: tx(db, () => quotes.duplicateQuotation(db, web(ctx), qid(ctx))) }));
  r.post(`${P}/quotations/:id/convert`, (ctx) => {
    const res = tx(db, () => quotes.convertQuotation(db, web(ctx), qid(ctx), true));
    const invoice = sales.getInvoice(db, res.invoiceId!);
    return { message: 'কোটেশন থেকে হোল্ড বিল তৈরি হয়েছে।', data: { invoice_id: invoice.id, invoice_number: invoice.invoice_number, invoice, quotation: res.quotation } };
  });
  r.get(`${P}/quotations/:id/pdf`, (ctx) => {
    const q = quotes.getQuotation(db, qid(ctx));
    return new FileReply('application/pdf', `${q.quotation_number}.pdf`, pdf(`Quotation ${q.quotation_number}`, [
      `Date: ${q.quotation_date}`, `Valid until: ${q.expiry_date ?? '-'}`, '',
      ...q.items.map((l) => `#${l.pos_product_id}  ${l.quantity} x ${l.unit_price} - ${l.discount} = ${l.line_total}`),
      '', `Subtotal: ${q.subtotal}`, `Discount: ${q.discount}`, `Tax: ${q.tax_amount}`, `Shipping: ${q.shipping}`, `Total: ${q.total}`,
    ]));
  });
  const send = (kind: 'sms' | 'email') => (ctx: Ctx) => {
    const id = qid(ctx);
    const q = quotes.getQuotation(db, id);
    const to = trimmed(ctx.body.to) ?? (kind === 'sms' ? q.customer_phone : q.customer_email);
    if (!to) throw invalid('to', kind === 'sms' ? 'মোবাইল নম্বর দিন।' : 'ইমেইল দিন।');
    if (kind === 'sms') sendSms(db, [{ to, message: `${readSettings(db).shop_name}: কোটেশন ${q.quotation_number}, মোট ৳${q.total}` }]);
    if (q.status === 'draft') db.prepare("UPDATE quotations SET status = 'sent', updated_at = ? WHERE id = ?").run(stamp(), id);
    return { message: kind === 'sms' ? 'কোটেশন SMS পাঠানো হয়েছে।' : 'কোটেশন ইমেইল পাঠানো হয়েছে।', data: quotes.getQuotation(db, id) };
  };
  r.post(`${P}/quotations/:id/send-sms`, send('sms'));
  r.post(`${P}/quotations/:id/send-email`, send('email'));
}

// ---- settings, reports, dashboard, backup --------------------------------------

function reportOverview(db: DB, from: string, to: string) {
  const b = dayBounds(from, to);
  const s = db.prepare(
    `SELECT COALESCE(SUM(total - returned_amount), 0) AS sales, COUNT(*) AS invoice_count FROM invoices
     WHERE status IN ('completed', 'partial_return', 'returned') AND created_at >= ? AND created_at < ?`,
  ).get(b.start, b.end) as { sales: number; invoice_count: number };
  const cost = db.prepare(
    `SELECT COALESCE(SUM((x.quantity - x.returned_quantity) * x.purchase_price), 0) AS cost FROM invoice_items x JOIN invoices i ON i.id = x.invoice_id
     WHERE i.status IN ('completed', 'partial_return', 'returned') AND i.created_at >= ? AND i.created_at < ?`,
  ).get(b.start, b.end) as { cost: number };
  const purchases = (db.prepare('SELECT COALESCE(SUM(total), 0) AS n FROM purchases WHERE created_at >= ? AND created_at < ?').get(b.start, b.end) as { n: number }).n;
  const expenses = (db.prepare('SELECT COALESCE(SUM(amount), 0) AS n FROM expenses WHERE deleted_at IS NULL AND expense_date >= ? AND expense_date <= ?').get(from, to) as { n: number }).n;
  const gross = s.sales - cost.cost;
  return {
    sales: s.sales,
    invoice_count: s.invoice_count,
    gross_profit: gross,
    purchases,
    expenses,
    net_profit: gross - expenses,
    customer_due: (db.prepare('SELECT COALESCE(SUM(due_balance), 0) AS n FROM customers WHERE deleted_at IS NULL AND due_balance > 0').get() as { n: number }).n,
    supplier_due: (db.prepare('SELECT COALESCE(SUM(due_balance), 0) AS n FROM suppliers WHERE deleted_at IS NULL AND due_balance > 0').get() as { n: number }).n,
    stock_value: stockValue(db).purchase_value,
    range: { from, to },
  };
}

function stockValue(db: DB) {
  return db.prepare(
    `SELECT COUNT(*) AS product_count, COALESCE(SUM(MAX(stock, 0) * purchase_price), 0) AS purchase_value, COALESCE(SUM(MAX(stock, 0) * price), 0) AS selling_value
     FROM products WHERE deleted_at IS NULL`,
  ).get() as { product_count: number; purchase_value: number; selling_value: number };
}

function salesDaily(db: DB, from: string, to: string) {
  const b = dayBounds(from, to);
  const rows = db.prepare(
    `SELECT date(created_at, '+6 hours') AS day, SUM(total - returned_amount) AS sales, COUNT(*) AS invoices FROM invoices
     WHERE status IN ('completed', 'partial_return', 'returned') AND created_at >= ? AND created_at < ? GROUP BY day ORDER BY day`,
  ).all(b.start, b.end) as { day: string; sales: number; invoices: number }[];
  return rows;
}

function topProducts(db: DB, from: string, to: string, limit = 10) {
  const b = dayBounds(from, to);
  return db.prepare(
    `SELECT x.pos_product_id AS product_id, x.product_name AS name, SUM(x.quantity - x.returned_quantity) AS qty_sold,
       SUM(x.line_total * (x.quantity - x.returned_quantity) / x.quantity) AS revenue,
       SUM(x.line_total * (x.quantity - x.returned_quantity) / x.quantity - (x.quantity - x.returned_quantity) * x.purchase_price) AS profit
     FROM invoice_items x JOIN invoices i ON i.id = x.invoice_id
     WHERE i.status IN ('completed', 'partial_return', 'returned') AND i.created_at >= ? AND i.created_at < ?
     GROUP BY x.pos_product_id ORDER BY qty_sold DESC LIMIT ?`,
  ).all(b.start, b.end, limit);
}

function expenseReport(db: DB, from: string, to: string) {
  return db.prepare(
    `SELECT e.category, COALESCE(ec.label_bn, e.category) AS label_bn, SUM(e.amount) AS total, COUNT(*) AS count
     FROM expenses e LEFT JOIN expense_categories ec ON ec.id = e.category
     WHERE e.deleted_at IS NULL AND e.expense_date >= ? AND e.expense_date <= ? GROUP BY e.category ORDER BY total DESC`,
  ).all(from, to);
}

const MONTHS_BN = ['জানুয়ারি', 'ফেব্রুয়ারি', 'মার্চ', 'এপ্রিল', 'মে', 'জুন', 'জুলাই', 'আগস্ট', 'সেপ্টেম্বর', 'অক্টোবর', 'নভেম্বর', 'ডিসেম্বর'];

function registerSettingsAndReports(r: Router, db: DB): void {
  const settingsAnswer = () => {
    const { updated_at: _u, ...rec } = readSettings(db);
    return rec;
  };
  r.get(`${P}/settings`, () => {
    const rec = settingsAnswer();
    return { ...rec, data: rec };
  });
  r.put(`${P}/settings`, (ctx) => {
    requirePermission(db, ctx, 'pos.settings.manage');
    tx(db, () => writeSettings(db, ctx.body));
    return { message: 'সেটিংস সংরক্ষিত হয়েছে।', data: settingsAnswer() };
  });
  r.post(`${P}/settings/shop-logo`, (ctx) => {
    requirePermission(db, ctx, 'pos.settings.manage');
    const file = ctx.files.find((f) => f.field === 'file');
    if (!file) throw invalid('file', 'লোগো ফাইল নির্বাচন করুন।');
    if (!/^image\/(png|jpe?g|webp|svg\+xml)$/.test(file.contentType)) throw invalid('file', 'শুধু PNG, JPG, WEBP বা SVG লোগো চলবে।');
    if (file.data.length > 1024 * 1024) throw invalid('file', 'লোগো ১ MB এর বেশি হতে পারবে না।');
    setLogo(db, `data:${file.contentType};base64,${file.data.toString('base64')}`);
    const rec = settingsAnswer();
    return { message: 'লোগো আপলোড হয়েছে।', ...rec, data: rec };
  });
  r.del(`${P}/settings/shop-logo`, (ctx) => {
    requirePermission(db, ctx, 'pos.settings.manage');
    setLogo(db, null);
    const rec = settingsAnswer();
    return { message: 'লোগো মুছে ফেলা হয়েছে।', ...rec, data: rec };
  });

  const ranged = <T>(fn: (from: string, to: string) => T) => (ctx: Ctx) => {
    const { from, to } = dateRange(ctx.query);
    const v = fn(from, to);
    return Array.isArray(v) ? { data: v } : { ...(v as object), data: v };
  };
  r.get(`${P}/reports/overview`, ranged((f, t) => reportOverview(db, f, t)));
  r.get(`${P}/reports/sales-daily`, ranged((f, t) => salesDaily(db, f, t)));
  r.get(`${P}/reports/top-products`, ranged((f, t) => topProducts(db, f, t)));
  r.get(`${P}/reports/expenses`, ranged((f, t) => expenseReport(db, f, t)));
  r.get(`${P}/reports/customer-due`, () => ({ data: db.prepare('SELECT id, name, phone, due_balance FROM customers WHERE deleted_at IS NULL AND due_balance > 0 ORDER BY due_balance DESC').all() }));
  r.get(`${P}/reports/stock-value`, () => {
    const v = stockValue(db);
    return { ...v, data: v };
  });
  r.get(`${P}/reports/pdf`, (ctx) => {
    const { from, to } = dateRange(ctx.query);
    const o = reportOverview(db, from, to);
    return new FileReply('application/pdf', `report-${from}-${to}.pdf`, pdf(`Report ${from} to ${to}`, Object.entries(o).filter(([k]) => k !== 'range').map(([k, v]) => `${k}: ${v}`)));
  });
  r.get(`${P}/reports/excel`, (ctx) => {
    const { from, to } = dateRange(ctx.query);
    const o = reportOverview(db, from, to);
    return new FileReply(XLSX_TYPE, `report-${from}-${to}.xlsx`, xlsx([
      ['field', 'value'], ...Object.entries(o).filter(([k]) => k !== 'range').map(([k, v]) => [k, v as number]),
      [], ['day', 'sales', 'invoices'], ...salesDaily(db, from, to).map((d) => [d.day, d.sales, d.invoices]),
    ], 'Report'));
  });
  r.post(`${P}/reports/send-email`, () => {
    const email = readSettings(db).sms.owner_email;
    if (!email) throw invalid('email', 'সেটিংসে মালিকের ইমেইল দিন।');
    return { message: `রিপোর্ট ${email} ঠিকানায় পাঠানো হয়েছে।` };
  });

  r.get(`${P}/dashboard`, () => {
    const today = todayDhaka();
    const t = reportOverview(db, today, today);
    const low = db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL AND p.is_active = 1 AND p.stock <= p.low_stock_threshold ORDER BY p.stock LIMIT 10`).all() as cat.ProductRow[];
    const lowCount = (db.prepare('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL AND is_active = 1 AND stock <= low_stock_threshold').get() as { n: number }).n;
    const counts = (sql: string) => (db.prepare(sql).get() as { n: number }).n;
    const recent = (db.prepare(`${sales.INVOICE_SELECT} ORDER BY i.id DESC LIMIT 10`).all() as sales.InvoiceRow[]).map((i) => ({
      type: 'sale', id: i.id, reference: i.invoice_number, amount: i.total, status: i.status, payment_method: i.payment_method, created_at: i.created_at,
    }));
    const monthly = [];
    const now = new Date(Date.now() + 6 * 3600_000);
    for (let k = 5; k >= 0; k--) {
      const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - k, 1));
      const first = d.toISOString().slice(0, 10);
      const last = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 0)).toISOString().slice(0, 10);
      const o = reportOverview(db, first, last);
      monthly.push({ month: first.slice(0, 7), label_bn: MONTHS_BN[d.getUTCMonth()], sales: o.sales, profit: o.gross_profit });
    }
    const total = {
      products: counts('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL'),
      suppliers: counts('SELECT COUNT(*) AS n FROM suppliers WHERE deleted_at IS NULL'),
      purchases: counts('SELECT COUNT(*) AS n FROM purchases'),
      customers: counts('SELECT COUNT(*) AS n FROM customers WHERE deleted_at IS NULL'),
      sales: counts("SELECT COUNT(*) AS n FROM invoices WHERE status != 'hold'"),
      stocked: counts('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL AND stock > 0'),
    };
    const d = {
      today_sales: t.sales,
      today_profit: Math.max(0, t.gross_profit),
      today_loss: Math.max(0, -t.gross_profit),
      total_customers: total.customers,
      total_customer_due: t.customer_due,
      total_products: total.products,
      low_stock_count: lowCount,
      low_stock_products: low.map(cat.productRecord),
      total_supplier_due: t.supplier_due,
      top_selling_products: (topProducts(db, today, today, 5) as { product_id: number; name: string; qty_sold: number; revenue: number }[]).map(({ product_id, name, qty_sold, revenue }) => ({ product_id, name, qty_sold, revenue })),
      recent_transactions: recent,
      monthly_graph: monthly,
      pending_store_orders: 0,
      pending_sync_count: 0,
      setup: {
        has_products: total.products > 0, has_suppliers: total.suppliers > 0, has_stock: total.stocked > 0, has_purchases: total.purchases > 0,
        has_customers: total.customers > 0, has_sales: total.sales > 0, total_suppliers: total.suppliers, total_purchases: total.purchases, stocked_products: total.stocked,
      },
    };
    return { ...d, data: d };
  });

  r.get(`${P}/backup/export`, (ctx) => {
    requirePermission(db, ctx, 'pos.settings.manage');
    const dump = {
      products: db.prepare('SELECT * FROM products WHERE deleted_at IS NULL').all(),
      customers: db.prepare('SELECT * FROM customers WHERE deleted_at IS NULL').all(),
      suppliers: db.prepare('SELECT * FROM suppliers WHERE deleted_at IS NULL').all(),
      expenses: db.prepare('SELECT * FROM expenses WHERE deleted_at IS NULL').all(),
      purchases: db.prepare('SELECT * FROM purchases').all(),
      invoices: db.prepare('SELECT * FROM invoices').all(),
    };
    return {
      message: 'ব্যাকআপ তৈরি হয়েছে।',
      data: {
        format: 'nuvark-pos-backup',
        version: 2,
        created_at: stamp(),
        // Not encryption: the stand-in only needs an opaque text it can read back.
        ciphertext: Buffer.from(JSON.stringify(dump), 'utf8').toString('base64'),
        meta: { counts: { products_total: dump.products.length, invoices_total: dump.invoices.length, customers: dump.customers.length } },
      },
    };
  });
  r.post(`${P}/backup/restore`, (ctx) => {
    requirePermission(db, ctx, 'pos.settings.manage');
    const b = ctx.body.backup as Body | undefined;
    if (!b || b.format !== 'nuvark-pos-backup' || Number(b.version) !== 2 || typeof b.ciphertext !== 'string' || !b.ciphertext) {
      throw invalid('backup', 'ব্যাকআপ ফাইলটি সঠিক নয়।');
    }
    let dump: Record<string, Body[]>;
    try {
      dump = JSON.parse(Buffer.from(b.ciphertext, 'base64').toString('utf8'));
    } catch {
      throw invalid('backup', 'ব্যাকআপ ফাইলটি পড়া যায়নি।');
    }
    const res = { products_created: 0, products_updated: 0, customers_created: 0, customers_updated: 0, suppliers_created: 0, suppliers_updated: 0, expenses_created: 0, purchases_created: 0, invoices_created: 0 };
    tx(db, () => {
      for (const p of dump.products ?? []) {
        const existing = p.barcode ? (db.prepare('SELECT id FROM products WHERE barcode = ? AND deleted_at IS NULL').get(p.barcode) as { id: number } | undefined) : undefined;
        cat.saveProduct(db, { ...p, selling_price: p.price, is_active: p.is_active === 1, is_online_visible: p.is_online_visible === 1, pos_category_id: null, pos_brand_id: null }, existing?.id ?? null);
        if (existing) res.products_updated++; else res.products_created++;
      }
      for (const c of dump.customers ?? []) {
        const existing = c.phone ? (db.prepare('SELECT id FROM customers WHERE phone = ? AND deleted_at IS NULL').get(c.phone) as { id: number } | undefined) : undefined;
        sales.saveCustomer(db, { name: c.name, phone: c.phone, email: c.email, address: c.address, credit_limit: c.credit_limit }, existing?.id ?? null);
        if (existing) res.customers_updated++; else res.customers_created++;
      }
      for (const s of dump.suppliers ?? []) {
        const existing = db.prepare('SELECT id FROM suppliers WHERE name = ? AND deleted_at IS NULL').get(s.name) as { id: number } | undefined;
        books.saveSupplier(db, { name: s.name, phone: s.phone, email: s.email, address: s.address }, existing?.id ?? null);
        if (existing) res.suppliers_updated++; else res.suppliers_created++;
      }
      if (ctx.body.include_transactions === true) {
        for (const e of dump.expenses ?? []) {
          books.saveExpense(db, { category: e.category, amount: e.amount, description: e.description, paid_by: e.paid_by, expense_date: e.expense_date }, null);
          res.expenses_created++;
        }
      }
    });
    return { message: 'ব্যাকআপ থেকে পুনরুদ্ধার সম্পন্ন।', data: res };
  });
}

// ---- SMS, branches, version, notifications, store ---------------------------------

const SMS_START_BALANCE = 500;

function smsBalance(db: DB): number {
  const used = (db.prepare('SELECT COUNT(*) AS n FROM sms_log').get() as { n: number }).n;
  return Math.max(0, SMS_START_BALANCE - used);
}

/** Test-mode SMS: logged, never sent. */
function sendSms(db: DB, items: { to: string; message: string }[]): number {
  if (items.length > smsBalance(db)) throw invalid('balance', 'SMS ব্যালেন্স যথেষ্ট নয়।');
  const ins = db.prepare('INSERT INTO sms_log (recipient, message, created_at) VALUES (?, ?, ?)');
  for (const it of items) {
    if (!/^\+?[0-9]{5,15}$/.test(it.to.replace(/[\s-]/g, ''))) throw invalid('to', `মোবাইল নম্বর সঠিক নয়: ${it.to}`);
    if (!it.message.trim()) throw invalid('message', 'মেসেজ লিখুন।');
  }
  tx(db, () => items.forEach((it) => ins.run(it.to, it.message, stamp())));
  return smsBalance(db);
}

function registerMisc(r: Router, db: DB): void {
  r.get('/api/v1/sms/balance', () => ({ balance: smsBalance(db), sms_mock: true, sms_live: false, data: { balance: smsBalance(db) } }));
  r.post('/api/v1/sms/send', (ctx) => {
    const balance = sendSms(db, [{ to: trimmed(ctx.body.to) ?? '', message: text(ctx.body.message) ?? '' }]);
    return { message: 'SMS পাঠানো হয়েছে (টেস্ট মোড)।', balance };
  });
  r.post('/api/v1/sms/send-bulk', (ctx) => {
    const items = ctx.body.items;
    if (!Array.isArray(items) || items.length === 0) throw invalid('items', 'প্রাপক নির্বাচন করুন।');
    const balance = sendSms(db, items.map((it) => ({ to: trimmed((it as Body)?.to) ?? '', message: text((it as Body)?.message) ?? '' })));
    return { message: `${items.length}টি SMS পাঠানো হয়েছে (টেস্ট মোড)।`, balance };
  });

  r.get(`${P}/branches`, () => ({ data: db.prepare('SELECT id, name, is_default = 1 AS is_default FROM branches ORDER BY id').all().map((b) => ({ ...(b as object), is_default: (b as { is_default: number }).is_default === 1 })) }));

  r.get('/api/v1/software/pos/desktop-version', () => ({
    latest_version: process.env.DEVCLOUD_DESKTOP_VERSION ?? '0.1.0',
    title_bn: 'নুভার্ক POS ডেস্কটপ',
    changelog_bn: 'উন্নয়ন সংস্করণ।',
    download_url: 'https://example.invalid/nuvark-pos/download',
    is_mandatory: false,
  }), { auth: false });

  const notifRows = (ctx: Ctx) => db.prepare('SELECT * FROM notifications WHERE user_id IS NULL OR user_id = ? ORDER BY id DESC LIMIT 50').all(ctx.userId) as { id: number; read_at: string | null }[];
  r.get('/api/v1/notifications/unread-count', (ctx) => {
    const count = notifRows(ctx).filter((n) => !n.read_at).length;
    return { count, unread_count: count, data: { count } };
  });
  r.get('/api/v1/notifications', (ctx) => ({ data: notifRows(ctx).map((n) => ({ ...n, is_read: n.read_at !== null, read: n.read_at !== null })) }));
  r.post('/api/v1/notifications/:id/read', (ctx) => {
    db.prepare('UPDATE notifications SET read_at = COALESCE(read_at, ?) WHERE id = ?').run(stamp(), idParam(ctx));
    return { message: 'পড়া হয়েছে।' };
  });
  r.post('/api/v1/notifications/read-all', () => {
    db.prepare('UPDATE notifications SET read_at = ? WHERE read_at IS NULL').run(stamp());
    return { message: 'সব পড়া হয়েছে।' };
  });

  r.get(`${P}/store-orders`, () => ({ data: [], meta: { current_page: 1, last_page: 1, per_page: 15, total: 0 } }));
  r.get(`${P}/store-orders/pending-count`, () => ({ count: 0, data: { count: 0 } }));
  r.get(`${P}/store-order-stats`, () => ({ data: { pending: 0, processing: 0, delivered: 0, cancelled: 0 } }));
}

export { HttpError };
