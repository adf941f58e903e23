// @vitest-environment happy-dom
// The products, import and label screens offline inside the desktop shell,
// with the native core played by a small in-memory stand-in.
import ExcelJS from 'exceljs';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const EVIL = '<img src=x onerror=alert(1)>';

interface Call {
  name: string;
  args: Record<string, any>;
}

function fakeCore() {
  const calls: Call[] = [];
  const products: Record<string, any>[] = [
    {
      id: 1,
      name: EVIL,
      sku: null,
      barcode: '8901001',
      price: 50,
      purchase_price: 40,
      stock: 10,
      low_stock_threshold: 5,
      pos_category_id: null,
      is_active: true,
      unit: 'pcs',
    },
    {
      id: 2,
      name: 'মসুর ডাল',
      sku: 'DAL-1',
      barcode: '8901002',
      price: 120,
      purchase_price: 100,
      stock: 2,
      low_stock_threshold: 5,
      pos_category_id: null,
      is_active: true,
      unit: 'kg',
    },
    {
      id: 3,
      name: 'কোডহীন পণ্য',
      sku: null,
      barcode: null,
      price: 10,
      purchase_price: 5,
      stock: 3,
      low_stock_threshold: 5,
      pos_category_id: null,
      is_active: true,
      unit: 'pcs',
    },
  ];
  const blobs = new Map<string, string>([['settings', JSON.stringify({ shop_name: 'মায়ের দোয়া', import: {} })]]);
  let nextId = -1;
  let printFails: string | null = null;
  const invoke = async (name: string, args: Record<string, any> = {}) => {
    calls.push({ name, args });
    switch (name) {
      case 'db_get_products':
        return products.map((p) => ({ ...p }));
      case 'db_get_catalog_blob':
        return blobs.get(args.key) ?? null;
      case 'db_set_catalog_blob':
        blobs.set(args.key, args.payloadJson);
        return null;
      case 'db_queue_mutation': {
        const p = args.payload;
        if (args.mutationType === 'product_update') {
          const cur = products.find((x) => x.id === p.pos_product_id)!;
          Object.assign(cur, p, p.selling_price !== undefined ? { price: p.selling_price } : {});
          return { local_id: 'u', entity: cur };
        }
        if (args.mutationType === 'product_create') {
          const e = { ...p, id: nextId--, price: p.selling_price };
          products.push(e);
          return { local_id: 'c', entity: e };
        }
        if (args.mutationType === 'product_import_rows') {
          let imported = 0;
          for (const r of p.rows) {
            if (r._status === 'ok') {
              products.push({ ...r, id: nextId--, price: r.selling_price });
              imported++;
            }
          }
          return { local_id: 'i', entity: { imported, skipped: p.rows.length - imported, failed: 0, done: true } };
        }
        throw 'unexpected mutation';
      }
      case 'desktop_silent_print_html':
        if (printFails) throw printFails;
        return null;
      default:
        return null;
    }
  };
  return { calls, products, blobs, invoke, failPrints: (why: string | null) => (printFails = why) };
}

let core: ReturnType<typeof fakeCore>;

beforeEach(() => {
  vi.resetModules();
  core = fakeCore();
  (window as any).__NUVARK_SHELL__ = true;
  (window as any).__nuvarkInvoke = core.invoke;
  Object.defineProperty(window.navigator, 'onLine', { value: false, configurable: true });
  window.sessionStorage.clear();
  window.localStorage.clear();
});

afterEach(() => {
  delete (window as any).__NUVARK_SHELL__;
  delete (window as any).__nuvarkInvoke;
  delete (window as any).__NUVARK_DESKTOP__;
  Object.defineProperty(window.navigator, 'onLine', { value: true, configurable: true });
});

async function renderScreen(path: string, load: () => Promise<React.ComponentType>) {
  const C = await load();
  return render(
    <MemoryRouter initialEntries={[path]}>
      <C />
    </MemoryRouter>,
  );
}

const productsPage = () => import('./ProductsPage').then((m) => m.ProductsPage as React.ComponentType);

