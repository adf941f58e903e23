// The receipt dialog of a finished invoice: the preview, a new sale, a PDF
// copy, printing, a return, and sending the receipt by SMS or e-mail.

import { useEffect, useRef, useState } from 'react';
import { fetchPosSettings } from '../services/pos-data';
import { fetchSmsBalance, saveReceiptPdf, sendReceiptEmail, sendReceiptSms } from './actions';
import type { ShopLike } from './documents';
import { text } from './escape';
import { ModalFrame } from '../ui/ModalFrame';
import { cachedShopSettings, printReceipt } from './print';
import { ReceiptPreview } from './ReceiptPreview';
import type { SaleInvoice } from './types';
import './receipts.css';

export interface ReceiptDialogProps {
  invoice: SaleInvoice;
  onClose: () => void;
  onReturn: (invoice: SaleInvoice) => void;
  onMessage: (text: string, kind: 'ok' | 'error') => void;
}

export const TEXT_PRINT_FAILED = 'প্রিন্ট করতে সমস্যা হয়েছে';
const SETTINGS_SMS_LINK = '#/dashboard/pos/settings?tab=sms';

const errText = (err: unknown, fallback: string) =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

function smsSettings(shop: ShopLike | null): { sms: boolean; email: boolean } {
  const s = shop?.sms && typeof shop.sms === 'object' ? (shop.sms as Record<string, unknown>) : {};
  return { sms: s.receipt_enabled === true, email: s.email_enabled === true };
}

export function ReceiptDialog({ invoice, onClose, onReturn, onMessage }: ReceiptDialogProps) {
  const [shop, setShop] = useState<ShopLike | null>(() => cachedShopSettings());
  const [balance, setBalance] = useState<number | null>(null);
  const [phone, setPhone] = useState(() => text(invoice.customer_phone));
  const [email, setEmail] = useState(() => text(invoice.customer_email));
  const [sending, setSending] = useState<'sms' | 'email' | null>(null);
  const [error, setError] = useState('');
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    fetchPosSettings().then(
      (s) => live.current && s && setShop(s as ShopLike),
      () => undefined,
    );
    fetchSmsBalance().then((b) => live.current && setBalance(b));
    return () => {
      live.current = false;
    };
  }, []);

  const { sms: smsOn, email: emailOn } = smsSettings(shop);
  const exhausted = balance !== null && balance <= 0;
  const returnable = invoice.status === 'completed' || invoice.status === 'partial_return';

  function pdf() {
    onClose();
    saveReceiptPdf(invoice, shop).then(
      (msg) => onMessage(msg, 'ok'),
      (err) => onMessage(errText(err, 'PDF ডাউনলোড হয়নি।'), 'error'),
    );
  }

  function print() {
    onClose();
    printReceipt(invoice, shop).catch((err) => onMessage(errText(err, TEXT_PRINT_FAILED), 'error'));
  }

  async function send(kind: 'sms' | 'email') {
    if (sending) return;
    const to = (kind === 'sms' ? phone : email).trim();
    if (!to) {
      if (kind === 'email') setError('ইমেইল ঠিকানা দিন।');
      return;
    }
    if (kind === 'sms' && exhausted) return;
    setSending(kind);
    setError('');
    try {
      const msg = kind === 'sms' ? await sendReceiptSms(invoice, to) : await sendReceiptEmail(invoice, to);
      onClose();
      onMessage(msg || (kind === 'sms' ? 'SMS পাঠানো হয়েছে।' : 'ইমেইল পাঠানো হয়েছে।'), 'ok');
    } catch (err) {
      if (live.current) setError(errText(err, 'পাঠানো যায়নি।'));
    } finally {
      if (live.current) setSending(null);
    }
  }

  const onEnter = (kind: 'sms' | 'email') => (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send(kind);
    }
  };

  return (
    <ModalFrame title="রসিদ" onClose={onClose} busy={sending !== null}>
      <div className="rc-receipt-dialog">
        <div className="rc-preview-wrap">
          <ReceiptPreview invoice={invoice} shop={shop} />
        </div>
        {smsOn ? (
          <label className="rc-field">
            <span>রসিদ SMS</span>
            <input
              inputMode="tel"
              value={phone}
              onChange={(e) => setPhone(e.target.value)}
              onKeyDown={onEnter('sms')}
              placeholder="মোবাইল নম্বর"
            />
          </label>
        ) : (
          <p className="rc-note">
            রসিদ SMS বন্ধ —{' '}
            <a href={SETTINGS_SMS_LINK} onClick={onClose}>
              সেটিংস
            </a>
          </p>
        )}
        {smsOn && exhausted && (
          <p className="rc-notice">
            SMS ব্যালেন্স শেষ — রসিদ SMS পাঠাতে SMS প্যাক কিনুন।{' '}
            <a href={SETTINGS_SMS_LINK} onClick={onClose}>
              SMS Hub খুলুন →
            </a>
          </p>
        )}
        {emailOn && (
          <label className="rc-field">
            <span>রসিদ ইমেইল</span>
            <input
              type="email"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
              onKeyDown={onEnter('email')}
              placeholder="ইমেইল ঠিকানা"
            />
          </label>
        )}
        {error && (
          <p className="rc-error" role="alert">
            {error}
          </p>
        )}
        <div className="rc-actions">
          <button type="button" className="rc-btn" onClick={onClose}>
            নতুন বিক্রয়
          </button>
          <button type="button" className="rc-btn" onClick={pdf}>
            PDF
          </button>
          <button type="button" className="rc-btn rc-primary" data-autofocus onClick={print}>
            প্রিন্ট
          </button>
          {returnable && (
            <button
              type="button"
              className="rc-btn"
              onClick={() => {
                onClose();
                onReturn(invoice);
              }}
            >
              রিটার্ন
            </button>
          )}
          {smsOn && (
            <button
              type="button"
              className="rc-btn"
              disabled={!phone.trim() || exhausted || sending !== null}
              onClick={() => void send('sms')}
            >
              {exhausted ? 'SMS প্যাক কিনুন' : sending === 'sms' ? 'পাঠানো হচ্ছে...' : 'SMS'}
            </button>
          )}
          {emailOn && (
            <button
              type="button"
              className="rc-btn"
              disabled={!email.trim() || sending !== null}
              title={email.trim() ? undefined : 'ইমেইল ঠিকানা দিন।'}
              onClick={() => void send('email')}
            >
              {sending === 'email' ? 'পাঠানো হচ্ছে...' : 'ইমেইল'}
            </button>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
