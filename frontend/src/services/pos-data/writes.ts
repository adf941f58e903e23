// Back-office writes: sent online, queued as a mutation offline.
import { apiRequest } from '../api-client';
import { getDesktopData, isOfflineMode, type LocalInvoice } from '../desktop-data';
import { bustPosMovementsCache } from './back-office-reads';
import {
  bustPosDashboardCache,
  bustPosExpensesCache,
  bustPosProductsCache,
  bustPosPurchasesCache,
  bustPosQuotationsCache,
  bustPosSuppliersCache,
} from './cache-groups';
import { afterInvoiceWrite } from './invoice-ops';
import { blobList, del, desktop, isObject, listOf, post, put, writeOrQueue } from './routing';
import {
  TEXT_DUE_PAID_LOCAL,
  TEXT_EXPENSE_LOCAL,
  TEXT_HOLD_FROM_QUOTATION_LOCAL,
  TEXT_NO_BRIDGE,
  TEXT_NO_IMPORT_ROWS,
  TEXT_PURCHASE_LOCAL,
  TEXT_PURCHASE_RETURN_LOCAL,
  TEXT_QUOTATION_ALREADY_CONVERTED,
  TEXT_QUOTATION_COPY_LOCAL,
  TEXT_QUOTATION_DELETED_LOCAL,
  TEXT_QUOTATION_LOCAL,
  TEXT_QUOTATION_NOT_CONVERTIBLE,
  TEXT_QUOTATION_NOT_FOUND,
  TEXT_SAVED_LOCAL,
  TEXT_STOCK_LOCAL,
  TEXT_UPDATED_LOCAL,
} from './texts';
import { POS, type Rec, type SaveAnswer } from './types';
import { rec } from '../../lib/records';

export const createPosProduct = (form: Rec) =>
  writeOrQueue({
    type: 'product_create',
    payload: form,
    offlineMessage: TEXT_SAVED_LOCAL,
    online: () => post(`${POS}/products`, form),
    bust: bustPosProductsCache,
  });

export const updatePosProduct = (id: number, form: Rec) =>
  writeOrQueue({
    type: 'product_update',
    payload: { ...form, pos_product_id: id },
    offlineMessage: TEXT_UPDATED_LOCAL,
    online: () => put(`${POS}/products/${id}`, form),
    bust: bustPosProductsCache,
  });

export const createPosStockMovement = (form: Rec) =>
  writeOrQueue({
    type: 'stock_movement',
    payload: form,
    offlineMessage: TEXT_STOCK_LOCAL,
    online: () => post(`${POS}/inventory/movements`, form),
    bust: () => {
      bustPosProductsCache();
      bustPosMovementsCache();
    },
    offlineData: (entity) => ({
      id: 0,
      pos_product_id: form.pos_product_id,
      type: form.type,
      quantity: form.quantity,
      stock_after: entity?.stock,
      reference: form.reference ?? null,
      note: form.note ?? null,
    }),
  });

export const createPosSupplier = (form: Rec) =>
  writeOrQueue({
    type: 'supplier_create',
    payload: form,
    offlineMessage: TEXT_SAVED_LOCAL,
    online: () => post(`${POS}/suppliers`, form),
    bust: () => (bustPosSuppliersCache(), bustPosDashboardCache()),
  });

export const updatePosSupplier = (id: number, form: Rec) =>
  writeOrQueue({
    type: 'supplier_update',
    payload: { ...form, pos_supplier_id: id },
    offlineMessage: TEXT_UPDATED_LOCAL,
    online: () => put(`${POS}/suppliers/${id}`, form),
    bust: () => (bustPosSuppliersCache(), bustPosDashboardCache()),
  });

