// Quotations.
import type { DB } from '../db.js';
import { FileReply, invalid, type Ctx, type Router } from '../http.js';
import * as sales from '../sales.js';
import * as quotes from '../quotes.js';
import { readSettings } from '../settings.js';
import { pdf } from '../files.js';
import { likeAny, meta, pageArgs, stamp, trimmed } from '../util.js';
import { P, idParam, web, tx } from './common.js';
import { sendSms } from './sms.js';

export function registerQuotations(r: Router, db: DB): void {
  r.get(`${P}/quotations`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const where = ['q.deleted_at IS NULL'];
    const args: unknown[] = [];
    const status = trimmed(ctx.query.get('status'));
    if (status && status !== 'all') {
      where.push('q.status = ?');
      args.push(status);
    }
    const search = trimmed(ctx.query.get('search'));
    if (search) {
      where.push("(q.quotation_number LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search), likeAny(search));
    }
    const sql = `SELECT q.* FROM quotations q LEFT JOIN customers c ON c.id = q.pos_customer_id WHERE ${where.join(' AND ')} ORDER BY q.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as Parameters<
      typeof quotes.quotationRecord
    >[1][];
    return { data: rows.map((q) => quotes.quotationRecord(db, q)), meta: meta(pa, total) };
  });
  const qid = (ctx: Ctx) => {
    const id = idParam(ctx);
    quotes.requireQuotation(db, id);
    return id;
  };
  r.get(`${P}/quotations/:id`, (ctx) => ({ data: quotes.getQuotation(db, qid(ctx)) }));
  r.post(`${P}/quotations`, (ctx) => ({
    message: 'কোটেশন সংরক্ষিত হয়েছে।',
    data: tx(db, () => quotes.createQuotation(db, web(ctx), ctx.body)),
  }));
  r.put(`${P}/quotations/:id`, (ctx) => ({
    message: 'কোটেশন হালনাগাদ হয়েছে।',
    data: tx(db, () => quotes.updateQuotation(db, web(ctx), qid(ctx), ctx.body)),
  }));
  r.del(`${P}/quotations/:id`, (ctx) => {
    tx(db, () => quotes.deleteQuotation(db, qid(ctx)));
    return { message: 'কোটেশন মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/quotations/:id/duplicate`, (ctx) => ({
    message: 'কোটেশনের কপি তৈরি হয়েছে।',
    data: tx(db, () => quotes.duplicateQuotation(db, web(ctx), qid(ctx))),
  }));
  r.post(`${P}/quotations/:id/convert`, (ctx) => {
    const res = tx(db, () => quotes.convertQuotation(db, web(ctx), qid(ctx), true));
    const invoice = sales.getInvoice(db, res.invoiceId!);
    return {
      message: 'কোটেশন থেকে হোল্ড বিল তৈরি হয়েছে।',
      data: { invoice_id: invoice.id, invoice_number: invoice.invoice_number, invoice, quotation: res.quotation },
    };
  });
  r.get(`${P}/quotations/:id/pdf`, (ctx) => {
    const q = quotes.getQuotation(db, qid(ctx));
    return new FileReply(
      'application/pdf',
      `${q.quotation_number}.pdf`,
      pdf(`Quotation ${q.quotation_number}`, [
        `Date: ${q.quotation_date}`,
        `Valid until: ${q.expiry_date ?? '-'}`,
        '',
        ...q.items.map((l) => `#${l.pos_product_id}  ${l.quantity} x ${l.unit_price} - ${l.discount} = ${l.line_total}`),
        '',
        `Subtotal: ${q.subtotal}`,
        `Discount: ${q.discount}`,
        `Tax: ${q.tax_amount}`,
        `Shipping: ${q.shipping}`,
        `Total: ${q.total}`,
      ]),
    );
  });
  const send = (kind: 'sms' | 'email') => (ctx: Ctx) => {
    const id = qid(ctx);
    const q = quotes.getQuotation(db, id);
    const to = trimmed(ctx.body.to) ?? (kind === 'sms' ? q.customer_phone : q.customer_email);
    if (!to) throw invalid('to', kind === 'sms' ? 'মোবাইল নম্বর দিন।' : 'ইমেইল দিন।');
    if (kind === 'sms') sendSms(db, [{ to, message: `${readSettings(db).shop_name}: কোটেশন ${q.quotation_number}, মোট ৳${q.total}` }]);
    if (q.status === 'draft') db.prepare("UPDATE quotations SET status = 'sent', updated_at = ? WHERE id = ?").run(stamp(), id);
    return { message: kind === 'sms' ? 'কোটেশন SMS পাঠানো হয়েছে।' : 'কোটেশন ইমেইল পাঠানো হয়েছে।', data: quotes.getQuotation(db, id) };
  };
  r.post(`${P}/quotations/:id/send-sms`, send('sms'));
  r.post(`${P}/quotations/:id/send-email`, send('email'));
}
