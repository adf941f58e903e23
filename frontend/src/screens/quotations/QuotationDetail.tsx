// One quotation: its lines and totals, and the actions its status allows
// (convert to a sale, edit, duplicate, delete, PDF, SMS and e-mail).

import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { friendlyErrorText } from '../../lib/friendly-error';
import { formatIsoDate, formatMoney, toBnDigits } from '../../lib/format';
import { isOfflineMode } from '../../services/desktop-data';
import {
  convertPosQuotation,
  deletePosQuotation,
  duplicatePosQuotation,
  sendPosQuotationEmail,
  sendPosQuotationSms,
} from '../../services/pos-data';
import { downloadPosQuotationPdf } from '../../services/pos-data/quotations';
import { Badge, Button, Card } from '../../ui';
import { actionsFor, conversionTarget, statusLabel, type Rec } from './quotation';
import { obj } from './useMessage';
import './quotations.css';

export function Detail({
  q,
  settings,
  onClose,
  onChanged,
  onEdit,
  say,
}: {
  q: Rec;
  settings: Rec;
  onClose: () => void;
  onChanged: (q: Rec | null) => void;
  onEdit: () => void;
  say: (ok: boolean, t: string) => void;
}) {
  const navigate = useNavigate();
  const acts = actionsFor(q.status);
  const sms = obj(settings.sms);
  const smsOn = sms.quotation_enabled !== false;
  const emailOn = sms.email_enabled === true;
  const [to, setTo] = useState(String(q.customer_phone ?? ''));
  const [mail, setMail] = useState(String(q.customer_email ?? ''));
  const [busy, setBusy] = useState(false);
  const offline = isOfflineMode();
  const run = async (fn: () => Promise<void>) => {
    setBusy(true);
    try {
      await fn();
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
    }
  };
  const convert = () =>
    run(async () => {
      const r = await convertPosQuotation(Number(q.id));
      const target = conversionTarget(obj(r.data));
      if (!target) throw new Error('ইনভয়েস তৈরি হয়নি — আবার চেষ্টা করুন।');
      say(true, r.message ?? 'ইনভয়েস তৈরি হয়েছে।');
      onClose();
      if (target.hold)
        navigate(`/dashboard/pos/sell?hold=${target.hold}`, { state: target.invoice ? { holdInvoice: target.invoice } : null });
      else navigate('/dashboard/pos/sell', { state: { holdInvoice: target.invoice } });
    });
  const items = Array.isArray(q.items) ? (q.items as Rec[]) : [];
  return (
    <Card title={`কোটেশন ${String(q.quotation_number ?? '')}`} action={<Badge>{statusLabel(q.status)}</Badge>} className="qt-detail">
      <p>
        গ্রাহক: {String(q.customer_name || 'ওয়াক-ইন')} · তারিখ: {formatIsoDate(String(q.quotation_date ?? '').slice(0, 10))} · মেয়াদ:{' '}
        {formatIsoDate(String(q.expiry_date ?? '').slice(0, 10)) || '—'} · {toBnDigits(items.length)}টি পণ্য · সর্বমোট {formatMoney(q.total)}
      </p>
      <ul className="qt-detail-lines">
        {items.map((it, i) => (
          <li key={i}>
            <span className="qt-pname">{String(it.product_name ?? '')}</span>
            <span>
              {toBnDigits(Number(it.quantity) || 0)} × {formatMoney(it.unit_price)}
            </span>
          </li>
        ))}
      </ul>
      {typeof q.notes === 'string' && q.notes && <p>নোট: {q.notes}</p>}
      <div className="qt-actions">
        {acts.convert && (
          <Button disabled={busy} onClick={() => void convert()}>
            ইনভয়েসে রূপান্তর
          </Button>
        )}
        {acts.edit && (
          <Button variant="ghost" disabled={busy} onClick={onEdit}>
            সম্পাদনা
          </Button>
        )}
        <Button
          variant="ghost"
          disabled={busy}
          onClick={() => void run(async () => say(true, `PDF সংরক্ষিত: ${await downloadPosQuotationPdf(q, settings)}`))}
        >
          PDF ডাউনলোড
        </Button>
        <Button
          variant="ghost"
          disabled={busy}
          onClick={() =>
            void run(async () => {
              const r = await duplicatePosQuotation(Number(q.id));
              say(true, String(obj(r).message ?? 'কপি তৈরি হয়েছে।'));
              onChanged(null);
            })
          }
        >
          ডুপ্লিকেট
        </Button>
        {acts.remove ? (
          <Button
            variant="danger"
            disabled={busy}
            onClick={() =>
              window.confirm('এই কোটেশন মুছে ফেলবেন?') &&
              void run(async () => {
                const r = await deletePosQuotation(Number(q.id));
                say(true, r.message);
                onChanged(null);
              })
            }
          >
            মুছুন
          </Button>
        ) : (
          <Button variant="subtle" onClick={onClose}>
            বন্ধ
          </Button>
        )}
      </div>
      {acts.send && (smsOn || emailOn) && (
        <section className="qt-send">
          <h3>গ্রাহককে পাঠান</h3>
          {offline && <p className="qt-muted">অফলাইন — SMS/ইমেইল পাঠাতে অনলাইনে যান।</p>}
          {smsOn && (
            <div className="qt-row">
              <label>
                <span>SMS নম্বর</span>
                <input value={to} inputMode="tel" onChange={(e) => setTo(e.target.value)} />
              </label>
              <Button
                variant="ghost"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    say(true, 'পাঠানো হচ্ছে…');
                    const r = obj(await sendPosQuotationSms(Number(q.id), to));
                    say(true, String(r.message ?? 'SMS পাঠানো হয়েছে।'));
                    if (r.data && typeof r.data === 'object') onChanged(obj(r.data));
                  })
                }
              >
                SMS পাঠান
              </Button>
            </div>
          )}
          {emailOn && (
            <div className="qt-row">
              <label>
                <span>ইমেইল</span>
                <input type="email" value={mail} onChange={(e) => setMail(e.target.value)} />
              </label>
              <Button
                variant="ghost"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    const r = obj(await sendPosQuotationEmail(Number(q.id), mail));
                    say(true, String(r.message ?? 'ইমেইল পাঠানো হয়েছে।'));
                    if (r.data && typeof r.data === 'object') onChanged(obj(r.data));
                  })
                }
              >
                ইমেইল + PDF
              </Button>
            </div>
          )}
        </section>
      )}
    </Card>
  );
}
