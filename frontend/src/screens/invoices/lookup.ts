// What a scanned or typed receipt code means, and how an invoice row reads.

/** Server receipt numbers: INV-{letters and digits}-{digits}, any letter case. */
export const SERVER_INVOICE_NUMBER = /^INV-[A-Z0-9]+-\d+$/i;

/**
 * The invoice number in a scanned or typed code: a link holding `scan=` gives
 * its `scan` parameter; a server number is upper-cased; any other code is
 * used as it is. Empty for a blank code.
 */
export function invoiceCodeOf(raw: string, origin = 'http://localhost'): string {
  let code = String(raw ?? '').trim();
  if (!code) return '';
  if (code.includes('scan=')) {
    try {
      const fromUrl = new URL(code, origin).searchParams.get('scan')?.trim();
      if (fromUrl) code = fromUrl;
    } catch {
      // not a link; the text is the code
    }
  }
  return SERVER_INVOICE_NUMBER.test(code) ? code.toUpperCase() : code;
}

export const STATUS_LABELS: Record<string, string> = {
  completed: 'সম্পন্ন',
  partial_return: 'আংশিক ফেরত',
  returned: 'ফেরত',
  hold: 'হোল্ড',
  suspended: 'সাসপেন্ড',
};

export const statusLabel = (s: unknown): string => (typeof s === 'string' ? (STATUS_LABELS[s] ?? s) : '');

const METHOD_BADGES: Record<string, string> = {
  cash: 'নগদ',
  bkash: 'bKash',
  nagad: 'Nagad',
  rocket: 'Rocket',
  card: 'কার্ড',
  bank: 'ব্যাংক',
  bank_transfer: 'ব্যাংক',
  due: 'বাকি',
  mixed: 'মিশ্র',
};

export function methodBadge(method: unknown): string {
  const m = typeof method === 'string' ? method.trim().toLowerCase() : '';
  if (!m) return '—';
  return METHOD_BADGES[m] ?? String(method).trim();
}

const num = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

export const rowDue = (r: { total?: unknown; paid_amount?: unknown }) => Math.max(0, num(r.total) - num(r.paid_amount));

export const isReturnableRow = (r: { is_archived?: unknown; status?: unknown }) =>
  !r.is_archived && (r.status === 'completed' || r.status === 'partial_return');
