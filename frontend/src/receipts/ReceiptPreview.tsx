// The receipt as it looks on screen: a card built from the same invoice and
// shop fields as the printed receipt (the receipt dialog and the print
// settings screen show it).

import { formatDateTime, formatMoney, paymentMethodLabel, toBnDigits } from '../lib/format';
import { code128DataUri, PREVIEW_BARCODE } from './barcode';
import { changeAndDue, invoiceItems, isWholesale, lineQuantity, num, phoneText, type InvoiceLike, type ShopLike } from './documents';
import { text } from './escape';
import './receipts.css';

const PREVIEW_METHODS: Record<string, string> = {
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

/** The coloured payment badge's label: the method trimmed and lower-cased. */
export function previewPaymentLabel(method: unknown): string {
  const m = text(method).toLowerCase();
  if (!m) return '—';
  return PREVIEW_METHODS[m] ?? text(method);
}

export function previewLooks(shop: ShopLike | null | undefined): { lite: boolean } {
  const r = shop?.receipt && typeof shop.receipt === 'object' ? (shop.receipt as Record<string, unknown>) : {};
  const style = typeof r.print_style === 'string' ? r.print_style : 'color';
  const theme = typeof r.theme === 'string' ? r.theme : 'premium';
  return { lite: theme === 'lite' || style === 'bw' };
}

function Row({ label, children, cls }: { label: string; children: React.ReactNode; cls?: string }) {
  return (
    <div className={`rp-row${cls ? ` ${cls}` : ''}`}>
      <span>{label}</span>
      <span>{children}</span>
    </div>
  );
}

export function ReceiptPreview({ invoice, shop }: { invoice: InvoiceLike; shop: ShopLike | null | undefined }) {
  const sh = shop ?? {};
  const { lite } = previewLooks(sh);
  const number = text(invoice.invoice_number);
  const customer = text(invoice.customer_name);
  const cphone = text(invoice.customer_phone);
  const address = text(sh.shop_address);
  const owner = text(sh.owner_name);
  const phone = text(sh.shop_phone);
  const discount = num(invoice.discount);
  const vat = num(invoice.tax_amount);
  const meta = invoice.meta && typeof invoice.meta === 'object' ? (invoice.meta as Record<string, unknown>) : {};
  const savings = num(meta.wholesale_savings);
  const { change, due } = changeAndDue(invoice.total, invoice.paid_amount);
  const barcode = number ? code128DataUri(number, PREVIEW_BARCODE) : null;
  const method = text(invoice.payment_method).toLowerCase();
  return (
    <div className={`rp-card${lite ? ' rp-lite' : ''}`} data-testid="receipt-preview">
      <div className="rp-head">
        <div className="rp-shop">{text(sh.shop_name)}</div>
        {address && <div>{address}</div>}
        {owner && <div>মালিক: {owner}</div>}
        {phone && <div>মোবাইল: {phoneText(phone)}</div>}
        <span className="rp-badge">{isWholesale(invoice) ? 'পাইকারি বিক্রয় রসিদ' : 'বিক্রয় রসিদ'}</span>
      </div>
      <div className="rp-body">
        <Row label="রসিদ নং">{number}</Row>
        <Row label="তারিখ ও সময়">{formatDateTime(invoice.created_at)}</Row>
        <Row label="পেমেন্ট">
          {lite ? (
            paymentMethodLabel(text(invoice.payment_method))
          ) : (
            <span className={`rp-pm rp-pm-${method.replace(/[^a-z_]/g, '') || 'none'}`}>{previewPaymentLabel(invoice.payment_method)}</span>
          )}
        </Row>
        {customer && <Row label="গ্রাহক">{customer}</Row>}
        {cphone && <Row label="গ্রাহক মোবাইল">{phoneText(cphone)}</Row>}
        <div className="rp-rule" />
        <table className="rp-items">
          <thead>
            <tr>
              <th>#</th>
              <th>পণ্য</th>
              <th>পরিমাণ</th>
              <th className="rp-r">মোট</th>
            </tr>
          </thead>
          <tbody>
            {invoiceItems(invoice).map((it, i) => (
              <tr key={i}>
                <td>{toBnDigits(i + 1)}</td>
                <td>{text(it.product_name)}</td>
                <td className="rp-nw">{lineQuantity(it.quantity, it.unit_price)}</td>
                <td className="rp-r rp-nw">{formatMoney(it.line_total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="rp-dash" />
        <div className="rp-tot">
          <Row label="সাবটোটাল">{formatMoney(invoice.subtotal)}</Row>
          {savings > 0 && <Row label="পাইকারি সাশ্রয়">−{formatMoney(savings)}</Row>}
          {discount > 0 && <Row label="ছাড়">−{formatMoney(discount)}</Row>}
          {vat > 0 && <Row label="ভ্যাট">{formatMoney(vat)}</Row>}
          <Row label="সর্বমোট" cls="rp-grand">
            {formatMoney(invoice.total)}
          </Row>
          <Row label="পরিশোধিত">{formatMoney(invoice.paid_amount)}</Row>
          {change > 0 && (
            <Row label="ফেরত টাকা" cls="rp-change">
              {formatMoney(change)}
            </Row>
          )}
          {due > 0 && (
            <Row label="বাকি" cls="rp-due">
              {formatMoney(due)}
            </Row>
          )}
        </div>
        {barcode && (
          <div className="rp-barcode">
            <img src={barcode} alt={`ইনভয়েস বারকোড ${number}`} />
            <div>বারকোড স্ক্যান করে ইনভয়েস খুঁজুন</div>
          </div>
        )}
        <div className="rp-thanks">কেনাকাটার জন্য ধন্যবাদ!</div>
      </div>
    </div>
  );
}
