// Inventory reads the stock screen needs beside the POS data module: the
// cached stock list for painting at once, and the server's adjustment
// history with its summary, detail, spreadsheet export and PDF (online only).
import { apiDownload, apiRequest } from '../api-client';
import { getDesktopData, isOfflineMode } from '../desktop-data';
import { peekCache } from '../screen-cache';
import { friendlyErrorText } from '../../lib/friendly-error';
import { todayDhaka } from '../../lib/format';
import { POS, type PageOf, type Rec } from '../pos-data';
import { browserDownload } from '../../lib/browser-download';

export const TEXT_DOWNLOAD_FAILED = 'ডাউনলোড ব্যর্থ হয়েছে।';
export const TEXT_PDF_FAILED = 'PDF ব্যর্থ হয়েছে।';
export const TEXT_EXCEL_SAVED = 'Excel ডাউনলোড হয়েছে।';

const isObject = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);
const listOf = (v: unknown): Rec[] => (Array.isArray(v) ? (v as Rec[]) : []);
const dataOf = (r: unknown): unknown => (isObject(r) && 'data' in r ? r.data : r);

export const stockCacheKey = (branchId?: number | null) => (branchId ? `inventory-stock-${branchId}` : 'inventory-stock-default');

/** The cached stock list of a branch, else the cached product list; no request. */
export function peekPosInventoryStock(branchId?: number | null): Rec[] | undefined {
  const stock = peekCache<Rec[]>(stockCacheKey(branchId));
  if (Array.isArray(stock)) return stock;
  const products = peekCache<Rec[]>('products-full');
  return Array.isArray(products) ? products : undefined;
}

export interface AdjustmentFilters {
  search?: string;
  dateFrom?: string;
  dateTo?: string;
  productId?: number | string | null;
  categoryId?: number | string | null;
  branchId?: number | string | null;
  reason?: string;
  adjustedBy?: number | string | null;
  differenceType?: '' | 'increase' | 'decrease';
}

const present = (v: unknown) => (v === undefined || v === null || (typeof v === 'string' && v.trim() === '') ? undefined : v);

export function adjustmentQuery(f: AdjustmentFilters): Record<string, unknown> {
  return {
    search: present(f.search?.trim()),
    date_from: present(f.dateFrom),
    date_to: present(f.dateTo),
    product_id: present(f.productId),
    category_id: present(f.categoryId),
    branch_id: present(f.branchId),
    reason: present(f.reason),
    adjusted_by: present(f.adjustedBy),
    difference_type: present(f.differenceType),
  };
}

export const ADJUSTMENTS_PER_PAGE = 15;

export async function fetchPosAdjustmentsPage(f: AdjustmentFilters, page = 1): Promise<PageOf<Rec>> {
  const r = await apiRequest<Rec>(`${POS}/inventory/adjustments`, {
    query: { page, per_page: ADJUSTMENTS_PER_PAGE, ...adjustmentQuery(f) },
  });
  const data = listOf(isObject(r) ? r.data : r);
  const m = isObject(r) && isObject(r.meta) ? r.meta : {};
  return {
    data,
    meta: {
      current_page: Number(m.current_page ?? page),
      last_page: Math.max(1, Number(m.last_page ?? 1)),
      per_page: Number(m.per_page ?? ADJUSTMENTS_PER_PAGE),
      total: Number(m.total ?? data.length),
    },
  };
}

export async function fetchPosAdjustmentSummary(
  f: AdjustmentFilters = {},
): Promise<{ today_count: number; total_increase: number; total_decrease: number }> {
  const r = await apiRequest<Rec>(`${POS}/inventory/adjustments/summary`, { query: adjustmentQuery(f) });
  const s = isObject(r?.data) ? r.data : isObject(r) ? r : {};
  return {
    today_count: Number(s.today_count ?? 0) || 0,
    total_increase: Number(s.total_increase ?? 0) || 0,
    total_decrease: Number(s.total_decrease ?? 0) || 0,
  };
}

export async function fetchPosAdjustment(id: number): Promise<Rec> {
  const r = await apiRequest(`${POS}/inventory/adjustments/${id}`);
  const d = dataOf(r);
  return isObject(d) ? d : {};
}

function downloadFailure(err: unknown, fallback: string): Error {
  const msg = err instanceof Error && err.message ? err.message : fallback;
  return new Error(friendlyErrorText(new Error(msg), 'api'));
}

/** Fetches the filtered history as a spreadsheet and saves it in the Excel export folder. */
export async function exportPosAdjustmentsExcel(f: AdjustmentFilters, now: Date = new Date()): Promise<string> {
  const filename = `nuvark-adjustments-${todayDhaka(now)}.xlsx`;
  let file;
  try {
    file = await apiDownload(`${POS}/inventory/adjustments/export`, { query: adjustmentQuery(f) });
  } catch (err) {
    throw downloadFailure(err, TEXT_DOWNLOAD_FAILED);
  }
  const desktop = getDesktopData();
  const saved = desktop ? await desktop.saveExcelBlob(file.blob, filename) : false;
  if (!saved) {
    if (desktop) throw new Error(TEXT_DOWNLOAD_FAILED);
    browserDownload(file.blob, filename);
  }
  return TEXT_EXCEL_SAVED;
}

/**
 * The adjustment's PDF. Inside the desktop it is saved in the PDF export
 * folder (and shown there); in a browser it opens in a new window whose
 * address is released after a minute.
 */
export async function openPosAdjustmentPdf(id: number, number?: string | null): Promise<void> {
  let file;
  try {
    file = await apiDownload(`${POS}/inventory/adjustments/${id}/pdf`);
  } catch (err) {
    throw downloadFailure(err, TEXT_PDF_FAILED);
  }
  const desktop = getDesktopData();
  if (desktop) {
    const safe = String(number || `adjustment-${id}`).replace(/[^A-Za-z0-9._-]/g, '_');
    if (!(await desktop.savePdfBlob(file.blob, `${safe}.pdf`))) throw new Error(TEXT_PDF_FAILED);
    return;
  }
  const url = URL.createObjectURL(file.blob);
  window.open(url, '_blank');
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** Whether the history (server only) can be read now. */
export const historyAvailable = () => !isOfflineMode();
