// Operations the server alone can do; refused with a clear text offline.
import { apiDownload, apiRequest } from '../api-client';
import { landCustomerAnswer, landCustomerDeletion } from '../desktop-customers';
import { bustPosMovementsCache } from './back-office-reads';
import {
  bustPosBrandsCache,
  bustPosCategoriesCache,
  bustPosCustomersCache,
  bustPosDashboardCache,
  bustPosExpensesCache,
  bustPosProductsCache,
  bustPosSuppliersCache,
} from './cache-groups';
import { dataOf, del, listOf, post, put, refuseOffline } from './routing';
import {
  TEXT_QUOTATION_EMAIL_OFFLINE,
  TEXT_QUOTATION_SMS_OFFLINE,
  TEXT_REPORT_EMAIL_OFFLINE,
  TEXT_REPORT_EXCEL_OFFLINE,
  TEXT_REPORT_PDF_OFFLINE,
} from './texts';
import { POS, type Rec } from './types';

// ---------------------------------------------------------------- online only

export const deletePosProduct = (id: number) => del(`${POS}/products/${id}`).finally(bustPosProductsCache);
export const createPosCategory = (form: Rec) =>
  post(`${POS}/categories`, form).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const updatePosCategory = (id: number, form: Rec) =>
  put(`${POS}/categories/${id}`, form).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const deletePosCategory = (id: number) =>
  del(`${POS}/categories/${id}`).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const createPosBrand = (form: Rec) => post(`${POS}/brands`, form).finally(bustPosBrandsCache);
export const updatePosBrand = (id: number, form: Rec) => put(`${POS}/brands/${id}`, form).finally(bustPosBrandsCache);
export const deletePosBrand = (id: number) => del(`${POS}/brands/${id}`).finally(bustPosBrandsCache);
// Customer writes land in the local store at once (lists are read locally).
export const createPosCustomer = (form: Rec) => post(`${POS}/customers`, form).then(landCustomerAnswer).finally(bustPosCustomersCache);
export const updatePosCustomer = (id: number, form: Rec) =>
  put(`${POS}/customers/${id}`, form).then(landCustomerAnswer).finally(bustPosCustomersCache);
export const deletePosCustomer = (id: number) =>
  del(`${POS}/customers/${id}`)
    .then((r) => landCustomerDeletion(id, r))
    .finally(bustPosCustomersCache);
export const payPosCustomerDue = (id: number, amount: number) =>
  post(`${POS}/customers/${id}/pay-due`, { amount })
    .then(landCustomerAnswer)
    .finally(() => (bustPosCustomersCache(), bustPosDashboardCache()));
export const deletePosSupplier = (id: number) =>
  del(`${POS}/suppliers/${id}`).finally(() => (bustPosSuppliersCache(), bustPosDashboardCache()));
export const fetchPosSupplierLedger = (id: number) => apiRequest(`${POS}/suppliers/${id}/ledger`).then((r) => listOf<Rec>(dataOf(r)));
export const updatePosDamageDisposition = (id: number, disposition: 'disposed' | 'supplier_return') =>
  post(`${POS}/inventory/movements/${id}/disposition`, { disposition }).finally(bustPosMovementsCache);
export const deletePosExpense = (id: number) => del(`${POS}/expenses/${id}`).finally(bustPosExpensesCache);

export async function downloadPosReportPdf(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_PDF_OFFLINE);
  return apiDownload(`${POS}/reports/pdf`, { query: { from: range.from || undefined, to: range.to || undefined } });
}
export async function downloadPosReportExcel(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_EXCEL_OFFLINE);
  return apiDownload(`${POS}/reports/excel`, { query: { from: range.from || undefined, to: range.to || undefined } });
}
export async function sendPosReportEmail(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_EMAIL_OFFLINE);
  return post(`${POS}/reports/send-email`, { ...(range.from ? { from: range.from } : {}), ...(range.to ? { to: range.to } : {}) });
}
export async function sendPosQuotationSms(id: number, to: string) {
  refuseOffline(TEXT_QUOTATION_SMS_OFFLINE);
  return post(`${POS}/quotations/${id}/send-sms`, { to });
}
export async function sendPosQuotationEmail(id: number, to: string) {
  refuseOffline(TEXT_QUOTATION_EMAIL_OFFLINE);
  return post(`${POS}/quotations/${id}/send-email`, { to });
}
