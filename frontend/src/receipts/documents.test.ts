import { describe, expect, it } from 'vitest';
import { formatDateTime, formatMoney, paymentMethodLabel } from '../lib/format';
import { code128Svg } from './barcode';
import {
  buildA4InvoiceHtml,
  buildDayClosingHtml,
  buildReceiptHtml,
  buildSaleDocument,
  changeAndDue,
  documentKind,
  drawerDifferenceText,
  lineQuantity,
  pageSize,
  type InvoiceLike,
} from './documents';
import { normalizePrintSettings, type PrintSettings } from './print-settings';
import { previewPaymentLabel } from './ReceiptPreview';

const NB = '\u00A0';
const settings = (patch: Partial<PrintSettings> = {}) => normalizePrintSettings(patch);

const invoice: InvoiceLike = {
  invoice_number: 'LOCAL-0A1B2C3D',
  created_at: '2025-03-14T08:05:00+00:00', // 14:05 in Dhaka
  payment_method: 'cash',
  customer_name: 'রহিম',
  customer_phone: '01711000111',
  subtotal: 1250,
  discount: 50,
  tax_amount: 0,
  total: 1200,
  paid_amount: 1500,
  items: [
    { product_name: 'চাল মিনিকেট', quantity: 1.5, unit_price: 500, discount: 0, line_total: 750 },
    { product_name: 'ডাল', quantity: 2, unit_price: 250, discount: 0, line_total: 500 },
  ],
};
const shop = { shop_name: 'করিম স্টোর', shop_address: 'মিরপুর ১০', owner_name: 'করিম', shop_phone: '01800000000' };

describe('printed formats', () => {
  it.each([
    [0, `৳${NB}০`],
    [70, `৳${NB}৭০`],
    [1234567, `৳${NB}১,২৩৪,৫৬৭`],
    [99.5, `৳${NB}১০০`],
    ['130', `৳${NB}১৩০`],
  ])('money %s → %s', (v, want) => expect(formatMoney(v)).toBe(want));

  it.each([
    [1.5, 20, `১.৫ × ৳${NB}২০`],
    ['1.50', 20, `১.৫ × ৳${NB}২০`],
    [4, 5, `৪ × ৳${NB}৫`],
    [0.25, 1000, `০.২৫ × ৳${NB}১,০০০`],
  ])('line quantity %s × %s', (q, p, want) => expect(lineQuantity(q, p)).toBe(want));

  it.each([
    ['2025-03-14T23:00:00Z', '১৫-০৩-২০২৫ ৫:০০ সকাল'], // 05:00 Dhaka
    ['2025-03-14T05:59:00Z', '১৪-০৩-২০২৫ ১১:৫৯ সকাল'],
    ['2025-03-14T06:00:00Z', '১৪-০৩-২০২৫ ১২:০০ দুপুর'],
    ['2025-03-14T09:30:00Z', '১৪-০৩-২০২৫ ৩:৩০ বিকেল'],
    ['2025-03-14T12:00:00Z', '১৪-০৩-২০২৫ ৬:০০ সন্ধ্যা'],
    ['2025-03-14T14:00:00Z', '১৪-০৩-২০২৫ ৮:০০ রাত'],
    ['2025-03-14T18:07:00Z', '১৫-০৩-২০২৫ ১২:০৭ রাত'], // midnight shows 12
    ['', '—'],
    ['not a time', '—'],
  ])('date and time %s → %s', (t, want) => expect(formatDateTime(t)).toBe(want));

  it.each([
    ['cash', 'নগদ'],
    ['card', 'কার্ড'],
    ['bkash', 'bKash'],
    ['nagad', 'Nagad'],
    ['rocket', 'rocket'],
  ])('payment %s → %s', (m, want) => expect(paymentMethodLabel(m)).toBe(want));

  it.each([
    [' Cash ', 'নগদ'],
    ['bank_transfer', 'ব্যাংক'],
    ['due', 'বাকি'],
    ['mixed', 'মিশ্র'],
    ['Rocket', 'Rocket'],
    ['voucher', 'voucher'],
    ['', '—'],
  ])('preview payment badge %s → %s', (m, want) => expect(previewPaymentLabel(m)).toBe(want));

  it.each([
    [430, 500, { change: 70, due: 0 }],
    [430, 300, { change: 0, due: 130 }],
    [430, 430, { change: 0, due: 0 }],
  ])('total %s paid %s', (t, p, want) => expect(changeAndDue(t, p)).toEqual(want));

  it.each([
    [0, 'সম্পূর্ণ মিল (৳০)'],
    [150, `+৳${NB}১৫০ (উদ্বৃত্ত)`],
    [-40, `−৳${NB}৪০ (ঘাটতি)`],
  ])('drawer difference %s', (d, want) => expect(drawerDifferenceText({ difference: d, expectedCash: 0, actualCash: 0 })).toBe(want));

  it('drawer difference without a given figure is actual minus expected', () => {
    expect(drawerDifferenceText({ difference: null, expectedCash: 1000, actualCash: 950 })).toBe(`−৳${NB}৫০ (ঘাটতি)`);
  });
});

