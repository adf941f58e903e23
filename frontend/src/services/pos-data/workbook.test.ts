import { deflateRawSync } from 'node:zlib';
import ExcelJS from 'exceljs';
import { describe, expect, it, vi } from 'vitest';
import { previewRows } from './import-rules';
import { buildErrorReportXlsx, readXlsxRows, zipInflatedSize, XLSX_MAX_INFLATED } from './workbook';

async function workbook(fill: (ws: ExcelJS.Worksheet) => void): Promise<Uint8Array> {
  const wb = new ExcelJS.Workbook();
  fill(wb.addWorksheet('Products'));
  return new Uint8Array((await wb.xlsx.writeBuffer()) as ArrayBuffer);
}

/** A zip of one deflated entry whose directory tells the truth about its size. */
function zipOf(name: string, data: Buffer): Uint8Array {
  const packed = deflateRawSync(data, { level: 9 });
  const n = Buffer.from(name);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(packed.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(n.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(packed.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(n.length, 28);
  const cdAt = 30 + n.length + packed.length;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + n.length, 12);
  end.writeUInt32LE(cdAt, 16);
  return new Uint8Array(Buffer.concat([local, n, packed, central, n, end]));
}

const ctx = { products: [], categories: [], brands: [], settings: null, token: 't' };

describe('xlsx reading', () => {
  it('reads cells of every shape as their text or value', async () => {
    const bytes = await workbook((ws) => {
      ws.addRow(['Product Name', 'Selling Price', 'Purchase Price', 'Current Stock', 'Barcode', 'Expiry Date']);
      ws.addRow([
        { richText: [{ text: 'মিনিকেট ' }, { font: { bold: true }, text: 'চাল' }] },
        { formula: '100+20', result: 120 },
        '৳১,২৫০',
        '50',
        { text: '8901', hyperlink: 'https://example.com' },
        new Date(Date.UTC(2026, 11, 31)),
      ]);
    });
    const rows = await readXlsxRows(bytes);
    expect(rows[1]).toEqual(['মিনিকেট চাল', 120, '৳১,২৫০', '50', '8901', new Date(Date.UTC(2026, 11, 31))]);
    const p = previewRows(rows, ctx);
    expect(p.import_rows[0]).toMatchObject({
      name: 'মিনিকেট চাল',
      selling_price: 120,
      purchase_price: 1250,
      stock: 50,
      barcode: '8901',
      expiry_date: '2026-12-31',
    });
    expect(JSON.stringify(p)).not.toContain('[object Object]');
  });

  it('keeps blank rows out of the count but keeps the row numbers', async () => {
    const bytes = await workbook((ws) => {
      ws.addRow(['Product Name', 'Selling Price', 'Purchase Price']);
      ws.getRow(5).values = ['চা', 10, 8];
    });
    const p = previewRows(await readXlsxRows(bytes), ctx);
    expect(p.summary.total).toBe(1);
    expect(p.import_rows[0]._row).toBe(5);
  });

  it('stops reading one row past the limit', async () => {
    const bytes = await workbook((ws) => {
      ws.addRow(['Product Name', 'Selling Price']);
      for (let i = 0; i < 10_050; i++) ws.addRow(['p' + i, 5]);
    });
    const rows = await readXlsxRows(bytes);
    expect(rows.length).toBe(10_002);
    expect(() => previewRows(rows, ctx)).toThrow('সর্বোচ্চ ১০,০০০ সারি ইমপোর্ট করা যাবে।');
  }, 60_000);

  it('refuses a small zip that inflates past the cap without handing it to the reader', async () => {
    const bomb = zipOf('xl/worksheets/sheet1.xml', Buffer.alloc(XLSX_MAX_INFLATED + 1024 * 1024));
    expect(bomb.length).toBeLessThan(1024 * 1024);
    expect(zipInflatedSize(bomb)).toBeGreaterThan(XLSX_MAX_INFLATED);
    const loader = vi.fn();
    await expect(readXlsxRows(bomb, loader)).rejects.toThrow('ফাইলটি খুললে ২০০MB-এর বেশি হয় — ছোট ফাইল দিন।');
    expect(loader).not.toHaveBeenCalled();
  });

  it('refuses a file that is not a workbook', async () => {
    await expect(readXlsxRows(new TextEncoder().encode('name,price\nচা,5\n'))).rejects.toThrow('ফাইলটি পড়া যায়নি');
    const notXlsx = zipOf('hello.txt', Buffer.from('hi'));
    await expect(readXlsxRows(notXlsx)).rejects.toThrow();
  });
});

describe('local error report', () => {
  it('writes every value as text, never as a formula', async () => {
    const bytes = await buildErrorReportXlsx([
      {
        row: 2,
        name: '=HYPERLINK("http://x","y")',
        barcode: '+880',
        selling_price: null,
        status: 'Invalid Price',
        reason: 'Invalid Price',
      },
      { row: 3, name: '@SUM(A1)', barcode: '-1', selling_price: 5, status: 'Duplicate Barcode', reason: 'Duplicate Barcode' },
    ]);
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.load(bytes as unknown as ArrayBuffer);
    const ws = wb.worksheets[0];
    expect(ws.getRow(1).values).toEqual([undefined, 'Row', 'Product Name', 'Barcode', 'Selling Price', 'Reason']);
    const cell = ws.getCell('B2');
    expect(cell.type).toBe(ExcelJS.ValueType.String);
    expect(cell.value).toBe('=HYPERLINK("http://x","y")');
    expect(ws.getCell('C2').value).toBe('+880');
    expect(ws.getCell('B3').value).toBe('@SUM(A1)');
    expect(ws.getCell('E3').value).toBe('Duplicate Barcode');
    // Nothing in the sheet's XML is a formula.
    const { default: JSZip } = await import('jszip');
    const zip = await JSZip.loadAsync(bytes);
    const xml = await zip.file('xl/worksheets/sheet1.xml')!.async('string');
    expect(xml).not.toContain('<f>');
  });
});
