// SMS in test mode: a balance, single and bulk sends, all logged and never sent.
import type { DB } from '../db.js';
import { invalid, type Body, type Router } from '../http.js';
import { stamp, text, trimmed } from '../util.js';
import { tx } from './common.js';

const SMS_START_BALANCE = 500;

export function smsBalance(db: DB): number {
  const used = (db.prepare('SELECT COUNT(*) AS n FROM sms_log').get() as { n: number }).n;
  return Math.max(0, SMS_START_BALANCE - used);
}

/** Test-mode SMS: logged, never sent. */
export function sendSms(db: DB, items: { to: string; message: string }[]): number {
  if (items.length > smsBalance(db)) throw invalid('balance', 'SMS ব্যালেন্স যথেষ্ট নয়।');
  const ins = db.prepare('INSERT INTO sms_log (recipient, message, created_at) VALUES (?, ?, ?)');
  for (const it of items) {
    if (!/^\+?[0-9]{5,15}$/.test(it.to.replace(/[\s-]/g, ''))) throw invalid('to', `মোবাইল নম্বর সঠিক নয়: ${it.to}`);
    if (!it.message.trim()) throw invalid('message', 'মেসেজ লিখুন।');
  }
  tx(db, () => items.forEach((it) => ins.run(it.to, it.message, stamp())));
  return smsBalance(db);
}

export function registerSms(r: Router, db: DB): void {
  r.get('/api/v1/sms/balance', () => ({ balance: smsBalance(db), sms_mock: true, sms_live: false, data: { balance: smsBalance(db) } }));
  r.post('/api/v1/sms/send', (ctx) => {
    const balance = sendSms(db, [{ to: trimmed(ctx.body.to) ?? '', message: text(ctx.body.message) ?? '' }]);
    return { message: 'SMS পাঠানো হয়েছে (টেস্ট মোড)।', balance };
  });
  r.post('/api/v1/sms/send-bulk', (ctx) => {
    const items = ctx.body.items;
    if (!Array.isArray(items) || items.length === 0) throw invalid('items', 'প্রাপক নির্বাচন করুন।');
    const balance = sendSms(
      db,
      items.map((it) => ({ to: trimmed((it as Body)?.to) ?? '', message: text((it as Body)?.message) ?? '' })),
    );
    return { message: `${items.length}টি SMS পাঠানো হয়েছে (টেস্ট মোড)।`, balance };
  });
}
