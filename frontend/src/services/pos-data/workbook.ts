// Reading and writing workbooks for the product import on this machine.
// `.xlsx` is read here with exceljs (loaded only when a workbook is read);
// `.xls` (the old binary format) is read by the native core. The zip's own
// directory is checked before exceljs sees the file, so a small file that
// would inflate to gigabytes is refused without being unpacked.
import { isDesktopShell } from '../../lib/shell-bridge';
import { readXlsWorkbook } from '../desktop-data/native';
import { IMPORT_MAX_ROWS, ImportRuleError, TEXT_EMPTY_WORKBOOK, plainCell, type Cell, type PreviewLine } from './import-rules';

/** Upper bound of the unpacked size of an `.xlsx` (all its parts together). */
export const XLSX_MAX_INFLATED = 200 * 1024 * 1024;

export const TEXT_NOT_A_WORKBOOK = 'ফাইলটি পড়া যায়নি — সঠিক Excel (.xlsx বা .xls) ফাইল দিন।';
export const TEXT_INFLATES_TOO_MUCH = 'ফাইলটি খুললে ২০০MB-এর বেশি হয় — ছোট ফাইল দিন।';
export const TEXT_XLS_NEEDS_DESKTOP = '.xls ফাইল শুধু ডেস্কটপ অ্যাপে পড়া যায় — .xlsx হিসেবে সেভ করে দিন।';

const u16 = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const u32 = (b: Uint8Array, at: number) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

/**
 * The sum of the unpacked sizes that the zip's central directory declares.
 * Throws ImportRuleError when the bytes are not a zip. A ZIP64 size marker
 * counts as too large.
 */
export function zipInflatedSize(b: Uint8Array): number {
  // The end record sits in the last 65,557 bytes (22 + the longest comment).
  let end = -1;
  for (let i = b.length - 22; i >= Math.max(0, b.length - 65_557); i--) {
    if (u32(b, i) === 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) throw new ImportRuleError(TEXT_NOT_A_WORKBOOK);
  const count = u16(b, end + 10);
  let p = u32(b, end + 16);
  if (count === 0xffff || p === 0xffffffff) return Number.POSITIVE_INFINITY;
  let total = 0;
  for (let i = 0; i < count; i++) {
    if (p + 46 > b.length || u32(b, p) !== 0x02014b50) throw new ImportRuleError(TEXT_NOT_A_WORKBOOK);
    const size = u32(b, p + 24);
    if (size === 0xffffffff) return Number.POSITIVE_INFINITY;
    total += size;
    p += 46 + u16(b, p + 28) + u16(b, p + 30) + u16(b, p + 32);
  }
  return total;
}

// exceljs comes as an ES module or wrapped under `default`, depending on how
// the bundler loaded it; callers (and the test fakes) use only its Workbook.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type ExcelJsModule = any;
let excelJs: Promise<ExcelJsModule> | null = null;

/** exceljs, fetched the first time a workbook is read or written. */
export function loadExcelJs(): Promise<ExcelJsModule> {
  if (!excelJs) {
    excelJs = import('exceljs')
      .then((m: ExcelJsModule) => m.default ?? m)
      .catch((err) => {
        excelJs = null;
        throw err;
      });
  }
  return excelJs;
}

/**
 * The first sheet of an `.xlsx` as rows of plain cells (the header row
 * first). Stops after the header and one data row past the import limit.
 */
export async function readXlsxRows(bytes: Uint8Array, loader: () => Promise<ExcelJsModule> = loadExcelJs): Promise<Cell[][]> {
  if (zipInflatedSize(bytes) > XLSX_MAX_INFLATED) throw new ImportRuleError(TEXT_INFLATES_TOO_MUCH);
  const ExcelJS = await loader();
  const wb = new ExcelJS.Workbook();
  try {
    await wb.xlsx.load(bytes);
  } catch {
    throw new ImportRuleError(TEXT_NOT_A_WORKBOOK);
  }
  const sheet = wb.worksheets[0];
  if (!sheet) throw new ImportRuleError(TEXT_EMPTY_WORKBOOK);
  const rows: Cell[][] = [];
  let dataRows = 0;
  let lastRowNo = 0;
  let stop = false;
  sheet.eachRow({ includeEmpty: false }, (row: { number: number; values: unknown }) => {
    if (stop) return;
    // Keep row numbers: blank rows between become empty rows.
    for (let n = lastRowNo + 1; n < row.number; n++) rows.push([]);
    lastRowNo = row.number;
    const values = Array.isArray(row.values) ? row.values.slice(1) : [];
    const cells = Array.from(values, (v) => plainCell(v));
    rows.push(cells);
    if (rows.length > 1 && cells.some((c) => c !== null && !(typeof c === 'string' && c.trim() === ''))) dataRows++;
    if (dataRows > IMPORT_MAX_ROWS) stop = true;
  });
  return rows;
}

/** The first sheet of an `.xls`, read by the native core, as rows of text cells. */
export async function readXlsRows(bytes: Uint8Array): Promise<Cell[][]> {
  if (!isDesktopShell()) throw new ImportRuleError(TEXT_XLS_NEEDS_DESKTOP);
  const res = await readXlsWorkbook(Array.from(bytes), IMPORT_MAX_ROWS + 1);
  const rows = Array.isArray(res?.rows) ? (res.rows as unknown[]) : [];
  return rows.map((r) => (Array.isArray(r) ? r.map((c) => (typeof c === 'string' ? c : c === null ? null : plainCell(c))) : []));
}

/** Rows of a workbook file by its extension. */
export async function readWorkbookRows(name: string, bytes: Uint8Array): Promise<Cell[][]> {
  return /\.xls$/i.test(name.trim()) ? readXlsRows(bytes) : readXlsxRows(bytes);
}

/**
 * The error report of a local preview as an `.xlsx`. Every value is written
 * as a plain text or number cell: a name such as "=HYPERLINK(…)" stays text
 * and is never a formula.
 */
export async function buildErrorReportXlsx(lines: PreviewLine[], loader: () => Promise<ExcelJsModule> = loadExcelJs): Promise<Uint8Array> {
  const ExcelJS = await loader();
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Errors');
  ws.columns = [
    { header: 'Row', key: 'row', width: 8 },
    { header: 'Product Name', key: 'name', width: 36 },
    { header: 'Barcode', key: 'barcode', width: 20 },
    { header: 'Selling Price', key: 'selling_price', width: 14 },
    { header: 'Reason', key: 'reason', width: 28 },
  ];
  for (const l of lines) {
    const row = ws.addRow([l.row, l.name ?? '', l.barcode ?? '', l.selling_price ?? '', l.reason || l.status]);
    row.eachCell((cell: { value: unknown; numFmt?: string }) => {
      // Text that a spreadsheet might take for a formula is kept as text.
      if (typeof cell.value === 'string' && /^[=+\-@\t\r]/.test(cell.value)) cell.numFmt = '@';
    });
  }
  const buf = await wb.xlsx.writeBuffer();
  return new Uint8Array(buf as ArrayBuffer);
}
