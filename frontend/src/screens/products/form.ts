// The product form as data: the fields as typed text, how an existing
// product fills them, and the payload a save sends. Amounts go through the
// one whole-number reader, so "১২.৫" is refused instead of becoming 125, and
// an edit sends only what the owner changed where a stale copy would undo
// something (stock sold meanwhile) or a clear would be lost (barcode, SKU,
// wholesale price).
import { toBnDigits } from '../../lib/format';
import { MAX_MONEY, MAX_QUANTITY, parseWholeNumber, wholeNumberError } from '../../lib/whole-number';
import { unitCode } from '../../sell/cart';

// Server and store records are read leniently; each member is checked where it is read.
type Rec = Record<string, unknown>;

export interface ProductForm {
  name: string;
  pos_category_id: string;
  barcode: string;
  sku: string;
  pos_brand_id: string;
  purchase_price: string;
  selling_price: string;
  wholesale_price: string;
  unit: string;
  stock: string;
  low_stock_threshold: string;
  is_online_visible: boolean;
}

export const TEXT_NAME_NEEDED = 'পণ্যের নাম লিখুন।';
export const TEXT_PRICE_NEEDED = 'বিক্রয় মূল্য লিখুন।';

export const UNIT_GROUPS: ReadonlyArray<{ label: string; units: ReadonlyArray<[string, string]> }> = [
  {
    label: 'গণনা',
    units: [
      ['pcs', 'পিস'],
      ['dozen', 'ডজন'],
      ['pair', 'জোড়া'],
      ['hali', 'গোছা'],
    ],
  },
  {
    label: 'ওজন',
    units: [
      ['kg', 'কেজি'],
      ['gram', 'গ্রাম'],
      ['mon', 'মণ'],
      ['ser', 'সের'],
      ['ton', 'টন'],
    ],
  },
  {
    label: 'তরল',
    units: [
      ['liter', 'লিটার'],
      ['ml', 'মিলিলিটার'],
    ],
  },
  {
    label: 'দৈর্ঘ্য',
    units: [
      ['meter', 'মিটার'],
      ['feet', 'ফুট'],
      ['yard', 'ইয়ার্ড'],
    ],
  },
  {
    label: 'প্যাকেজ',
    units: [
      ['packet', 'প্যাকেট'],
      ['box', 'বক্স'],
      ['carton', 'কার্টন'],
      ['bag', 'ব্যাগ'],
      ['bottle', 'বোতল'],
      ['can', 'ক্যান'],
      ['roll', 'রোল'],
      ['bundle', 'বান্ডিল'],
    ],
  },
];

export function emptyForm(): ProductForm {
  return {
    name: '',
    pos_category_id: '',
    barcode: '',
    sku: '',
    pos_brand_id: '',
    purchase_price: '',
    selling_price: '',
    wholesale_price: '',
    unit: 'pcs',
    stock: '',
    low_stock_threshold: toBnDigits(5),
    is_online_visible: true,
  };
}

const idText = (v: unknown) =>
  typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' && v.trim() ? v.trim() : '';
const numText = (v: unknown) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? String(n) : '';
};

export function formFromProduct(p: Rec): ProductForm {
  const purchase = Number(p.purchase_price);
  const wholesale = p.wholesale_price;
  const threshold = Number(p.low_stock_threshold);
  return {
    name: typeof p.name === 'string' ? p.name : '',
    pos_category_id: idText(p.pos_category_id),
    barcode: typeof p.barcode === 'string' ? p.barcode : '',
    sku: typeof p.sku === 'string' ? p.sku : '',
    pos_brand_id: idText(p.pos_brand_id),
    purchase_price: Number.isFinite(purchase) && purchase > 0 ? String(purchase) : '',
    selling_price: numText(p.selling_price ?? p.price),
    wholesale_price: wholesale === null || wholesale === undefined ? '' : numText(wholesale),
    unit: unitCode(typeof p.unit === 'string' ? p.unit : null),
    stock: numText(p.stock),
    low_stock_threshold:
      Number.isFinite(threshold) && p.low_stock_threshold !== null && p.low_stock_threshold !== undefined ? String(threshold) : '5',
    is_online_visible: p.is_online_visible !== false,
  };
}

export type PayloadResult = { ok: true; payload: Rec } | { ok: false; error: string };

function whole(text: string, label: string, max: number): { ok: true; value: number | null } | { ok: false; error: string } {
  const r = parseWholeNumber(text, { max });
  if (r.ok) return { ok: true, value: r.value };
  if (r.reason === 'blank') return { ok: true, value: null };
  return { ok: false, error: wholeNumberError(label, r.reason, max) };
}

/**
 * The payload of a save. `original` is the form as it was opened for an
 * edit (null for a new product): on an edit, stock is sent only when its
 * field changed, and a barcode, SKU or wholesale price that was cleared is
 * sent as null.
 */
export function buildProductPayload(f: ProductForm, original: ProductForm | null): PayloadResult {
  const name = f.name.trim();
  if (!name) return { ok: false, error: TEXT_NAME_NEEDED };
  const selling = whole(f.selling_price, 'বিক্রয়মূল্য', MAX_MONEY);
  if (!selling.ok) return selling;
  if (!selling.value) return { ok: false, error: TEXT_PRICE_NEEDED };
  const purchase = whole(f.purchase_price, 'ক্রয়মূল্য', MAX_MONEY);
  if (!purchase.ok) return purchase;
  const wholesale = whole(f.wholesale_price, 'পাইকারি মূল্য', MAX_MONEY);
  if (!wholesale.ok) return wholesale;
  const stock = whole(f.stock, 'স্টক পরিমাণ', MAX_QUANTITY);
  if (!stock.ok) return stock;
  const threshold = whole(f.low_stock_threshold, 'কম স্টক সতর্কতা', MAX_QUANTITY);
  if (!threshold.ok) return threshold;

  const editing = original !== null;
  const payload: Rec = {
    name,
    selling_price: selling.value,
    purchase_price: purchase.value ?? 0,
    low_stock_threshold: threshold.value ? threshold.value : 5,
    unit: unitCode(f.unit),
    pos_category_id: f.pos_category_id ? Number(f.pos_category_id) : null,
    pos_brand_id: f.pos_brand_id ? Number(f.pos_brand_id) : null,
    is_online_visible: f.is_online_visible,
  };
  if (wholesale.value) payload.wholesale_price = wholesale.value;
  else if (editing && original.wholesale_price.trim() !== '') payload.wholesale_price = null;

  // Stock on an edit: only when typed, so sales made since the form opened stay counted.
  if (!editing) payload.stock = stock.value ?? 0;
  else if (f.stock.trim() !== original.stock.trim()) {
    if (stock.value === null) return { ok: false, error: wholeNumberError('স্টক পরিমাণ', 'blank') };
    payload.stock = stock.value;
  }

  for (const key of ['sku', 'barcode'] as const) {
    const v = f[key].trim();
    if (v) payload[key] = v;
    else if (editing && original[key].trim() !== '') payload[key] = null;
  }
  return { ok: true, payload };
}