describe('products screen offline', () => {
  it('lists products, showing a name that looks like markup as text', async () => {
    const { container } = await renderScreen('/products', productsPage);
    await screen.findByText(EVIL);
    expect(container.querySelector('img[src="x"]')).toBeNull();
    expect(screen.getByText('মসুর ডাল')).toBeTruthy();
    // low-stock count includes the product at 2 of 5 and the one at 3 of 5
    expect(screen.getByRole('button', { name: /কম স্টক \(২\)/ })).toBeTruthy();
  });

  it('an edit queues only the changed fields and keeps stock sold meanwhile', async () => {
    await renderScreen('/products', productsPage);
    await screen.findByText('মসুর ডাল');
    fireEvent.click(screen.getByRole('button', { name: 'মসুর ডাল এডিট' }));
    const dialog = await screen.findByRole('dialog');
    const price = dialog.querySelector('input[name="selling_price"]') as HTMLInputElement;
    fireEvent.change(price, { target: { value: '১২.৫' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'সংরক্ষণ করুন' }));
    await within(dialog).findByText('বিক্রয়মূল্য: দশমিক নয়, পূর্ণ সংখ্যা লিখুন।');
    expect(core.calls.some((c) => c.name === 'db_queue_mutation')).toBe(false);

    fireEvent.change(price, { target: { value: '১৩০' } });
    fireEvent.change(dialog.querySelector('input[name="sku"]')!, { target: { value: '' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'সংরক্ষণ করুন' }));
    await screen.findByText('স্থানীয়ভাবে আপডেট — সিঙ্ক অপেক্ষায়।');
    const m = core.calls.find((c) => c.name === 'db_queue_mutation')!;
    expect(m.args.mutationType).toBe('product_update');
    expect(m.args.payload).toMatchObject({ pos_product_id: 2, selling_price: 130, sku: null, unit: 'kg' });
    expect('stock' in m.args.payload).toBe(false);
  });

  it('applies a catalogue delta to the list it holds, and reloads on a full one', async () => {
    const { EV_CATALOG_UPDATED } = await import('../../services/desktop-data');
    await renderScreen('/products', productsPage);
    await screen.findByText('মসুর ডাল');
    const reads = () => core.calls.filter((c) => c.name === 'db_get_products').length;
    const before = reads();
    const delta = {
      reason: 'pull',
      products: {
        changed: [
          { ...core.products[1], name: 'মসুর ডাল (নতুন)' },
          { id: 40, name: 'নতুন পণ্য', price: 5, stock: 9 },
        ],
        removedIds: [3],
      },
    };
    await act(async () => {
      window.dispatchEvent(new CustomEvent(EV_CATALOG_UPDATED, { detail: delta }));
      window.dispatchEvent(new CustomEvent(EV_CATALOG_UPDATED, { detail: delta }));
    });
    await screen.findByText('মসুর ডাল (নতুন)', undefined, { timeout: 3000 });
    expect(screen.getByText('নতুন পণ্য')).toBeTruthy();
    expect(screen.queryByText('কোডহীন পণ্য')).toBeNull();
    expect(screen.getAllByText('নতুন পণ্য')).toHaveLength(1);
    expect(reads()).toBe(before);
    core.products.push({ id: 41, name: 'পুরো তালিকা থেকে', price: 1, stock: 1 });
    await act(async () => {
      window.dispatchEvent(
        new CustomEvent(EV_CATALOG_UPDATED, { detail: { reason: 'pull', products: { changed: [], removedIds: [], full: true } } }),
      );
    });
    await screen.findByText('পুরো তালিকা থেকে', undefined, { timeout: 3000 });
    expect(reads()).toBe(before + 1);
  });

  it('a new product without a name is refused in the form', async () => {
    await renderScreen('/products', productsPage);
    await screen.findByText('মসুর ডাল');
    fireEvent.click(screen.getByRole('button', { name: '+ নতুন পণ্য' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'সংরক্ষণ করুন' }));
    await within(dialog).findByText('পণ্যের নাম লিখুন।');
  });
});

describe('import tab offline', () => {
  it('checks the workbook here, keeps the preview and queues the rows', async () => {
    const wb = new ExcelJS.Workbook();
    const ws = wb.addWorksheet('S');
    ws.addRow(['Product Name', 'Barcode', 'Purchase Price', 'Selling Price', 'Current Stock']);
    ws.addRow(['আটা ২ কেজি', '777001', 100, '৳১২০', '২০']);
    ws.addRow(['ডাল নকল', '8901002', 90, 110, 5]);
    ws.addRow(['', '777002', 1, 2, 3]);
    const bytes = new Uint8Array((await wb.xlsx.writeBuffer()) as ArrayBuffer);
    const file = new File([bytes], 'products.xlsx', { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
    const confirm = vi.fn(() => true);
    const { ImportTab } = await import('../import/ImportTab');
    const feedback = vi.fn();
    render(<ImportTab onFeedback={feedback} onImported={() => undefined} confirm={confirm} />);
    fireEvent.change(screen.getByLabelText('Excel ফাইল'), { target: { files: [file] } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'ইমপোর্ট করুন' }));
    });
    await screen.findByText('✅ ইমপোর্ট সম্পন্ন হয়েছে', undefined, { timeout: 10_000 });
    expect(confirm).toHaveBeenCalledWith('১টি ডুপ্লিকেট পাওয়া গেছে। এড়িয়ে যাবে — চালিয়ে যাবেন?');
    const saved = JSON.parse(core.blobs.get('import_preview')!);
    expect(saved.import_rows).toHaveLength(2);
    const queued = core.calls.filter((c) => c.name === 'db_queue_mutation');
    expect(queued).toHaveLength(1);
    expect(queued[0].args.payload.duplicate_mode).toBe('skip');
    expect(queued[0].args.payload.rows[0]).toMatchObject({ name: 'আটা ২ কেজি', selling_price: 120, stock: 20, _status: 'ok' });
    expect(feedback).toHaveBeenCalledWith('ইমপোর্ট সম্পন্ন — ১টি পণ্য যোগ হয়েছে।');
    expect(screen.getByText('Missing Product Name')).toBeTruthy();
    // Offline there is no server token: the report is written here and saved in the Excel folder.
    fireEvent.click(screen.getByRole('button', { name: 'Error Report ডাউনলোড' }));
    await vi.waitFor(() => expect(core.calls.some((c) => c.name === 'excel_write_file')).toBe(true), { timeout: 5000 });
    const saved2 = core.calls.find((c) => c.name === 'excel_write_file')!;
    expect(saved2.args.filename).toBe('nuvark-import-errors.xlsx');
    const report = new ExcelJS.Workbook();
    await report.xlsx.load(new Uint8Array(saved2.args.bytes) as unknown as ArrayBuffer);
    expect(report.worksheets[0].getRow(2).values).toEqual([undefined, 4, '', '777002', '', 'Missing Product Name']);
    expect(feedback).toHaveBeenCalledWith('Error Report ডাউনলোড হয়েছে।');
  });

  it('a wrong file type is refused before anything is read', async () => {
    const { ImportTab } = await import('../import/ImportTab');
    render(<ImportTab onFeedback={() => undefined} onImported={() => undefined} />);
    fireEvent.change(screen.getByLabelText('Excel ফাইল'), { target: { files: [new File(['a,b'], 'list.csv')] } });
    fireEvent.click(screen.getByRole('button', { name: 'ইমপোর্ট করুন' }));
    await screen.findByText('শুধু .xlsx বা .xls ফাইল গ্রহণযোগ্য।');
    expect(core.calls.some((c) => c.name === 'db_queue_mutation')).toBe(false);
  });
});

