// The settings screen's pure parts: field clamping, its messages and the two
// after-sale switches of the shop settings.

import { toBnDigits } from '../../lib/format';

export const clampMargin = (v: number) => (Number.isFinite(v) ? Math.min(20, Math.max(0, v)) : 0);
export const clampFeed = (v: number) => (Number.isFinite(v) ? Math.min(30, Math.max(0, v)) : 0);

export function scanMessage(added: number): string {
  return added > 0 ? `${toBnDigits(added)}টি নতুন প্রিন্টার স্ক্যান সম্পন্ন হয়েছে` : 'প্রিন্টার তালিকা ও কানেকশন স্ট্যাটাস আপডেট হয়েছে';
}

export function testPrintSuccess(printerName: string | null, silent: boolean): string {
  return silent ? `✅ ${printerName ?? 'ডিফল্ট প্রিন্টারে'} সরাসরি টেস্ট রসিদ প্রিন্ট হয়েছে!` : '✅ টেস্ট প্রিন্ট পাঠানো হয়েছে';
}

export const TEXT_TEST_PRINT_FAILED = 'প্রিন্ট করতে সমস্যা হয়েছে — প্রিন্টার চালু ও সংযুক্ত কিনা দেখুন';

export type PrinterAction = 'preferences' | 'properties' | 'default';
export const ACTION_FALLBACK: Record<PrinterAction, string> = {
  preferences: 'প্রেফারেন্স উইন্ডো খোলা যায়নি',
  properties: 'প্রপার্টিজ উইন্ডো খোলা যায়নি',
  default: 'Windows ডিফল্ট প্রিন্টার সেট করা যায়নি',
};

/** A rejection's `message` when it has one, else the fixed sentence (the bridge rejects with plain text). */
export function failureText(err: unknown, fallback: string): string {
  const m = err && typeof err === 'object' ? (err as { message?: unknown }).message : undefined;
  return typeof m === 'string' && m.trim() ? m : fallback;
}

type Rec = Record<string, unknown>;

export function receiptSwitches(shop: Rec | null): { autoPrint: boolean; showModal: boolean } {
  const r = shop?.receipt && typeof shop.receipt === 'object' ? (shop.receipt as Rec) : {};
  const autoPrint = r.auto_print_enabled === true;
  return { autoPrint, showModal: typeof r.show_modal_after_sale === 'boolean' ? r.show_modal_after_sale : !autoPrint };
}

/** The shop record with one switch changed; turning automatic printing on turns the dialog off. */
export function withReceiptSwitch(shop: Rec, which: 'auto_print_enabled' | 'show_modal_after_sale', on: boolean): Rec {
  const r = shop.receipt && typeof shop.receipt === 'object' ? (shop.receipt as Rec) : {};
  const receipt: Rec = { ...r, [which]: on };
  if (which === 'auto_print_enabled' && on) receipt.show_modal_after_sale = false;
  return { ...shop, receipt };
}
