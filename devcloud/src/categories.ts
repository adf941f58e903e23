// Product categories and brands: listed with their product counts, created,
// renamed and removed.
import type { DB } from './db.js';
import { invalid, notFound, type Body } from './http.js';
import { stamp, trimmed } from './util.js';

export function categoryRecord(c: {
  id: number;
  name: string;
  name_bn: string | null;
  is_active: number;
  updated_at: string;
  products_count?: number;
}) {
  return {
    id: c.id,
    name: c.name,
    name_bn: c.name_bn,
    is_active: c.is_active === 1,
    products_count: c.products_count ?? 0,
    updated_at: c.updated_at,
  };
}

export function listCategories(db: DB) {
  const rows = db
    .prepare(
      `SELECT c.*, (SELECT COUNT(*) FROM products p WHERE p.pos_category_id = c.id AND p.deleted_at IS NULL) AS products_count
       FROM categories c WHERE c.deleted_at IS NULL ORDER BY c.name`,
    )
    .all() as Parameters<typeof categoryRecord>[0][];
  return rows.map(categoryRecord);
}

export function saveCategory(db: DB, body: Body, id: number | null) {
  const cur =
    id === null
      ? undefined
      : (db.prepare('SELECT * FROM categories WHERE id = ? AND deleted_at IS NULL').get(id) as
          Parameters<typeof categoryRecord>[0] | undefined);
  if (id !== null && !cur) throw notFound('ক্যাটাগরি পাওয়া যায়নি।');
  const name = 'name' in body ? trimmed(body.name) : (cur?.name ?? null);
  if (!name) throw invalid('name', 'ক্যাটাগরির নাম দিন।');
  const nameBn = 'name_bn' in body ? trimmed(body.name_bn) : (cur?.name_bn ?? null);
  const active = typeof body.is_active === 'boolean' ? body.is_active : cur ? cur.is_active === 1 : true;
  const clash = db.prepare('SELECT id FROM categories WHERE lower(name) = lower(?) AND deleted_at IS NULL AND id IS NOT ?').get(name, id);
  if (clash) throw invalid('name', 'এই নামে ক্যাটাগরি আগেই আছে।');
  const now = stamp();
  if (id === null) {
    id = Number(
      db.prepare('INSERT INTO categories (name, name_bn, is_active, updated_at) VALUES (?,?,?,?)').run(name, nameBn, active ? 1 : 0, now)
        .lastInsertRowid,
    );
  } else {
    db.prepare('UPDATE categories SET name=?, name_bn=?, is_active=?, updated_at=? WHERE id=?').run(name, nameBn, active ? 1 : 0, now, id);
  }
  return listCategories(db).find((c) => c.id === id)!;
}

export function deleteCategory(db: DB, id: number): void {
  if (!db.prepare('SELECT 1 FROM categories WHERE id = ? AND deleted_at IS NULL').get(id)) throw notFound('ক্যাটাগরি পাওয়া যায়নি।');
  const now = stamp();
  // Its products stay, uncategorised; they are changed rows for the next pull.
  db.prepare('UPDATE products SET pos_category_id = NULL, updated_at = ? WHERE pos_category_id = ?').run(now, id);
  db.prepare('UPDATE categories SET deleted_at = ?, updated_at = ? WHERE id = ?').run(now, now, id);
}

export function listBrands(db: DB) {
  return db
    .prepare(
      `SELECT b.id, b.name, b.updated_at, (SELECT COUNT(*) FROM products p WHERE p.pos_brand_id = b.id AND p.deleted_at IS NULL) AS products_count
       FROM brands b WHERE b.deleted_at IS NULL ORDER BY b.name`,
    )
    .all();
}

export function createBrand(db: DB, body: Body) {
  const name = trimmed(body.name);
  if (!name) throw invalid('name', 'ব্র্যান্ডের নাম দিন।');
  if (db.prepare('SELECT 1 FROM brands WHERE lower(name) = lower(?) AND deleted_at IS NULL').get(name)) {
    throw invalid('name', 'এই নামে ব্র্যান্ড আগেই আছে।');
  }
  const id = Number(db.prepare('INSERT INTO brands (name, updated_at) VALUES (?, ?)').run(name, stamp()).lastInsertRowid);
  return (listBrands(db) as { id: number }[]).find((b) => b.id === id)!;
}