describe('document choice and page', () => {
  it.each([
    [{ paperType: 'thermal_58' }, 'receipt', '58mm auto', 'width:58mm'],
    [{ paperType: 'thermal_80' }, 'receipt', '80mm auto', 'width:80mm'],
    [{ paperType: 'a4', a4Format: 'full' }, 'a4_invoice', 'A4 portrait', 'width:190mm'],
    [{ paperType: 'a4', a4Format: 'slip' }, 'receipt', 'A4 portrait', 'width:80mm'],
    [{ paperType: 'a4', a4Format: 'slip', a4Position: 'landscape-left' }, 'receipt', 'A4 landscape', 'width:80mm'],
  ] as const)('%o prints %s on %s', (patch, kind, size, width) => {
    const s = settings(patch as Partial<PrintSettings>);
    expect(documentKind(s)).toBe(kind);
    expect(pageSize(s)).toBe(size);
    const html = buildSaleDocument(invoice, shop, s);
    expect(html).toContain(`size:${size}`);
    expect(html).toContain(width);
    expect(html.includes('পণ্যের নাম ও বিবরণ')).toBe(kind === 'a4_invoice');
  });

  it('aligns the A4 slip left at landscape-left and centres thermal paper', () => {
    expect(buildReceiptHtml(invoice, shop, settings({ paperType: 'a4', a4Format: 'slip', a4Position: 'landscape-left' }))).toContain(
      'justify-content:flex-start',
    );
    expect(buildReceiptHtml(invoice, shop, settings({ paperType: 'thermal_80' }))).toMatch(
      /\.wrap\{display:flex;justify-content:center;padding:0;\}/,
    );
  });

  it('rotates the block only when asked', () => {
    expect(buildReceiptHtml(invoice, shop, settings({ rotation: 90 }))).toContain('transform:rotate(90deg);transform-origin:top center');
    expect(buildReceiptHtml(invoice, shop, settings())).not.toContain('rotate(');
  });
});

describe('long names on the roll', () => {
  const long = {
    ...invoice,
    items: [
      { product_name: 'অতিদীর্ঘনামেরপণ্য'.repeat(6) + 'SUPERLONGUNBROKENWORD'.repeat(4), quantity: 2, unit_price: 22500, line_total: 45000 },
    ],
  };
  const doc = buildReceiptHtml(long, shop, settings());
  it('a name wraps anywhere, so the quantity and total columns keep their place', () => {
    expect(doc).toMatch(/\.doc\{[^}]*overflow-wrap:anywhere/);
    expect(doc).toContain('৪৫,০০০');
  });
  it('amounts never wrap or get cut', () => {
    expect(doc).toMatch(/\.tot \.row \.v,table\.items \.t\{white-space:nowrap;\}/);
    expect(doc).toMatch(/table\.items \.q\{white-space:nowrap;\}/);
  });
  it('on a page without its own margin the document lays out a border inside the roll width', () => {
    const pdf = buildReceiptHtml(long, shop, settings({ paperType: 'thermal_58' }), { ownMarginMm: 4 });
    expect(pdf).toContain('.doc{width:50mm;');
    expect(buildReceiptHtml(long, shop, settings({ paperType: 'a4', a4Format: 'slip' }), { ownMarginMm: 4 })).not.toContain('padding:4mm');
  });
});

