// The backup screen's passing panes: the progress overlay while a backup is
// made or restored, and the summary of what a restore brought back.
import { useEffect, useState } from 'react';
import { toBnDigits } from '../../lib/format';
import type { RestoreResult } from '../../services/pos-data/backup';
import { Button, Card } from '../../ui';

export const BUSY_STEP_MS = 2_400;
const BUSY_TEXTS = {
  export: ['ডেটা সংগ্রহ হচ্ছে…', 'লেনদেন ও ক্যাটালগ লোড…', 'এনক্রিপ্ট হচ্ছে…', 'ফাইল প্রস্তুত হচ্ছে…'],
  restore: ['ব্যাকআপ যাচাই হচ্ছে…', 'সেটিংস ও ক্যাটালগ রিস্টোর…', 'লেনদেন মার্জ হচ্ছে…', 'প্রায় শেষ…'],
} as const;
export type BusyMode = keyof typeof BUSY_TEXTS;

export function BusyOverlay({ mode }: { mode: BusyMode }) {
  const [step, setStep] = useState(0);
  useEffect(() => {
    const t = setInterval(() => setStep((s) => (s + 1) % BUSY_TEXTS[mode].length), BUSY_STEP_MS);
    return () => clearInterval(t);
  }, [mode]);
  return (
    <div
      className="bk-overlay"
      role="alertdialog"
      aria-modal="true"
      aria-label={mode === 'export' ? 'ব্যাকআপ তৈরি হচ্ছে' : 'ব্যাকআপ রিস্টোর হচ্ছে'}
    >
      <div className="bk-overlay-box">
        <h2>{mode === 'export' ? 'ব্যাকআপ তৈরি হচ্ছে' : 'ব্যাকআপ রিস্টোর হচ্ছে'}</h2>
        <div className="bk-progress" aria-hidden="true" />
        <p role="status">{BUSY_TEXTS[mode][step]}</p>
        <small>ডেটা বেশি হলে কিছুক্ষণ লাগতে পারে — অ্যাপ বন্ধ করবেন না।</small>
      </div>
    </div>
  );
}
export function RestoreSummary({
  result,
  includeTransactions,
  onClose,
}: {
  result: RestoreResult;
  includeTransactions: boolean;
  onClose: () => void;
}) {
  const both = (c: number, u: number) => `+${toBnDigits(c)} নতুন / ${toBnDigits(u)} আপডেট`;
  const rows: Array<[string, string]> = [
    ['পণ্য', both(result.products_created, result.products_updated)],
    ['গ্রাহক', both(result.customers_created, result.customers_updated)],
    ['সাপ্লায়ার', both(result.suppliers_created, result.suppliers_updated)],
    ['দোকান খরচ', `+${toBnDigits(result.expenses_created)} নতুন`],
  ];
  if (includeTransactions) {
    rows.push(
      ['ক্রয় চালান', `+${toBnDigits(result.purchases_created)} নতুন`],
      ['বিক্রয় ইনভয়েস', `+${toBnDigits(result.invoices_created)} নতুন`],
    );
  }
  return (
    <Card
      title="রিস্টোর সফল হয়েছে — সারাংশ"
      action={
        <Button variant="ghost" onClick={onClose}>
          বন্ধ করুন
        </Button>
      }
    >
      <dl className="bk-summary">
        {rows.map(([k, v]) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}
