// Product rows from an import, as a queued desktop change or straight from
// the online import: checked rows saved, new categories and brands made.
import type { DB } from './db.js';
import type { Body } from './http.js';
import { rememberLocalId, type Actor } from './actor.js';
import { createBrand, saveCategory, saveProduct } from './catalog.js';
import { intLoose, text, trimmed } from './util.js';

/** Product rows from an import (a mutation or the online import). */
export function importRows(db: DB, rows: unknown[], update: boolean, actor?: Actor) {
  const productIds: { local_product_id: number; product_id: number }[] = [];
  let imported = 0;
  let skipped = 0;
  let failed = 0;
  for (const raw of rows) {
    const r = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const status = text(r._status) ?? 'ok';
    if (status === 'error') {
      failed++;
      continue;
    }
    if (status === 'duplicate' && !update) {
      skipped++;
      continue;
    }
    const fields: Body = {};
    for (const k of [
      'name',
      'sku',
      'barcode',
      'unit',
      'purchase_price',
      'selling_price',
      'wholesale_price',
      'stock',
      'low_stock_threshold',
      'pos_category_id',
      'pos_brand_id',
    ]) {
      if (k in r && r[k] !== null && r[k] !== '') fields[k] = r[k];
    }
    const existing = intLoose(r.existing_product_id);
    try {
      // A row checked on the desktop names the category or brand to create.
      const newCategory = trimmed(r._create_category);
      if (newCategory && fields.pos_category_id === undefined) {
        const c = db
          .prepare('SELECT id FROM categories WHERE deleted_at IS NULL AND (lower(name) = lower(?) OR lower(name_bn) = lower(?))')
          .get(newCategory, newCategory) as { id: number } | undefined;
        fields.pos_category_id = c ? c.id : (saveCategory(db, { name: newCategory }, null) as { id: number }).id;
      }
      const newBrand = trimmed(r._create_brand);
      if (newBrand && fields.pos_brand_id === undefined) {
        const b = db.prepare('SELECT id FROM brands WHERE deleted_at IS NULL AND lower(name) = lower(?)').get(newBrand) as
          { id: number } | undefined;
        fields.pos_brand_id = b ? b.id : (createBrand(db, { name: newBrand }) as { id: number }).id;
      }
      const saved = db.transaction(() =>
        saveProduct(db, fields, status === 'duplicate' && existing !== null && existing > 0 ? existing : null),
      )();
      // A row that made a product on the desktop names its local id: answer the pair.
      const localId = intLoose(r.local_product_id);
      if (actor && localId !== null && localId < 0) {
        rememberLocalId(db, actor, 'product', localId, saved.id);
        productIds.push({ local_product_id: localId, product_id: saved.id });
      }
      imported++;
    } catch {
      failed++;
    }
  }
  return { imported, skipped, failed, done: true, ...(productIds.length ? { product_ids: productIds } : {}) };
}
