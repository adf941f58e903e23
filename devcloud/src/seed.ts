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

/** Small deterministic generator, so every fresh demo shop is the same. */
function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const CATALOGUE: { cat: string; catEn: string; unit: string; items: [string, number][]; sizes: string[] }[] = [
  {
    cat: 'চাল ও ডাল',
    catEn: 'Rice & Lentils',
    unit: 'কেজি',
    sizes: ['১ কেজি', '২ কেজি', '৫ কেজি'],
    items: [
      ['মিনিকেট চাল', 78],
      ['নাজিরশাইল চাল', 85],
      ['চিনিগুঁড়া চাল', 140],
      ['আটাশ চাল', 62],
      ['মসুর ডাল', 115],
      ['মুগ ডাল', 150],
      ['ছোলার ডাল', 105],
      ['খেসারি ডাল', 90],
    ],
  },
  {
    cat: 'তেল ও ঘি',
    catEn: 'Oil & Ghee',
    unit: 'বোতল',
    sizes: ['৫০০ মিলি', '১ লিটার', '২ লিটার', '৫ লিটার'],
    items: [
      ['সয়াবিন তেল', 175],
      ['সরিষার তেল', 260],
      ['রাইস ব্র্যান তেল', 210],
      ['পাম তেল', 150],
      ['গাওয়া ঘি', 1300],
    ],
  },
  {
    cat: 'মসলা',
    catEn: 'Spices',
    unit: 'প্যাকেট',
    sizes: ['৫০ গ্রাম', '১০০ গ্রাম', '২০০ গ্রাম', '৫০০ গ্রাম'],
    items: [
      ['হলুদ গুঁড়া', 60],
      ['মরিচ গুঁড়া', 70],
      ['ধনিয়া গুঁড়া', 55],
      ['জিরা গুঁড়া', 120],
      ['গরম মসলা', 150],
      ['মাংসের মসলা', 85],
      ['বিরিয়ানি মসলা', 90],
    ],
  },
  {
    cat: 'পানীয়',
    catEn: 'Beverages',
    unit: 'বোতল',
    sizes: ['২৫০ মিলি', '৫০০ মিলি', '১ লিটার', '২ লিটার'],
    items: [
      ['মিনারেল পানি', 20],
      ['আমের জুস', 35],
      ['লিচুর জুস', 35],
      ['লেবুর শরবত', 30],
      ['কোলা', 40],
    ],
  },
  {
    cat: 'চা ও কফি',
    catEn: 'Tea & Coffee',
    unit: 'প্যাকেট',
    sizes: ['৫০ গ্রাম', '২০০ গ্রাম', '৪০০ গ্রাম'],
    items: [
      ['সিলেটি চা পাতা', 130],
      ['দানাদার চা', 110],
      ['ইনস্ট্যান্ট কফি', 320],
      ['গ্রিন টি', 180],
    ],
  },
  {
    cat: 'দুধ ও দুগ্ধজাত',
    catEn: 'Dairy',
    unit: 'প্যাকেট',
    sizes: ['২৫০ গ্রাম', '৫০০ গ্রাম', '১ কেজি'],
    items: [
      ['গুঁড়া দুধ', 420],
      ['তরল দুধ', 90],
      ['মিষ্টি দই', 120],
      ['মাখন', 250],
      ['পনির', 300],
    ],
  },
  {
    cat: 'বিস্কুট ও নাস্তা',
    catEn: 'Biscuits & Snacks',
    unit: 'প্যাকেট',
    sizes: ['ছোট', 'মাঝারি', 'ফ্যামিলি'],
    items: [
      ['টোস্ট বিস্কুট', 45],
      ['ক্রিম বিস্কুট', 30],
      ['চানাচুর', 50],
      ['চিপস', 25],
      ['ড্রাই কেক', 80],
      ['নুডলস', 22],
    ],
  },
  {
    cat: 'সাবান ও প্রসাধনী',
    catEn: 'Soap & Toiletries',
    unit: 'পিস',
    sizes: ['ছোট', 'বড়', 'ফ্যামিলি প্যাক'],
    items: [
      ['গায়ে মাখা সাবান', 55],
      ['কাপড় কাচা সাবান', 35],
      ['শ্যাম্পু', 180],
      ['টুথপেস্ট', 95],
      ['ডিটারজেন্ট পাউডার', 130],
      ['হ্যান্ডওয়াশ', 110],
    ],
  },
  {
    cat: 'ডিম ও মাংস',
    catEn: 'Eggs & Meat',
    unit: 'পিস',
    sizes: ['১টি', 'হালি', 'ডজন'],
    items: [
      ['ফার্মের মুরগির ডিম', 12],
      ['দেশি মুরগির ডিম', 18],
      ['হাঁসের ডিম', 17],
    ],
  },
  {
    cat: 'চিনি ও লবণ',
    catEn: 'Sugar & Salt',
    unit: 'কেজি',
    sizes: ['৫০০ গ্রাম', '১ কেজি'],
    items: [
      ['সাদা চিনি', 130],
      ['লাল চিনি', 160],
      ['আয়োডিনযুক্ত লবণ', 42],
      ['বিট লবণ', 60],
    ],
  },
];