export const payPosSupplierDue = (id: number, amount: number) =>
  writeOrQueue({
    type: 'supplier_pay_due',
    payload: { pos_supplier_id: id, amount },
    offlineMessage: TEXT_DUE_PAID_LOCAL,
    online: () => post(`${POS}/suppliers/${id}/pay-due`, { amount }),
    bust: () => (bustPosSuppliersCache(), bustPosPurchasesCache(), bustPosDashboardCache()),
  });

export const createPosPurchase = (form: Rec) =>
  writeOrQueue({
    type: 'purchase_create',
    payload: form,
    offlineMessage: TEXT_PURCHASE_LOCAL,
    online: () => post(`${POS}/purchases`, form),
    bust: () => {
      bustPosPurchasesCache();
      bustPosProductsCache();
      bustPosDashboardCache();
      if (isOfflineMode()) bustPosSuppliersCache();
    },
  });

export const processPosPurchaseReturn = (id: number, items: unknown[]) =>
  writeOrQueue({
    type: 'purchase_return',
    payload: { pos_purchase_id: id, items },
    offlineMessage: TEXT_PURCHASE_RETURN_LOCAL,
    online: () => post(`${POS}/purchases/${id}/return`, { items }),
    bust: () => (bustPosPurchasesCache(), bustPosProductsCache(), bustPosDashboardCache()),
  });

export const createPosExpense = (form: Rec) =>
  writeOrQueue({
    type: 'expense_create',
    payload: form,
    offlineMessage: TEXT_EXPENSE_LOCAL,
    online: () => post(`${POS}/expenses`, form),
    bust: bustPosExpensesCache,
  });

export const updatePosExpense = (id: number, form: Rec) =>
  writeOrQueue({
    type: 'expense_update',
    payload: { ...form, pos_expense_id: id },
    offlineMessage: TEXT_UPDATED_LOCAL,
    online: () => put(`${POS}/expenses/${id}`, form),
    bust: bustPosExpensesCache,
  });

export const createPosQuotation = (form: Rec) =>
  writeOrQueue({
    type: 'quotation_create',
    payload: form,
    offlineMessage: TEXT_QUOTATION_LOCAL,
    online: () => post(`${POS}/quotations`, form),
    bust: bustPosQuotationsCache,
  });

export const updatePosQuotation = (id: number, form: Rec) =>
  writeOrQueue({
    type: 'quotation_update',
    payload: { ...form, pos_quotation_id: id },
    offlineMessage: TEXT_UPDATED_LOCAL,
    online: () => put(`${POS}/quotations/${id}`, form),
    bust: bustPosQuotationsCache,
  });

export async function deletePosQuotation(id: number): Promise<{ message: string; data?: unknown }> {
  if (isOfflineMode()) {
    await desktop().queueMutation('quotation_delete', { pos_quotation_id: id });
    bustPosQuotationsCache();
    return { message: TEXT_QUOTATION_DELETED_LOCAL };
  }
  try {
    return await del(`${POS}/quotations/${id}`);
  } finally {
    bustPosQuotationsCache();
  }
}

export const duplicatePosQuotation = (id: number) =>
  writeOrQueue({
    type: 'quotation_duplicate',
    payload: { pos_quotation_id: id },
    offlineMessage: TEXT_QUOTATION_COPY_LOCAL,
    online: () => post(`${POS}/quotations/${id}/duplicate`),
    bust: bustPosQuotationsCache,
  });

/**
 * Turns a quotation into an invoice. Offline, a hold bill is queued from the
 * stored quotation and the quotation is marked; once the hold bill is queued
 * the conversion counts as done, even if marking the quotation fails (the
 * next pull brings its status).
 */
