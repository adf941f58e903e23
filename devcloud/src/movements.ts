// Stock movement records: the row as read with its product, user and branch
// names, the record the screens show, and a damaged item's disposition.
import type { DB } from './db.js';
import { invalid, notFound } from './http.js';
import { stamp } from './util.js';

export interface MovementRow {
  id: number;
  pos_product_id: number;
  type: string;
  quantity: number;
  stock_before: number;
  stock_after: number;
  reason: string | null;
  reference: string | null;
  note: string | null;
  disposition: string | null;
  pos_branch_id: number | null;
  user_id: number | null;
  source: string;
  created_at: string;
  updated_at: string;
  product_name?: string;
  unit?: string | null;
  user_name?: string | null;
  branch_name?: string | null;
}

export const MOVEMENT_SELECT = `
SELECT m.*, p.name AS product_name, p.unit AS unit, u.name AS user_name, br.name AS branch_name
FROM stock_movements m
LEFT JOIN products p ON p.id = m.pos_product_id
LEFT JOIN users u ON u.id = m.user_id
LEFT JOIN branches br ON br.id = m.pos_branch_id`;

export function movementRecord(m: MovementRow) {
  return {
    id: m.id,
    number: `ADJ-${String(m.id).padStart(6, '0')}`,
    pos_product_id: m.pos_product_id,
    product_name: m.product_name ?? null,
    product: { id: m.pos_product_id, name: m.product_name ?? null, unit: m.unit ?? null },
    unit: m.unit ?? null,
    type: m.type,
    quantity: m.quantity,
    stock_before: m.stock_before,
    stock_after: m.stock_after,
    previous_stock: m.stock_before,
    new_stock: m.stock_after,
    difference: m.stock_after - m.stock_before,
    reason: m.reason,
    reference: m.reference,
    note: m.note,
    disposition: m.disposition,
    pos_branch_id: m.pos_branch_id,
    branch_name: m.branch_name ?? null,
    adjusted_by: m.user_name ?? null,
    device: m.source === 'desktop' ? 'ডেস্কটপ' : 'ওয়েব',
    status: 'completed',
    created_at: m.created_at,
    updated_at: m.updated_at,
  };
}

export function getMovement(db: DB, id: number) {
  const m = db.prepare(`${MOVEMENT_SELECT} WHERE m.id = ?`).get(id) as MovementRow | undefined;
  if (!m) throw notFound('স্টক মুভমেন্ট পাওয়া যায়নি।');
  return movementRecord(m);
}

export function setDisposition(db: DB, id: number, disposition: unknown) {
  const m = db.prepare('SELECT * FROM stock_movements WHERE id = ?').get(id) as MovementRow | undefined;
  if (!m) throw notFound('স্টক মুভমেন্ট পাওয়া যায়নি।');
  if (m.type !== 'damage') throw invalid('disposition', 'শুধু নষ্ট পণ্যের নিষ্পত্তি করা যায়।');
  if (disposition !== 'disposed' && disposition !== 'supplier_return') {
    throw invalid('disposition', 'নিষ্পত্তি disposed বা supplier_return হতে হবে।');
  }
  db.prepare('UPDATE stock_movements SET disposition = ?, updated_at = ? WHERE id = ?').run(disposition, stamp(), id);
  return getMovement(db, id);
}
