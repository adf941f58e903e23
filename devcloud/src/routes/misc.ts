// Branches, the desktop version, notifications and the online store.
import type { DB } from '../db.js';
import type { Ctx, Router } from '../http.js';
import { stamp } from '../util.js';
import { P, idParam } from './common.js';

export function registerMisc(r: Router, db: DB): void {
  r.get(`${P}/branches`, () => ({
    data: db
      .prepare('SELECT id, name, is_default = 1 AS is_default FROM branches ORDER BY id')
      .all()
      .map((b) => ({ ...(b as object), is_default: (b as { is_default: number }).is_default === 1 })),
  }));

  r.get(
    '/api/v1/software/pos/desktop-version',
    () => ({
      latest_version: process.env.DEVCLOUD_DESKTOP_VERSION ?? '0.1.0',
      title_bn: 'নুভার্ক POS ডেস্কটপ',
      changelog_bn: 'উন্নয়ন সংস্করণ।',
      download_url: 'https://example.invalid/nuvark-pos/download',
      is_mandatory: false,
    }),
    { auth: false },
  );

  const notifRows = (ctx: Ctx) =>
    db.prepare('SELECT * FROM notifications WHERE user_id IS NULL OR user_id = ? ORDER BY id DESC LIMIT 50').all(ctx.userId) as {
      id: number;
      read_at: string | null;
    }[];
  r.get('/api/v1/notifications/unread-count', (ctx) => {
    const count = notifRows(ctx).filter((n) => !n.read_at).length;
    return { count, unread_count: count, data: { count } };
  });
  r.get('/api/v1/notifications', (ctx) => ({
    data: notifRows(ctx).map((n) => ({ ...n, is_read: n.read_at !== null, read: n.read_at !== null })),
  }));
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
