import type { DB } from './db.js';
import { HttpError } from './http.js';
import { isInt } from './util.js';

/** Who makes a change, and through which door: the web API or a desktop push. */
export interface Actor {
  userId: number | null;
  source: 'web' | 'desktop';
}

export type Entity = 'product' | 'supplier' | 'purchase' | 'expense' | 'quotation';

const LABEL: Record<Entity, string> = {
  product: 'পণ্য',
  supplier: 'সাপ্লায়ার',
  purchase: 'ক্রয়',
  expense: 'খরচ',
  quotation: 'কোটেশন',
};

/** A refusal of one pushed row; the push answers it as `rejected` with this reason. */
export function reject(reason: string, field = 'message'): HttpError {
  return new HttpError(422, reason, { [field]: [reason] });
}

export function rememberLocalId(db: DB, actor: Actor, entity: Entity, localId: unknown, serverId: number): void {
  if (actor.userId === null || !isInt(localId) || localId >= 0) return;
  db.prepare(
    `INSERT INTO local_ids (user_id, entity, local_id, server_id) VALUES (?, ?, ?, ?)
     ON CONFLICT(user_id, entity, local_id) DO UPDATE SET server_id = excluded.server_id`,
  ).run(actor.userId, entity, localId, serverId);
}

/**
 * A positive id is a server id. A negative one names an object the desktop
 * created offline; it is known here once that object's create was accepted.
 */
export function resolveId(db: DB, actor: Actor, entity: Entity, id: number): number {
  if (id > 0) return id;
  if (id < 0 && actor.userId !== null) {
    const row = db
      .prepare('SELECT server_id FROM local_ids WHERE user_id = ? AND entity = ? AND local_id = ?')
      .get(actor.userId, entity, id) as { server_id: number } | undefined;
    if (row) return row.server_id;
  }
  if (id < 0) {
    throw reject(`অজানা লোকাল ${LABEL[entity]} আইডি ${id} — এটি তৈরির পরিবর্তন এখনও সার্ভারে পৌঁছায়নি।`);
  }
  throw reject(`${LABEL[entity]} আইডি দরকার।`);
}

/** The id under the first present key, resolved; null when none is present. */
export function idFrom(db: DB, actor: Actor, entity: Entity, body: Record<string, unknown>, keys: string[]): number | null {
  for (const k of keys) {
    if (k in body && body[k] !== null && body[k] !== undefined) {
      const v = body[k];
      const n = isInt(v) ? v : typeof v === 'string' && /^-?\d+$/.test(v) ? Number(v) : NaN;
      if (!Number.isSafeInteger(n) || n === 0) throw reject(`${LABEL[entity]} আইডি দরকার।`);
      return resolveId(db, actor, entity, n);
    }
  }
  return null;
}
