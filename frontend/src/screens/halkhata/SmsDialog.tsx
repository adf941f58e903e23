// Due reminders by SMS through the server, to one customer or many. The
// screen says a message went only once the server answered that it did.
import { useEffect, useMemo, useState } from 'react';
import { errorText, ModalFrame } from '../../ui';
import { formatCount, formatNumber } from '../../lib/format';
import { smsParts } from '../../lib/whatsapp';
import type { Rec } from '../../services/pos-data';
import { fetchPosSmsStatus, sendPosSms, sendPosSmsBulk, type SmsStatus } from '../../services/pos-data/sms';
import { dueOf, hasPhone, SMS_TAGS, SMS_TEMPLATE_MAX, smsTextFor, type Shop } from './credit';

export const TEXT_NO_RECIPIENTS = 'SMS পাঠানোর জন্য বৈধ মোবাইল নম্বরসহ গ্রাহক নেই।';
export const TEXT_NO_PHONES_HINT = 'বৈধ মোবাইল নম্বর নেই — গ্রাহক প্রোফাইলে ফোন যোগ করুন।';
export const TEXT_WRITE_MESSAGE = 'বার্তা লিখুন।';

export function SmsDialog(props: { customers: Rec[]; shop: Shop; template: string; onSent: (line: string) => void; onClose: () => void }) {
  const { customers, shop } = props;
  const [template, setTemplate] = useState(props.template.slice(0, SMS_TEMPLATE_MAX));
  const [status, setStatus] = useState<SmsStatus | null>(null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    fetchPosSmsStatus().then(
      (s) => live && setStatus(s),
      () => live && setStatus({ balance: null, testMode: false }),
    );
    return () => {
      live = false;
    };
  }, []);

  const ready = useMemo(() => customers.filter(hasPhone), [customers]);
  const messages = useMemo(() => ready.map((c) => ({ c, text: smsTextFor(template, c, shop) })), [ready, template, shop]);
  const needed = messages.reduce((s, m) => s + smsParts(m.text), 0);
  const balance = status?.balance ?? null;
  const short = balance !== null && balance < needed;

  async function send() {
    if (sending) return;
    if (!template.trim()) {
      setError(TEXT_WRITE_MESSAGE);
      return;
    }
    if (!ready.length) {
      setError(TEXT_NO_RECIPIENTS);
      return;
    }
    setSending(true);
    setError('');
    try {
      const res =
        messages.length === 1
          ? await sendPosSms(String(messages[0].c.phone).trim(), messages[0].text)
          : await sendPosSmsBulk(
              messages.map((m) => ({
                to: String(m.c.phone).trim(),
                message: m.text,
                meta: { customer_id: m.c.id, due_balance: dueOf(m.c) },
              })),
            );
      const left = res.balance ?? balance;
      props.onSent(`${res.message} বর্তমান balance: ${left === null ? '—' : formatNumber(left)} SMS`);
    } catch (err) {
      setError(errorText(err, 'SMS পাঠানো যায়নি।'));
      setSending(false);
    }
  }

  return (
    <ModalFrame title="বাকি SMS" onClose={props.onClose} busy={sending} wide>
      <div className="bo-form" data-testid="sms-dialog">
        <div className="bo-stat-row bo-muted">
          <span>প্রাপক: {formatCount(ready.length)} জন</span>
          <span>ব্যালেন্স: {balance === null ? '—' : formatNumber(balance)}</span>
          <span data-testid="sms-needed">প্রয়োজন: {formatNumber(needed)} SMS</span>
        </div>
        {ready.length < customers.length && (
          <span className="bo-muted">
            SMS-ready: {formatCount(ready.length)} / {formatCount(customers.length)} জন
          </span>
        )}
        {!ready.length && <p className="bo-error">{TEXT_NO_PHONES_HINT}</p>}
        {status?.testMode && <span className="nv-badge nv-badge-amber">টেস্ট মোড — SMS লগ হবে, ফোনে যাবে না।</span>}
        <label className="bo-field">
          <span>বার্তা</span>
          <textarea
            rows={4}
            maxLength={SMS_TEMPLATE_MAX}
            value={template}
            onChange={(e) => setTemplate(e.target.value.slice(0, SMS_TEMPLATE_MAX))}
            data-autofocus
          />
          <small>
            {formatCount(template.length)} / {formatCount(SMS_TEMPLATE_MAX)}
          </small>
        </label>
        <div className="bo-tags">
          {SMS_TAGS.map((t) => (
            <button
              key={t}
              type="button"
              className="nv-btn nv-btn-subtle"
              onClick={() => setTemplate((v) => (v + t).slice(0, SMS_TEMPLATE_MAX))}
            >
              {t}
            </button>
          ))}
        </div>
        {messages[0] && (
          <div className="bo-phone" data-testid="sms-preview">
            {messages[0].text}
          </div>
        )}
        {error && (
          <p className="bo-error" role="alert">
            {error}
          </p>
        )}
        <div className="bo-form-actions">
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onClose} disabled={sending}>
            বাতিল
          </button>
          <button
            type="button"
            className="nv-btn nv-btn-primary"
            onClick={() => void send()}
            disabled={sending || short || status === null}
          >
            {sending ? 'পাঠানো হচ্ছে…' : 'SMS পাঠান'}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