describe('receipt document', () => {
  const html = buildReceiptHtml(invoice, shop, settings({ printers: [{ id: 'p1', name: 'POS-80' }], defaultPrinterId: 'p1' }));

  it('holds the shop, the lines, the totals in Bengali digits and the invoice number', () => {
    for (const part of [
      'করিম স্টোর',
      'মিরপুর ১০',
      'মালিক: করিম',
      'মোবাইল: ০১৮০০০০০০০০',
      'বিক্রয় রসিদ',
      'LOCAL-0A1B2C3D',
      'চাল মিনিকেট',
      'ডাল',
    ]) {
      expect(html).toContain(part);
    }
    expect(html).toContain(`১.৫ × ৳${NB}৫০০`);
    expect(html).toMatch(new RegExp(`সর্বমোট</span><span class="v">৳${NB}১,২০০<`));
    expect(html).toContain(`−৳${NB}৫০`);
    expect(html).toMatch(/ফেরত টাকা<\/span><span class="v">৳\u00A0৩০০</);
    expect(html).not.toContain('>বাকি<');
    expect(html).not.toContain('ভ্যাট');
    expect(html).toContain('১৪-০৩-২০২৫ ২:০৫ দুপুর');
    expect(html).toContain('<!-- default-printer: POS-80 -->');
  });

  it('embeds the barcode as an image with no script, and fonts from the program itself', () => {
    expect(html).toMatch(/<img src="data:image\/svg\+xml;charset=utf-8,[^"]+" alt="LOCAL-0A1B2C3D">/);
    expect(html).not.toMatch(/<script/i);
    expect(html).toContain('url("app://localhost/fonts/solaimanlipi-normal.woff2")');
    expect(html).toContain('url("app://localhost/fonts/solaimanlipi-bold.woff2")');
    expect(html).not.toMatch(/https?:\/\//);
  });

  it('prints no customer rows for a walk-in sale; the A4 invoice names the walk-in customer', () => {
    const walkIn = { ...invoice, customer_name: null, customer_phone: '' };
    const receipt = buildReceiptHtml(walkIn, shop, settings());
    expect(receipt).not.toContain('গ্রাহক');
    expect(buildA4InvoiceHtml(walkIn, shop, settings({ paperType: 'a4' }))).toContain('নগদ খদ্দের (Walk-in Customer)');
  });

  it('prints the due and no change when paid short', () => {
    const h = buildReceiptHtml({ ...invoice, total: 430, paid_amount: 300 }, shop, settings());
    expect(h).toMatch(/বাকি<\/span><span class="v">৳\u00A0১৩০</);
    expect(h).not.toContain('ফেরত টাকা');
  });

  it('follows the cut line and feed switches', () => {
    expect(html).toContain(`✂${'-'.repeat(32)}✂`);
    expect(html).toContain('height:12mm');
    const plain = buildReceiptHtml(invoice, shop, settings({ showCutLine: false, autoCut: false }));
    expect(plain).not.toContain('✂');
    expect(plain).not.toContain('class="feed"');
  });

  it('turns lite for the lite theme and black-and-white style', () => {
    expect(buildReceiptHtml(invoice, { ...shop, receipt: { theme: 'lite' } }, settings())).toContain('class="doc receipt lite"');
    expect(buildReceiptHtml(invoice, { ...shop, receipt: { print_style: 'bw' } }, settings())).toContain('class="doc receipt lite bw"');
    expect(html).toContain('background:#1a3d2a');
  });

  it('titles the A4 invoice by its pricing tier', () => {
    expect(buildA4InvoiceHtml({ ...invoice, meta: { pricing_tier: 'wholesale' } }, shop, settings())).toContain('পাইকারি চালান / ইনভয়েস');
    expect(buildA4InvoiceHtml(invoice, shop, settings())).toContain('ক্যাশ মেমো / ইনভয়েস');
  });
});

describe('escaping', () => {
  const evil = '<img src=x onerror=alert(1)>';
  const nasty: InvoiceLike = {
    ...invoice,
    invoice_number: 'INV-1"><script>x</script>',
    customer_name: `"'><svg onload=alert(2)>`,
    items: [{ product_name: evil, quantity: 1, unit_price: 10, line_total: 10 }],
  };
  const nastyShop = { shop_name: '</title><script>alert(3)</script>', shop_address: 'a & b', owner_name: '<b>x</b>', shop_phone: '<i>' };
  const s = settings({ printers: [{ id: 'p', name: 'x --> <script>alert(4)</script>' }], defaultPrinterId: 'p' });
  const docs = [
    buildReceiptHtml(nasty, nastyShop, s),
    buildA4InvoiceHtml(nasty, nastyShop, settings({ ...s, paperType: 'a4' })),
    buildDayClosingHtml(
      { date: '2025-03-14', openingCash: 0, cashSales: 0, cashRefunds: 0, cashExpenses: 0, expectedCash: 0, actualCash: 0, notes: evil },
      nastyShop,
      s,
    ),
  ];

  it.each(docs.map((d, i) => [i, d]))('document %i prints data as text', (_i, html) => {
    expect(html).not.toContain(evil);
    expect(html).not.toMatch(/<script/i);
    expect(html).not.toMatch(/<svg onload/i);
    expect(html).not.toContain('<b>x</b>');
    expect(html).not.toContain('-->  <script');
    // The product and shop names survive as visible text.
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('&lt;/title&gt;&lt;script&gt;alert(3)&lt;/script&gt;');
    // One comment at most, and it ends where it should.
    expect(html.match(/-->/g)?.length ?? 0).toBeLessThanOrEqual(1);
  });

  it.each(docs.map((d, i) => [i, d]))('document %i carries a policy that forbids script', (_i, html) => {
    const m = /<meta http-equiv="Content-Security-Policy" content="([^"]+)">/.exec(html);
    expect(m).not.toBeNull();
    expect(m![1]).toContain("script-src 'none'");
    expect(m![1]).toContain("default-src 'none'");
    // The policy comes before anything drawn from data.
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.indexOf('<body'));
  });

  it('escapes the barcode text inside its SVG', () => {
    expect(code128Svg('A<B&C')).toContain('A&lt;B&amp;C');
    expect(code128Svg('বাংলা')).toBeNull();
  });
});