describe('label studio', () => {
  const barcodePage = () => import('../barcode/BarcodePage').then((m) => m.BarcodePage as React.ComponentType);

  it('queues, prints escaped stickers through the silent print, and shows a failed print', async () => {
    const { container } = await renderScreen('/barcode', barcodePage);
    await screen.findByText('৩টি পণ্য');
    expect(container.querySelector('img[src="x"]')).toBeNull();
    // a product without barcode or SKU cannot be queued
    const noCode = container.querySelector('li[data-product-id="3"]')!;
    expect(within(noCode as HTMLElement).queryByRole('button')).toBeNull();

    const evilRow = container.querySelector('li[data-product-id="1"]') as HTMLElement;
    fireEvent.click(within(evilRow).getByRole('button', { name: '+ কিউতে নিন' }));
    fireEvent.click(within(evilRow).getByRole('button', { name: '+ আরও যোগ' }));
    const entry = container.querySelector('li[data-queue-id="1"]') as HTMLElement;
    fireEvent.click(within(entry).getByRole('button', { name: '−' }));
    fireEvent.click(within(entry).getByRole('button', { name: '−' }));
    expect((within(entry).getByLabelText('স্টিকার সংখ্যা') as HTMLInputElement).value).toBe('1');
    fireEvent.click(within(entry).getByRole('button', { name: '+৫' }));
    expect(screen.getByText('প্রিন্ট কিউ (১টি আইটেম)')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'স্টিকার প্রিন্ট শুরু করুন' }));
    await screen.findByText('৬টি স্টিকার প্রিন্টে পাঠানো হয়েছে।');
    const printed = core.calls.find((c) => c.name === 'desktop_silent_print_html')!;
    const html: string = printed.args.options.html;
    expect(html.match(/class="sticker"/g)).toHaveLength(6);
    expect(html).not.toContain('<img src=x');
    expect(html).toContain('মায়ের দোয়া');

    core.failPrints("প্রিন্ট সম্পন্ন করা যায়নি — 'TestPrinter' কানেক্টেড আছে কিনা দেখুন।");
    fireEvent.click(screen.getByRole('button', { name: 'স্টিকার প্রিন্ট শুরু করুন' }));
    await screen.findByText(/প্রিন্ট সম্পন্ন করা যায়নি/);
  });

  it('an A4 sheet goes out on A4 paper', async () => {
    const { container } = await renderScreen('/barcode', barcodePage);
    await screen.findByText('মসুর ডাল');
    fireEvent.click(container.querySelector('button[data-layout="a4_24"]')!);
    const row = container.querySelector('li[data-product-id="2"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: '+ কিউতে নিন' }));
    fireEvent.click(screen.getByRole('button', { name: /স্টিকার প্রিন্ট করুন/ }));
    await screen.findByText('১টি স্টিকার প্রিন্টে পাঠানো হয়েছে।');
    const printed = core.calls.find((c) => c.name === 'desktop_silent_print_html')!;
    expect(printed.args.options.paperType).toBe('a4');
    expect(printed.args.options.html).toContain('@page{size:A4 portrait;margin:10mm 6mm;}');
  });
});
