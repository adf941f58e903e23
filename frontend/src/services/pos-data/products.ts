// Data operations of the products screen, the product import and the label
// studio that the main data module does not hold: pictures, the import
// preview (server online, local rules offline), the import downloads, the
// settings write, and the cached first page.
import { isDesktopShell } from '../../lib/shell-bridge';
import { ApiError, apiDownload, apiRequest, networkErrorText, type ApiDownload } from '../api-client';
import { getDesktopData, isOfflineMode, isOnline } from '../desktop-data';
import { fetchPosBrands, fetchPosCategories, fetchPosSettings, POS, type PageOf, type Rec } from '../pos-data';
import { dropCache, peekCache } from '../screen-cache';
import { checkImportFile, ImportRuleError, previewRows, type ImportPreview, type PreviewLine } from './import-rules';
import { buildErrorReportXlsx, readWorkbookRows } from './workbook';
import { browserDownload } from '../../lib/browser-download';

export const IMAGE_TIMEOUT_MS = 45_000;
export const PREVIEW_TIMEOUT_MS = 90_000;
export const EXECUTE_TIMEOUT_MS = 120_000;

export const TEXT_IMAGE_TIMEOUT = 'ছবি আপলোড সময় শেষ — আবার চেষ্টা করুন।';
export const TEXT_PREVIEW_TIMEOUT = 'ফাইল প্রসেসিং ধীর — ছোট ফাইল দিয়ে চেষ্টা করুন বা কিছুক্ষণ পর আবার চেষ্টা করুন।';
export const TEXT_PREVIEW_FAILED = 'ইমপোর্ট প্রস্তুতি ব্যর্থ হয়েছে।';
export const TEXT_DOWNLOAD_FAILED = 'ডাউনলোড ব্যর্থ হয়েছে।';

export const TEMPLATE_FILE = 'nuvark-pos-product-import-template.xlsx';
export const ERRORS_FILE = 'nuvark-import-errors.xlsx';
export const exportFileName = (now: Date = new Date()) => `nuvark-pos-products-${now.toISOString().slice(0, 10)}.xlsx`;

// ---------------------------------------------------------------- first page

/** The cached first page of the products screen, else the first 12 of a cached list. */
export function peekPosProductsFirstPage(): PageOf<Rec> | undefined {
  const page = peekCache<PageOf<Rec>>('products-page-1');
  if (page && Array.isArray(page.data)) return page;
  const list = peekCache<Rec[]>('products-full') ?? peekCache<Rec[]>('products-quick');
  if (!Array.isArray(list) || !list.length) return undefined;
  return {
    data: list.slice(0, 12),
    meta: { current_page: 1, last_page: Math.max(1, Math.ceil(list.length / 12)), per_page: 12, total: list.length },
  };
}

// ---------------------------------------------------------------- pictures

function offlineRefusal(): Error {
  return new ApiError(networkErrorText(), { network: true });
}

export async function uploadPosProductImage(id: number, file: Blob, fileName = 'image'): Promise<{ message: string; data?: Rec }> {
  if (isOfflineMode()) throw offlineRefusal();
  const form = new FormData();
  form.append('file', file, fileName);
  try {
    return await apiRequest<{ message: string; data?: Rec }>(`${POS}/products/${id}/image`, {
      method: 'POST',
      formData: form,
      timeoutMs: IMAGE_TIMEOUT_MS,
    });
  } catch (err) {
    if (err instanceof ApiError && err.timedOut) throw new ApiError(TEXT_IMAGE_TIMEOUT, { timedOut: true });
    throw err;
  } finally {
    dropCache('products-page-1');
  }
}

export async function deletePosProductImage(id: number): Promise<{ message: string; data?: Rec }> {
  if (isOfflineMode()) throw offlineRefusal();
  try {
    return await apiRequest<{ message: string; data?: Rec }>(`${POS}/products/${id}/image`, {
      method: 'DELETE',
      timeoutMs: IMAGE_TIMEOUT_MS,
    });
  } finally {
    dropCache('products-page-1');
  }
}

// ---------------------------------------------------------------- import preview

export interface PreviewInput {
  name: string;
  size: number;
  bytes: () => Promise<Uint8Array>;
  /** The file itself, for the upload. */
  blob?: Blob;
}

export type ImportPreviewAnswer = Omit<ImportPreview, 'error_rows'> & { error_rows?: PreviewLine[]; local?: boolean };