describe('day-closing report', () => {
  it('prints the figures, the accounting date and the print time, black and white', () => {
    const html = buildDayClosingHtml(
      {
        date: '2025-03-14',
        openingCash: 1000,
        cashSales: 5000,
        cashRefunds: 200,
        cashExpenses: 300,
        expectedCash: 5500,
        actualCash: 5600,
        notes: 'ঠিক আছে',
      },
      null,
      settings({ paperType: 'thermal_58' }),
      { now: new Date('2025-03-14T14:00:00Z') },
    );
    for (const part of [
      'Nuvark Store',
      'Z-REPORT · দিন সমাপনী',
      '১৪-০৩-২০২৫',
      '১৪-০৩-২০২৫ ৮:০০ রাত',
      `+৳${NB}৫,০০০`,
      `−৳${NB}২০০`,
      `+৳${NB}১০০ (উদ্বৃত্ত)`,
      'নোট: ঠিক আছে',
      '_'.repeat(20),
    ]) {
      expect(html).toContain(part);
    }
    expect(html).toContain('class="doc receipt z lite bw"');
    expect(html).toContain('size:58mm auto');
  });

  it('leaves the accounting date empty when it is not YYYY-MM-DD', () => {
    const html = buildDayClosingHtml(
      { date: '14/03/2025', openingCash: 0, cashSales: 0, cashRefunds: 0, cashExpenses: 0, expectedCash: 0, actualCash: 0 },
      null,
      settings(),
    );
    expect(html).toMatch(/হিসাবের তারিখ<\/span><span class="v"><\/span>/);
  });
});
