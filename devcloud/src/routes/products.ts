// Products, categories, brands and the product import.
import crypto from 'node:crypto';
import type { DB } from '../db.js';
import { FileReply, invalid, notFound, type Body, type Router } from '../http.js';
import * as cat from '../catalog.js';
import { importRows } from '../sync.js';
import { XLSX_TYPE, readCsv, readXlsx, xlsx } from '../files.js';
import { intLoose, likeAny, meta, pageArgs, stamp, todayDhaka, trimmed } from '../util.js';
import { P, idParam, tx } from './common.js';

export function registerProducts(r: Router, db: DB): void {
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
    if (catId !== null) {
      where.push('p.pos_category_id = ?');
      args.push(catId);
    }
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
      .prepare(
        `SELECT COUNT(*) AS "all", SUM(is_active = 1 AND stock <= low_stock_threshold) AS low, SUM(is_active = 0) AS inactive FROM products WHERE deleted_at IS NULL`,
      )
      .get() as { all: number; low: number | null; inactive: number | null };
    return {
      data: rows.map(cat.productRecord),
      meta: meta(pa, total),
      counts: { all: counts.all, low: counts.low ?? 0, inactive: counts.inactive ?? 0 },
    };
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
    if (catId !== null) {
      where.push('p.pos_category_id = ?');
      args.push(catId);
    }
    if (q.get('uncategorized') === '1') where.push('p.pos_category_id IS NULL');
    const brandId = intLoose(q.get('brand_id'));
    if (brandId !== null) {
      where.push('p.pos_brand_id = ?');
      args.push(brandId);
    }
    if (q.get('unbranded') === '1') where.push('p.pos_brand_id IS NULL');
    const sql = `${cat.PRODUCT_SELECT} WHERE ${where.join(' AND ')}`;
    const rows = db.prepare(`${sql} ORDER BY p.name LIMIT ?`).all(...args, limit) as cat.ProductRow[];
    const narrowed = search || catId !== null || brandId !== null || q.has('uncategorized') || q.has('unbranded') || limitRaw;
    if (!narrowed) return { data: rows.map(cat.productRecord) };
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    return { data: rows.map(cat.productRecord), meta: { total, limit } };
  });

  r.get(`${P}/products/barcode/:code`, (ctx) => {
    const p = db
      .prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL AND (p.barcode = @v OR p.sku = @v) ORDER BY p.barcode = @v DESC LIMIT 1`)
      .get({ v: ctx.params.code }) as cat.ProductRow | undefined;
    if (!p) throw notFound('এই বারকোডে কোনো পণ্য পাওয়া যায়নি।');
    return { data: cat.productRecord(p) };
  });

  r.post(`${P}/products`, (ctx) => ({ message: 'পণ্য যোগ হয়েছে।', data: tx(db, () => cat.saveProduct(db, ctx.body, null)) }));
  r.get(`${P}/products/:id`, (ctx) => ({ data: cat.getProduct(db, idParam(ctx)) }));
  r.put(`${P}/products/:id`, (ctx) => ({
    message: 'পণ্য হালনাগাদ হয়েছে।',
    data: tx(db, () => cat.saveProduct(db, ctx.body, idParam(ctx))),
  }));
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
  r.put(`${P}/categories/:id`, (ctx) => ({
    message: 'ক্যাটাগরি হালনাগাদ হয়েছে।',
    data: tx(db, () => cat.saveCategory(db, ctx.body, idParam(ctx))),
  }));
  r.del(`${P}/categories/:id`, (ctx) => {
    tx(db, () => cat.deleteCategory(db, idParam(ctx)));
    return { message: 'ক্যাটাগরি মুছে ফেলা হয়েছে।' };
  });
  r.get(`${P}/brands`, () => ({ data: cat.listBrands(db) }));
  r.post(`${P}/brands`, (ctx) => ({ message: 'ব্র্যান্ড যোগ হয়েছে।', data: tx(db, () => cat.createBrand(db, ctx.body)) }));

  // The workbook's header texts, in the template's order; the export writes
  // the same headers so an exported file imports again as it is.
  const IMPORT_HEADERS = [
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
    'Batch Number',
    'Tax (%)',
    'Description',
    'Image URL',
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
    // older snake_case files still read
    purchase_price: 'purchase_price',
    selling_price: 'selling_price',
    wholesale_price: 'wholesale_price',
    low_stock_threshold: 'low_stock_threshold',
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

  r.get(
    `${P}/products/import/template`,
    () =>
      new FileReply(
        XLSX_TYPE,
        'nuvark-pos-product-import-template.xlsx',
        xlsx([IMPORT_HEADERS, ['মিনিকেট চাল ৫ কেজি', 'RICE-5', '', 'চাল ও ডাল', '', 'bag', 380, 420, 400, 20, 5, '', '', 0, '', '']]),
      ),
  );

  r.get(`${P}/products/export`, () => {
    const rows = db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL ORDER BY p.id`).all() as cat.ProductRow[];
    return new FileReply(
      XLSX_TYPE,
      `nuvark-pos-products-${todayDhaka()}.xlsx`,
      xlsx(
        [
          ['ID', ...IMPORT_HEADERS],
          ...rows.map((p) => [
            p.id,
            p.name,
            p.sku,
            p.barcode,
            p.c_name ?? '',
            p.b_name ?? '',
            p.unit,
            p.purchase_price,
            p.price,
            p.wholesale_price,
            p.stock,
            p.low_stock_threshold,
            p.expiry_date ?? '',
            '',
            '',
            '',
            '',
          ]),
        ],
        'Products',
      ),
    );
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
    if (!fields.includes('name') || !fields.includes('selling_price'))
      throw invalid('file', 'Product Name ও Selling Price কলাম থাকতে হবে। টেমপ্লেট ডাউনলোড করুন।');
    const data = table
      .slice(1)
      .map((cells, i) => ({ cells, rowNo: i + 2 }))
      .filter(({ cells }) => cells.some((c) => (c ?? '').trim() !== ''));
    if (data.length > 10_000) throw invalid('file', 'সর্বোচ্চ ১০,০০০ সারি ইমপোর্ট করা যাবে।');
    const seenBarcodes = new Set<string>();
    const seenSkus = new Set<string>();
    const rows = data.map(({ cells, rowNo }) => {
      const get = (k: string) => (fields.indexOf(k) >= 0 ? (cells[fields.indexOf(k)] ?? '').trim() : '');
      const row: Body = {
        row: rowNo,
        name: get('name'),
        sku: get('sku') || null,
        barcode: get('barcode') || null,
        unit: get('unit') || 'pcs',
      };
      let reason: string | null = null;
      if (!row.name) reason = 'Missing Product Name';
      for (const k of ['purchase_price', 'selling_price']) {
        const n = wholeNumber(get(k), true);
        row[k] = n;
        if (!reason && (n === null || Number.isNaN(n))) reason = 'Invalid Price';
      }
      for (const [k, why] of [
        ['wholesale_price', 'Invalid Wholesale Price'],
        ['stock', 'Invalid Stock'],
        ['low_stock_threshold', 'Invalid Low Stock Alert'],
      ] as const) {
        const n = wholeNumber(get(k), k === 'wholesale_price');
        row[k] = n;
        if (!reason && Number.isNaN(n)) reason = why;
      }
      if (row.stock === null) row.stock = 0;
      let existing: { id: number } | undefined;
      let dupBy = '';
      if (row.barcode) {
        if (!reason && seenBarcodes.has(row.barcode as string)) reason = 'Duplicate Barcode';
        else if (!reason)
          existing = db.prepare('SELECT id FROM products WHERE deleted_at IS NULL AND barcode = ?').get(row.barcode) as
            { id: number } | undefined;
        if (existing) dupBy = 'Duplicate Barcode';
        seenBarcodes.add(row.barcode as string);
      }
      if (row.sku && !reason && !existing) {
        if (seenSkus.has(row.sku as string)) reason = 'Duplicate SKU';
        else
          existing = db.prepare('SELECT id FROM products WHERE deleted_at IS NULL AND sku = ?').get(row.sku) as { id: number } | undefined;
        if (existing) dupBy = 'Duplicate SKU';
        seenSkus.add(row.sku as string);
      }
      const catName = get('category');
      if (catName && !reason) {
        const c = db
          .prepare('SELECT id FROM categories WHERE (lower(name) = lower(@v) OR lower(name_bn) = lower(@v)) AND deleted_at IS NULL')
          .get({ v: catName }) as { id: number } | undefined;
        row.pos_category_id = c?.id ?? null;
      }
      row._status = reason ? 'error' : existing ? 'duplicate' : 'ok';
      row.status = reason ? reason : existing ? dupBy : 'Valid';
      row.reason = reason ?? (existing ? row.status : '');
      row._row = rowNo;
      if (existing) row.existing_product_id = existing.id;
      for (const k of ['purchase_price', 'selling_price', 'wholesale_price', 'stock', 'low_stock_threshold'])
        if (Number.isNaN(row[k])) row[k] = null;
      return row;
    });
    const errors = rows.filter((x) => x._status === 'error');
    const token = crypto.randomUUID();
    const importRows = rows.filter((x) => x._status !== 'error');
    db.prepare('INSERT INTO import_batches (token, rows, errors, created_at) VALUES (?, ?, ?, ?)').run(
      token,
      JSON.stringify(importRows),
      JSON.stringify(errors),
      stamp(),
    );
    return {
      data: {
        token,
        summary: {
          total: rows.length,
          valid: importRows.length,
          errors: errors.length,
          duplicates: rows.filter((x) => x._status === 'duplicate').length,
        },
        preview: rows.slice(0, 100).map((x) => ({
          row: x.row,
          name: x.name,
          barcode: x.barcode,
          selling_price: x.selling_price,
          status: x.status,
          reason: x.reason,
        })),
        error_report_token: errors.length ? token : null,
        import_rows: importRows,
      },
    };
  });

  r.post(`${P}/products/import/execute`, (ctx) => {
    const token = trimmed(ctx.body.token);
    const batch = token
      ? (db.prepare('SELECT * FROM import_batches WHERE token = ?').get(token) as
          | { rows: string; errors: string; position: number; imported: number; skipped: number; failed: number; created_at: string }
          | undefined)
      : undefined;
    if (!batch) throw invalid('token', 'ইমপোর্ট টোকেন পাওয়া যায়নি — আবার প্রিভিউ করুন।');
    const mode = ctx.body.duplicate_mode === 'update' ? 'update' : 'skip';
    const rows = JSON.parse(batch.rows) as unknown[];
    // Runs in slices so the client shows progress, as a large import does.
    const slice = rows.slice(batch.position, batch.position + 200);
    const c = importRows(db, slice, mode === 'update');
    const position = batch.position + slice.length;
    const done = position >= rows.length;
    db.prepare(
      'UPDATE import_batches SET position = ?, imported = imported + ?, skipped = skipped + ?, failed = failed + ? WHERE token = ?',
    ).run(position, c.imported, c.skipped, c.failed, token);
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
    return new FileReply(
      XLSX_TYPE,
      'nuvark-import-errors.xlsx',
      xlsx([
        ['Row', 'Product Name', 'Barcode', 'Reason'],
        ...errors.map((e) => [e.row as number, e.name as string, e.barcode as string, e.reason as string]),
      ]),
    );
  });
}
