// Invoices, returns, receipts and the online payment gateways.
import crypto from 'node:crypto';
import type { DB } from '../db.js';
import { FileReply, invalid, notFound, type Ctx, type Router } from '../http.js';
import * as sales from '../sales.js';
import { readSettings } from '../settings.js';
import { pdf } from '../files.js';
import { intLoose, likeAny, meta, pageArgs, stamp, text, trimmed } from '../util.js';
import { P, idParam, web, tx } from './common.js';
import { sendSms, smsBalance } from './sms.js';

export function registerInvoices(r: Router, db: DB): void {
  r.get(`${P}/invoices`, (ctx) => {
    const q = ctx.query;
    const pa = pageArgs(q, 15, 50);
    const where: string[] = [];
    const args: unknown[] = [];
    const status = trimmed(q.get('status'));
    if (status) {
      where.push('i.status = ?');
      args.push(status.toLowerCase());
    }
    where.push(q.get('archive') === '1' ? 'i.is_archived = 1' : 'i.is_archived = 0');
    const search = trimmed(q.get('search'));
    if (search) {
      where.push(
        "(i.invoice_number LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\' OR i.local_id LIKE ? ESCAPE '\\')",
      );
      args.push(likeAny(search), likeAny(search), likeAny(search.replace(/\s+/g, '')), likeAny(search));
    }
    const sql = `${sales.INVOICE_SELECT} WHERE ${where.join(' AND ')} ORDER BY i.created_at DESC, i.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as sales.InvoiceRow[];
    return { data: rows.map(sales.invoiceSummary), meta: meta(pa, total) };
  });

  r.post(`${P}/invoices`, (ctx) => {
    const localId = trimmed(ctx.body.local_id);
    if (localId) {
      // The same sale sent twice (a retry after a lost answer) is the same invoice.
      const prior = db.prepare('SELECT id FROM invoices WHERE local_id = ?').get(localId) as { id: number } | undefined;
      if (prior) return { message: 'বিল আগেই সংরক্ষিত।', data: sales.getInvoice(db, prior.id) };
    }
    const id = tx(db, () => sales.createInvoice(db, web(ctx), ctx.body, { localId, strictStock: true }));
    const inv = sales.getInvoice(db, id);
    return { message: inv.status === 'completed' ? 'বিক্রয় সম্পন্ন হয়েছে।' : 'বিল হোল্ড করা হয়েছে।', data: inv };
  });

  r.get(`${P}/invoices/lookup/:number`, (ctx) => ({ data: sales.findInvoiceByNumber(db, ctx.params.number) }));
  r.get(`${P}/invoices/:id`, (ctx) => ({ data: sales.getInvoice(db, idParam(ctx)) }));
  r.post(`${P}/invoices/:id/complete-hold`, (ctx) => {
    const id = tx(db, () => sales.completeHold(db, web(ctx), idParam(ctx), ctx.body));
    return { message: 'বিক্রয় সম্পন্ন হয়েছে।', data: sales.getInvoice(db, id) };
  });
  r.post(`${P}/invoices/:id/return`, (ctx) => {
    const res = tx(db, () => sales.returnInvoice(db, web(ctx), idParam(ctx), ctx.body));
    return {
      message: `ফেরত সম্পন্ন — ফেরতযোগ্য ৳${res.cash_refund}${res.due_credit ? `, বাকি থেকে বাদ ৳${res.due_credit}` : ''}।`,
      data: { ...res, invoice: sales.getInvoice(db, idParam(ctx)) },
    };
  });
  r.post(`${P}/invoices/:id/archive`, (ctx) => {
    const id = idParam(ctx);
    sales.getInvoice(db, id);
    db.prepare('UPDATE invoices SET is_archived = 1 - is_archived, updated_at = ? WHERE id = ?').run(stamp(), id);
    return { message: 'হালনাগাদ হয়েছে।', data: sales.getInvoice(db, id) };
  });
  r.get(`${P}/invoices/:id/pdf`, (ctx) => {
    const inv = sales.getInvoice(db, idParam(ctx));
    const shop = readSettings(db);
    return new FileReply(
      'application/pdf',
      `rosid-${inv.invoice_number}.pdf`,
      pdf(`Invoice ${inv.invoice_number}`, [
        `Shop: ${shop.shop_name}`,
        `Date: ${inv.created_at}`,
        `Status: ${inv.status}`,
        '',
        ...inv.items.map((l) => `#${l.pos_product_id}  ${l.quantity} x ${l.unit_price} - ${l.discount} = ${l.line_total}`),
        '',
        `Subtotal: ${inv.subtotal}`,
        `Discount: ${inv.discount}`,
        `Tax: ${inv.tax_amount}`,
        `Total: ${inv.total}`,
        `Paid: ${inv.paid_amount}`,
        `Due: ${inv.due_amount}`,
      ]),
    );
  });
  const notify = (kind: 'sms' | 'email') => (ctx: Ctx) => {
    const inv = sales.getInvoice(db, idParam(ctx));
    const to = trimmed(ctx.body.to) ?? (kind === 'sms' ? inv.customer_phone : inv.customer_email);
    if (!to) throw invalid('to', kind === 'sms' ? 'গ্রাহকের মোবাইল নম্বর নেই।' : 'গ্রাহকের ইমেইল নেই।');
    if (kind === 'email' && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(to)) throw invalid('to', 'The to field must be a valid email address.');
    if (kind === 'sms') sendSms(db, [{ to, message: `${readSettings(db).shop_name}: বিল ${inv.invoice_number}, মোট ৳${inv.total}` }]);
    return { message: kind === 'sms' ? 'রসিদ SMS পাঠানো হয়েছে।' : 'রসিদ ইমেইল পাঠানো হয়েছে।', balance: smsBalance(db) };
  };
  r.post(`${P}/invoices/:id/send-receipt-sms`, notify('sms'));
  r.post(`${P}/invoices/:id/send-receipt-email`, notify('email'));

  r.get(`${P}/gateways`, () => ({ enabled: { bkash: true, nagad: true }, data: { enabled: { bkash: true, nagad: true } } }));
  const paymentRecord = (id: number) => {
    const p = db.prepare('SELECT * FROM online_payments WHERE id = ?').get(id) as
      { id: number; amount: number; provider: string; status: string; trx_id: string | null } | undefined;
    if (!p) throw notFound('পেমেন্ট পাওয়া যায়নি।');
    return { ...p, payment_url: `https://pay.invalid/${p.provider}/${p.id}?amount=${p.amount}`, mock: true };
  };
  r.post(`${P}/online-payments`, (ctx) => {
    const amount = intLoose(ctx.body.amount);
    const provider = text(ctx.body.provider);
    if (amount === null || amount < 1) throw invalid('amount', 'পরিমাণ ০ এর বেশি হতে হবে।');
    if (provider !== 'bkash' && provider !== 'nagad') throw invalid('provider', 'bkash বা nagad নির্বাচন করুন।');
    const id = Number(
      db
        .prepare("INSERT INTO online_payments (amount, provider, status, created_at) VALUES (?, ?, 'pending', ?)")
        .run(amount, provider, stamp()).lastInsertRowid,
    );
    const rec = paymentRecord(id);
    return { ...rec, data: rec };
  });
  r.get(`${P}/online-payments/:id`, (ctx) => {
    const rec = paymentRecord(idParam(ctx));
    return { ...rec, data: rec };
  });
  r.post(`${P}/online-payments/:id/simulate`, (ctx) => {
    const id = idParam(ctx);
    paymentRecord(id);
    db.prepare("UPDATE online_payments SET status = 'paid', trx_id = COALESCE(trx_id, ?) WHERE id = ?").run(
      'SIM' + crypto.randomBytes(4).toString('hex').toUpperCase(),
      id,
    );
    const rec = paymentRecord(id);
    return { message: 'টেস্ট পেমেন্ট সম্পন্ন।', ...rec, data: rec };
  });
}
