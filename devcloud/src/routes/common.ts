// What every route file shares: the path prefix, id parameters, the web actor
// and one transaction per write.
import type { DB } from '../db.js';
import { notFound, type Ctx } from '../http.js';
import type { Actor } from '../actor.js';
import { intLoose } from '../util.js';

export const P = '/api/v1/softwares/pos';

export const idParam = (ctx: Ctx, name = 'id'): number => {
  const n = intLoose(ctx.params[name]);
  if (n === null || n < 1) throw notFound();
  return n;
};

export const web = (ctx: Ctx): Actor => ({ userId: ctx.userId, source: 'web' });

/** A write and its answer in one transaction. */
export function tx<T>(db: DB, fn: () => T): T {
  return db.transaction(fn)();
}
