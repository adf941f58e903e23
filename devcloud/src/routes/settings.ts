// Shop settings, the shop logo and the back-office backup.
import type { DB } from '../db.js';
import { invalid, type Body, type Router } from '../http.js';
import { requirePermission } from '../auth.js';
import * as cat from '../catalog.js';
import * as customers from '../customers.js';
import * as books from '../books.js';
import { readSettings, setLogo, writeSettings } from '../settings.js';
import { stamp } from '../util.js';
import { P, tx } from './common.js';

export function registerSettings(r: Router, db: DB): void {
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
    const res = {
      products_created: 0,
      products_updated: 0,
      customers_created: 0,
      customers_updated: 0,
      suppliers_created: 0,
      suppliers_updated: 0,
      expenses_created: 0,
      purchases_created: 0,
      invoices_created: 0,
    };
    tx(db, () => {
      for (const p of dump.products ?? []) {
        const existing = p.barcode
          ? (db.prepare('SELECT id FROM products WHERE barcode = ? AND deleted_at IS NULL').get(p.barcode) as { id: number } | undefined)
          : undefined;
        cat.saveProduct(
          db,
          {
            ...p,
            selling_price: p.price,
            is_active: p.is_active === 1,
            is_online_visible: p.is_online_visible === 1,
            pos_category_id: null,
            pos_brand_id: null,
          },
          existing?.id ?? null,
        );
        if (existing) res.products_updated++;
        else res.products_created++;
      }
      for (const c of dump.customers ?? []) {
        const existing = c.phone
          ? (db.prepare('SELECT id FROM customers WHERE phone = ? AND deleted_at IS NULL').get(c.phone) as { id: number } | undefined)
          : undefined;
        customers.saveCustomer(
          db,
          { name: c.name, phone: c.phone, email: c.email, address: c.address, credit_limit: c.credit_limit },
          existing?.id ?? null,
        );
        if (existing) res.customers_updated++;
        else res.customers_created++;
      }
      for (const s of dump.suppliers ?? []) {
        const existing = db.prepare('SELECT id FROM suppliers WHERE name = ? AND deleted_at IS NULL').get(s.name) as
          { id: number } | undefined;
        books.saveSupplier(db, { name: s.name, phone: s.phone, email: s.email, address: s.address }, existing?.id ?? null);
        if (existing) res.suppliers_updated++;
        else res.suppliers_created++;
      }
      if (ctx.body.include_transactions === true) {
        for (const e of dump.expenses ?? []) {
          books.saveExpense(
            db,
            { category: e.category, amount: e.amount, description: e.description, paid_by: e.paid_by, expense_date: e.expense_date },
            null,
          );
          res.expenses_created++;
        }
      }
    });
    return { message: 'ব্যাকআপ থেকে পুনরুদ্ধার সম্পন্ন।', data: res };
  });
}