const BRANDS = ['রূপসা', 'মেঘনা', 'পদ্মা', 'তিস্তা', 'সুরমা', 'যমুনা', 'কর্ণফুলী'];

const SIZE_FACTOR: Record<number, number> = { 0: 1, 1: 1.9, 2: 4.6, 3: 9 };

const CUSTOMERS: [string, string, string][] = [
  ['মোঃ করিম উদ্দিন', '01711000001', 'মিরপুর ১০'],
  ['ফাতেমা বেগম', '01711000002', 'মিরপুর ২'],
  ['আব্দুল হালিম', '01811000003', 'কাজীপাড়া'],
  ['নাসরিন আক্তার', '01911000004', 'শেওড়াপাড়া'],
  ['জাহিদ হাসান', '01611000005', 'পল্লবী'],
  ['শাহানা পারভীন', '01511000006', 'মিরপুর ১১'],
  ['রফিকুল ইসলাম', '01711000007', 'রূপনগর'],
  ['তানজিলা রহমান', '01811000008', 'মিরপুর ১'],
  ['মাহবুব আলম', '01911000009', 'কাফরুল'],
  ['সুমাইয়া খাতুন', '01711000010', 'ইব্রাহিমপুর'],
  ['কামরুল হাসান', '01611000011', 'মিরপুর ৬'],
  ['রোকসানা বেগম', '01811000012', 'মিরপুর ১২'],
  ['আনোয়ার হোসেন', '01711000013', 'পীরেরবাগ'],
  ['শিরিন সুলতানা', '01911000014', 'আগারগাঁও'],
  ['মোস্তফা কামাল', '01511000015', 'মিরপুর ১৩'],
  ['লাইলা আরজুমান্দ', '01711000016', 'মনিপুর'],
  ['হাবিবুর রহমান', '01811000017', 'মিরপুর ১৪'],
  ['পারভীন আক্তার', '01911000018', 'ভাসানটেক'],
  ['সাইফুল ইসলাম', '01611000019', 'কালশী'],
  ['রাশেদা খানম', '01711000020', 'বাউনিয়াবাঁধ'],
];

const SUPPLIERS: [string, string, string][] = [
  ['মেঘনা ট্রেডার্স', '01720000001', 'মৌলভীবাজার, ঢাকা'],
  ['পদ্মা এন্টারপ্রাইজ', '01820000002', 'কারওয়ান বাজার'],
  ['সুরমা ডিস্ট্রিবিউশন', '01920000003', 'শ্যামবাজার'],
  ['রূপসা ফুডস', '01620000004', 'টঙ্গী'],
  ['যমুনা হোলসেল', '01520000005', 'বাবুবাজার'],
];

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
