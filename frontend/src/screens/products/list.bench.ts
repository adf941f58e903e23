// The products screen's search over 100,000 local products: one keystroke
// is one pass over the index (target: under 50 ms). Also the one-time cost of
// building the index, and the local check of a 10,000-row import.
import { bench, describe } from 'vitest';
import { previewRows, type Cell } from '../../services/pos-data/import-rules';
import { indexProducts, pageOfIndex } from './list';

const WORDS = ['চাল', 'ডাল', 'তেল', 'লবণ', 'চিনি', 'Rice', 'Soap', 'Tea', 'Biscuit', 'Milk'];
const products = Array.from({ length: 100_000 }, (_, i) => ({
  id: i + 1,
  name: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i}`,
  sku: i % 3 ? `SKU-${i}` : null,
  barcode: `89${String(i).padStart(11, '0')}`,
  price: 10 + (i % 500),
  stock: i % 40,
  low_stock_threshold: 5,
  pos_category_id: i % 12,
  is_active: true,
}));
const index = indexProducts(products);
const typed = ['b', 'bi', 'bis', 'bisc', 'biscu', '8900001', 'চা', 'চাল ড', 'zzz'];
let k = 0;

describe('products list, 100,000 products', () => {
  bench('one keystroke: search and page 1', () => {
    pageOfIndex(index, { page: 1, perPage: 12, search: typed[k++ % typed.length] });
  });
  bench('one keystroke with the low-stock filter and a category', () => {
    pageOfIndex(index, { page: 1, perPage: 12, search: typed[k++ % typed.length], stockFilter: 'low', categoryId: 3 });
  });
  bench('building the index (once per catalogue change)', () => {
    indexProducts(products);
  });
});

const rows: Cell[][] = [['Product Name', 'Barcode', 'SKU', 'Category', 'Purchase Price', 'Selling Price', 'Current Stock', 'Expiry Date']];
for (let i = 0; i < 10_000; i++)
  rows.push([`পণ্য ${i}`, `77${String(i).padStart(8, '0')}`, `S-${i}`, 'মুদি', '৳৮০', '1,250', String(i % 90), 46022]);
const local = products.slice(0, 20_000);

describe('import check, 10,000 rows against 20,000 local products', () => {
  bench('local preview', () => {
    previewRows(rows, {
      products: local,
      categories: [{ id: 1, name: 'Grocery', name_bn: 'মুদি' }],
      brands: [],
      settings: null,
      token: 't',
    });
  });
});