/** The preview read on this machine with the shop's rules (offline). */
export async function previewImportLocally(
  input: PreviewInput,
  sources?: { products?: Rec[]; categories?: Rec[]; brands?: Rec[]; settings?: Rec | null },
): Promise<ImportPreviewAnswer> {
  const refused = checkImportFile(input);
  if (refused) throw new ImportRuleError(refused);
  const rows = await readWorkbookRows(input.name, await input.bytes());
  const d = getDesktopData();
  const [products, categories, brands, settings] = await Promise.all([
    sources?.products ?? (d ? d.getProducts() : Promise.resolve([])),
    sources?.categories ??
      (d
        ? d.getCatalogBlob<Rec[]>('categories').then((v) => (Array.isArray(v) && v.length ? v : fetchPosCategories().catch(() => [])))
        : Promise.resolve([])),
    sources?.brands ?? fetchPosBrands().catch(() => []),
    sources?.settings !== undefined ? Promise.resolve(sources.settings) : fetchPosSettings().catch(() => null),
  ]);
  return { ...previewRows(rows, { products, categories, brands, settings }), local: true };
}

/** Preview of an import file: the server's online, the local rules in offline mode. */
export async function previewPosProductImport(input: PreviewInput): Promise<ImportPreviewAnswer> {
  let preview: ImportPreviewAnswer;
  if (isOfflineMode()) {
    preview = await previewImportLocally(input);
  } else {
    const form = new FormData();
    form.append('file', input.blob ?? new Blob([(await input.bytes()) as BlobPart]), input.name);
    try {
      const r = await apiRequest<Rec>(`${POS}/products/import/preview`, { method: 'POST', formData: form, timeoutMs: PREVIEW_TIMEOUT_MS });
      preview = (r && typeof r.data === 'object' && r.data ? r.data : r) as ImportPreviewAnswer;
    } catch (err) {
      if (err instanceof ApiError && err.timedOut) throw new ApiError(TEXT_PREVIEW_TIMEOUT, { timedOut: true });
      if (err instanceof ApiError && !err.network && err.status >= 400) {
        const body = err.body as Rec | undefined;
        const msg = typeof body?.message === 'string' && body.message ? body.message : TEXT_PREVIEW_FAILED;
        throw new ApiError(msg, { status: err.status, body: err.body });
      }
      throw err;
    }
  }
  const rows = Array.isArray(preview?.import_rows) ? preview.import_rows : [];
  const d = isDesktopShell() ? getDesktopData() : null;
  if (d && rows.length)
    await d.setCatalogBlob('import_preview', { token: preview.token, import_rows: rows, saved_at: new Date().toISOString() });
  return preview;
}

// ---------------------------------------------------------------- downloads

async function download(path: string, fallbackName: string): Promise<ApiDownload & { savedAs: string }> {
  if (isDesktopShell() && !isOnline()) throw offlineRefusal();
  let file: ApiDownload;
  try {
    file = await apiDownload(path);
  } catch (err) {
    if (err instanceof ApiError) {
      const body = err.body as Rec | undefined;
      if (!err.network && !err.timedOut && err.status >= 400)
        throw new ApiError(typeof body?.message === 'string' && body.message ? body.message : TEXT_DOWNLOAD_FAILED, { status: err.status });
      throw err;
    }
    throw new Error(TEXT_DOWNLOAD_FAILED, { cause: err });
  }
  await saveWorkbook(file.blob, fallbackName);
  return { ...file, savedAs: fallbackName };
}

/** A plain file name for the export folder: no folders, no control characters, no dot names. */
export function cleanFileName(name: string, fallback: string): string {
  const base = String(name ?? '')
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .replace(/[\\/:*?"<>|]/g, '-')
    .trim();
  return !base || base === '.' || base === '..' ? fallback : base;
}

/** Saves a workbook through the Excel export folder (desktop) or a browser download. */
export async function saveWorkbook(content: Blob | Uint8Array, fileName: string): Promise<void> {
  const name = cleanFileName(fileName, 'nuvark-export.xlsx');
  const d = getDesktopData();
  if (d) {
    const saved = await d.saveExcelBlob(content, name);
    if (!saved) throw new Error(TEXT_DOWNLOAD_FAILED);
    return;
  }
  const blob =
    content instanceof Blob
      ? content
      : new Blob([content as BlobPart], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
  browserDownload(blob, name);
}

export const downloadPosImportTemplate = () => download(`${POS}/products/import/template`, TEMPLATE_FILE);
export const downloadPosProductsExport = () => download(`${POS}/products/export`, exportFileName());

/**
 * The error report: the server's for a server token, or one written here
 * from the rows of a local preview (which the server never saw).
 */
export async function downloadPosImportErrors(token: string, localLines?: PreviewLine[] | null): Promise<void> {
  if (localLines && localLines.length) {
    await saveWorkbook(await buildErrorReportXlsx(localLines), ERRORS_FILE);
    return;
  }
  await download(`${POS}/products/import/${encodeURIComponent(token)}/errors`, ERRORS_FILE);
}
