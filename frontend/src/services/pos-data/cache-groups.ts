// Which screen-data cache entries each kind of write makes stale.
import { dropCache, dropCategoryAndBrandEntries, dropProductEntries } from '../screen-cache';

// ---------------------------------------------------------------- cache groups

const dashboardStaleHooks = new Set<() => void>();

/** Lets the dashboard figures learn that their remembered copy is stale. */
export function onPosDashboardStale(fn: () => void): () => void {
  dashboardStaleHooks.add(fn);
  return () => dashboardStaleHooks.delete(fn);
}

export function bustPosProductsCache(): void {
  dropProductEntries();
}
export function bustPosCategoriesCache(): void {
  dropCache('categories');
}
export function bustPosBrandsCache(): void {
  dropCache('brands');
}
export function bustPosCatalogCache(): void {
  dropProductEntries();
  dropCategoryAndBrandEntries();
}
export function bustPosCustomersCache(): void {
  dropCache('customers');
  dropCache('customers-page-1');
  dropCache('halkhata-page-1');
}
export function bustPosInvoicesListCache(): void {
  dropCache('invoices-page-1');
}
export function bustPosPurchasesCache(): void {
  dropCache('purchases');
  dropCache('purchases-page-1');
  dropCache('suppliers');
}
export function bustPosSuppliersCache(): void {
  dropCache('suppliers');
}
export function bustPosDashboardCache(): void {
  dropCache('dashboard-metrics');
  for (const fn of [...dashboardStaleHooks]) {
    try {
      fn();
    } catch (err) {
      console.error('dashboard stale hook failed:', err);
    }
  }
}
export function bustPosExpensesCache(): void {
  dropCache('pos-expenses');
  dropCache('pos-expense-summary');
  bustPosDashboardCache();
}
export function bustPosQuotationsCache(): void {
  dropCache('quotations-page-1');
}