export async function convertPosQuotation(id: number): Promise<SaveAnswer<Rec>> {
  if (!isOfflineMode()) {
    try {
      return await post<SaveAnswer<Rec>>(`${POS}/quotations/${id}/convert`);
    } finally {
      bustPosQuotationsCache();
      afterInvoiceWrite();
    }
  }
  const q = (await blobList('quotations')).find((r) => Number(r.id) === Number(id));
  if (!q) throw new Error(TEXT_QUOTATION_NOT_FOUND);
  if (q.status === 'converted') throw new Error(TEXT_QUOTATION_ALREADY_CONVERTED);
  if (!['draft', 'sent', 'accepted'].includes(String(q.status))) throw new Error(TEXT_QUOTATION_NOT_CONVERTIBLE);
  const taxRate = Number(rec(q.meta).tax_rate);
  const sale: Rec = {
    ...(q.pos_branch_id !== undefined && q.pos_branch_id !== null ? { pos_branch_id: q.pos_branch_id } : {}),
    pos_customer_id: q.pos_customer_id ?? null,
    discount: q.discount ?? 0,
    tax_rate: Number.isFinite(taxRate) ? taxRate : 0,
    status: 'hold',
    paid_amount: 0,
    payment_method: 'cash',
    items: listOf<Rec>(q.items).map((it) => ({
      pos_product_id: it.pos_product_id,
      quantity: it.quantity,
      unit_price: it.unit_price,
      discount: it.discount ?? 0,
    })),
    meta: { from_quotation_id: q.id, quotation_number: q.quotation_number, quotation_shipping: q.shipping ?? 0 },
  };
  const queued = await desktop().queueSale(sale);
  afterInvoiceWrite();
  try {
    await desktop().queueMutation('quotation_convert', { pos_quotation_id: id });
  } catch (err) {
    console.error('quotation_convert not queued:', err);
  }
  bustPosQuotationsCache();
  const invoice = queued.data as LocalInvoice;
  return { message: TEXT_HOLD_FROM_QUOTATION_LOCAL, data: { invoice_id: invoice.id, invoice_number: invoice.invoice_number, invoice } };
}

export interface ImportProgress {
  progress: number;
  imported: number;
  skipped: number;
  failed: number;
  done: boolean;
}

export async function executePosProductImport(
  token: string,
  duplicateMode: string,
  onProgress: (p: ImportProgress) => void = () => undefined,
): Promise<ImportProgress> {
  const totals = { imported: 0, skipped: 0, failed: 0 };
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  try {
    if (!isOfflineMode()) {
      // The server imports in steps; each call does the next one.
      for (let step = 0; step < 10_000; step++) {
        const r = await apiRequest<Rec>(`${POS}/products/import/execute`, {
          method: 'POST',
          body: { token, duplicate_mode: duplicateMode },
          timeoutMs: 120_000,
        });
        const d = isObject(r?.data) ? r.data : (r ?? {});
        const p: ImportProgress = {
          progress: Math.min(100, Math.round(n(d.progress))),
          imported: n(d.imported),
          skipped: n(d.skipped),
          failed: n(d.failed),
          done: d.done === true,
        };
        onProgress(p);
        if (p.done) return p;
      }
      throw new Error(TEXT_NO_IMPORT_ROWS);
    }
    const d = getDesktopData();
    if (!d) throw new Error(TEXT_NO_BRIDGE);
    const preview = await d.getCatalogBlob<Rec>('import_preview');
    const rows = listOf(preview?.import_rows);
    if (!rows.length) throw new Error(TEXT_NO_IMPORT_ROWS);
    for (let i = 0; i < rows.length; i += 50) {
      const slice = rows.slice(i, i + 50);
      const entity = await d.queueMutation<Rec>('product_import_rows', { rows: slice, duplicate_mode: duplicateMode });
      totals.imported += n(entity?.imported);
      totals.skipped += n(entity?.skipped);
      totals.failed += n(entity?.failed);
      const sent = Math.min(rows.length, i + 50);
      onProgress({ progress: Math.min(100, Math.round((sent / rows.length) * 100)), ...totals, done: sent >= rows.length });
    }
    const final = { progress: 100, ...totals, done: true };
    onProgress(final);
    return final;
  } finally {
    bustPosProductsCache();
  }
}
