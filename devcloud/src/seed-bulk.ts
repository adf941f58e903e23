// A large generated catalogue on top of the demo shop, for work on big shops.
import type { DB } from './db.js';
import { ean13For } from './catalog.js';
import { rng } from './seed-data.js';
import { stamp } from './util.js';

const BULK_WORDS = [
  'চাল',
  'ডাল',
  'তেল',
  'চিনি',
  'লবণ',
  'আটা',
  'ময়দা',
  'সুজি',
  'বিস্কুট',
  'সাবান',
  'শ্যাম্পু',
  'চা',
  'কফি',
  'দুধ',
  'জুস',
  'নুডলস',
  'মসলা',
  'ডিটারজেন্ট',
];

const BULK_BRANDS = ['প্রাণ', 'স্কয়ার', 'এসিআই', 'তীর', 'ফ্রেশ'];

/** Adds `count` generated products (for large-catalogue work), in one transaction. */
export function seedProducts(db: DB, count: number): void {
  const rand = rng(count);
  const start = (db.prepare('SELECT COALESCE(MAX(id), 0) AS m FROM products').get() as { m: number }).m;
  const cats = (db.prepare('SELECT id FROM categories WHERE deleted_at IS NULL').all() as { id: number }[]).map((c) => c.id);
  const now = stamp();
  const insert = db.prepare(
    `INSERT INTO products (name, sku, barcode, unit, price, purchase_price, wholesale_price, stock, low_stock_threshold, pos_category_id, pos_brand_id, is_active, created_at, updated_at)
     VALUES (?,?,?,?,?,?,?,?,5,?,?,1,?,?)`,
  );
  db.transaction(() => {
    // A few brands, so that the brand filter and the wholesale tier have something to show.
    const brandIds: number[] = [];
    const addBrand = db.prepare('INSERT INTO brands (name, updated_at) VALUES (?, ?)');
    for (const name of BULK_BRANDS) {
      const found = db.prepare('SELECT id FROM brands WHERE lower(name) = lower(?) AND deleted_at IS NULL').get(name) as
        { id: number } | undefined;
      brandIds.push(found ? found.id : Number(addBrand.run(name, now).lastInsertRowid));
    }
    for (let k = 1; k <= count; k++) {
      const n = start + k;
      const price = 10 + Math.floor(rand() * 2000);
      const wholesale = k % 2 === 0 ? Math.round(price * 0.9) : null;
      const brand = k % 3 === 0 ? null : brandIds[k % brandIds.length];
      insert.run(
        `${BULK_WORDS[k % BULK_WORDS.length]} আইটেম ${n}`,
        `BULK-${n}`,
        ean13For(500000000 + n),
        'পিস',
        price,
        Math.round(price * 0.8),
        wholesale,
        Math.floor(rand() * 200),
        cats.length ? cats[k % cats.length] : null,
        brand,
        now,
        now,
      );
    }
  })();
}
