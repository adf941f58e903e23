// The demo shop: a neighbourhood grocery with a realistic spread of data, so
// every screen has something to show on first sign-in.
import type { DB } from './db.js';
import { createUser } from './auth.js';
import { ean13For, saveCategory, createBrand } from './catalog.js';
import { createInvoice } from './sales.js';
import { moveCustomerDue, saveCustomer } from './customers.js';
import { createPurchase, moveSupplierDue, saveExpense, saveSupplier } from './books.js';
import { createQuotation } from './quotes.js';
import { writeSettings } from './settings.js';
import { stamp, todayDhaka } from './util.js';
import type { Actor } from './actor.js';
import { BRANDS, CATALOGUE, CUSTOMERS, rng, SIZE_FACTOR, SUPPLIERS } from './seed-data.js';

export { seedProducts } from './seed-bulk.js';

export interface SeedOptions {
  ownerPassword?: string;
  cashierPassword?: string;
  /** scrypt cost for the demo accounts (tests may lower it). */
  scryptN?: number;
}

export const DEMO_LOGINS = {
  owner: { email: 'owner@nuvark.test', username: 'owner', phone: '01700000001' },
  cashier: { email: 'cashier@nuvark.test', username: 'cashier', phone: '01700000002' },
};

export function seedDemo(db: DB, opts: SeedOptions): void {
  const owner = opts.ownerPassword ?? process.env.DEVCLOUD_OWNER_PASSWORD ?? 'owner1234';
  const cashier = opts.cashierPassword ?? process.env.DEVCLOUD_CASHIER_PASSWORD ?? 'cashier1234';
  const rand = rng(20260301);
  db.transaction(() => {
    const ownerId = createUser(
      db,
      { name: 'রাকিব হাসান', ...DEMO_LOGINS.owner, password: owner, roles: ['owner'], tenantRole: 'owner', owner: true },
      opts.scryptN,
    );
    createUser(
      db,
      { name: 'সজীব আহমেদ', ...DEMO_LOGINS.cashier, password: cashier, roles: ['pos_cashier'], tenantRole: 'pos_cashier', owner: false },
      opts.scryptN,
    );
    const actor: Actor = { userId: ownerId, source: 'web' };
    const now = stamp();
    db.prepare('INSERT INTO branches (name, is_default, updated_at) VALUES (?, 1, ?), (?, 0, ?)').run('প্রধান শাখা', now, 'পল্লবী শাখা', now);
    writeSettings(db, {});

    const ecats: [string, string, number][] = [
      ['rent', 'দোকান ভাড়া', 0],
      ['salary', 'কর্মচারীর বেতন', 0],
      ['utility', 'বিদ্যুৎ ও পানি', 0],
      ['transport', 'পরিবহন', 0],
      ['maintenance', 'মেরামত', 0],
      ['marketing', 'বিজ্ঞাপন', 0],
      ['other', 'অন্যান্য', 1],
    ];
    const ec = db.prepare('INSERT INTO expense_categories (id, label_bn, is_active, is_default, updated_at) VALUES (?, ?, 1, ?, ?)');
    for (const [id, label, def] of ecats) ec.run(id, label, def, now);

    const brandIds = BRANDS.map((name) => createBrand(db, { name }).id);
    const productIds: number[] = [];
    const insert = db.prepare(
      `INSERT INTO products (name, sku, barcode, unit, price, purchase_price, wholesale_price, stock, low_stock_threshold, pos_category_id, pos_brand_id, is_active, created_at, updated_at)
       VALUES (?,?,?,?,?,?,?,?,?,?,?,1,?,?)`,
    );
    let n = 0;
    CATALOGUE.forEach((group, gi) => {
      const catId = saveCategory(db, { name: group.catEn, name_bn: group.cat }, null).id;
      for (const [item, base] of group.items) {
        group.sizes.forEach((size, si) => {
          // Two makers for most items, so the catalogue reaches a few hundred lines.
          const makers = si === 0 ? 3 : 2;
          for (let b = 0; b < makers; b++) {
            n++;
            const brand = (gi + b + si) % BRANDS.length;
            const price = Math.max(5, Math.round((base * (SIZE_FACTOR[si] ?? si + 1) * (0.92 + rand() * 0.2)) / 5) * 5);
            const cost = Math.round(price * (0.78 + rand() * 0.1));
            const stock = rand() < 0.08 ? Math.floor(rand() * 4) : 8 + Math.floor(rand() * 120);
            const r = insert.run(
              `${BRANDS[brand]} ${item} ${size}`,
              `SKU-${String(n).padStart(4, '0')}`,
              ean13For(100000 + n),
              group.unit,
              price,
              cost,
              Math.round(price * 0.95),
              stock,
              5,
              catId,
              brandIds[brand],
              now,
              now,
            );
            productIds.push(Number(r.lastInsertRowid));
          }
        });
      }
    });

    const supplierIds = SUPPLIERS.map(([name, phone, address]) => saveSupplier(db, { name, phone, address }, null).id);
    moveSupplierDue(db, supplierIds[4], 3500, 'opening_balance', 'প্রারম্ভিক বাকি', null);
    for (let k = 0; k < 4; k++) {
      const items = [0, 1, 2].map(() => {
        const pid = productIds[Math.floor(rand() * productIds.length)];
        const p = db.prepare('SELECT purchase_price FROM products WHERE id = ?').get(pid) as { purchase_price: number };
        return { pos_product_id: pid, quantity: 10 + Math.floor(rand() * 30), unit_price: p.purchase_price };
      });
      const total = items.reduce((s, i) => s + i.quantity * i.unit_price, 0);
      createPurchase(db, actor, {
        pos_supplier_id: supplierIds[k],
        paid_amount: k % 2 === 0 ? total : Math.round(total * 0.6),
        note: 'ডেমো ক্রয়',
        items,
      });
    }

    const customerIds = CUSTOMERS.map(
      ([name, phone, address], i) => saveCustomer(db, { name, phone, address, credit_limit: i % 5 === 0 ? 10000 : null }, null).id,
    );
    // Past dues carried into the system, and an old one so the risk filters show something.
    [0, 2, 4, 7, 11, 15].forEach((ci, k) =>
      moveCustomerDue(db, customerIds[ci], [1200, 3400, 650, 5600, 980, 7200][k], 'opening_balance', 'পুরাতন খাতার বাকি', null),
    );
    const old = new Date(Date.now() - 45 * 86400_000).toISOString();
    db.prepare('UPDATE customers SET updated_at = ? WHERE id = ?').run(old, customerIds[15]);
    db.prepare('UPDATE ledger_entries SET created_at = ?, updated_at = ? WHERE pos_customer_id = ?').run(old, old, customerIds[15]);

    // A month of sales, some on credit.
    for (let k = 0; k < 40; k++) {
      const lines = 1 + Math.floor(rand() * 4);
      const items = Array.from({ length: lines }, () => ({
        pos_product_id: productIds[Math.floor(rand() * productIds.length)],
        quantity: 1 + Math.floor(rand() * 3),
        discount: 0,
      }));
      const onCredit = k % 6 === 0;
      const customer = onCredit || k % 3 === 0 ? customerIds[k % customerIds.length] : null;
      const id = createInvoice(
        db,
        actor,
        {
          items,
          discount: 0,
          tax_rate: 0,
          payment_method: k % 5 === 0 ? 'bkash' : 'cash',
          status: 'completed',
          pos_customer_id: customer,
          ...(onCredit ? { paid_amount: 0 } : {}),
        },
        { strictStock: false },
      );
      const when = new Date(Date.now() - Math.floor(rand() * 29) * 86400_000 - Math.floor(rand() * 8) * 3600_000).toISOString();
      db.prepare('UPDATE invoices SET created_at = ? WHERE id = ?').run(when, id);
    }
    createInvoice(
      db,
      actor,
      {
        items: [{ pos_product_id: productIds[3], quantity: 2 }],
        status: 'hold',
        payment_method: 'cash',
        paid_amount: 0,
        meta: { pricing_tier: 'retail', wholesale_savings: 0 },
      },
      { strictStock: false },
    );

    const expenses: [string, number, string, number][] = [
      ['rent', 15000, 'মাসিক দোকান ভাড়া', 25],
      ['salary', 12000, 'সহকারীর বেতন', 24],
      ['utility', 2350, 'বিদ্যুৎ বিল', 18],
      ['transport', 600, 'মাল আনার ভ্যান ভাড়া', 9],
      ['transport', 450, 'রিকশা ভাড়া', 4],
      ['maintenance', 1200, 'ফ্রিজ মেরামত', 12],
      ['marketing', 800, 'লিফলেট ছাপানো', 15],
      ['other', 300, 'চা-নাস্তা', 1],
      ['other', 150, 'পলিথিন ব্যাগ', 0],
      ['utility', 500, 'ইন্টারনেট বিল', 6],
    ];
    for (const [category, amount, description, daysAgo] of expenses) {
      saveExpense(
        db,
        { category, amount, description, paid_by: 'cash', expense_date: todayDhaka(new Date(Date.now() - daysAgo * 86400_000)) },
        null,
      );
    }

    for (let k = 0; k < 3; k++) {
      createQuotation(db, actor, {
        pos_customer_id: customerIds[k + 1],
        items: [0, 1].map((j) => {
          const pid = productIds[(k * 17 + j * 5) % productIds.length];
          const p = db.prepare('SELECT price FROM products WHERE id = ?').get(pid) as { price: number };
          return { pos_product_id: pid, quantity: 5 + j * 5, unit_price: p.price, discount: 0 };
        }),
        discount: 50 * k,
        shipping: k === 2 ? 100 : 0,
        tax_rate: k === 1 ? 5 : 0,
        status: ['draft', 'sent', 'accepted'][k],
        quotation_date: todayDhaka(),
        expiry_date: todayDhaka(new Date(Date.now() + 7 * 86400_000)),
        notes: 'দাম ৭ দিনের জন্য প্রযোজ্য।',
      });
    }

    const nt = db.prepare('INSERT INTO notifications (user_id, title_bn, body_bn, action_url, created_at) VALUES (NULL, ?, ?, ?, ?)');
    nt.run('স্বাগতম!', 'নুভার্ক ডেমো স্টোরে আপনাকে স্বাগতম।', '/dashboard/pos', now);
    nt.run('স্টক কম', 'কিছু পণ্যের স্টক সতর্কতা সীমার নিচে।', '/dashboard/pos/inventory', now);
  })();
}
