// The sell screen's data module as its screen tests stand it in: each
// function answers as an empty shop's would, and a test gives the ones it
// needs their own answers. Used as
//   vi.mock('./data', async () => (await import('../test/sell-data-mock')).sellData);
// with `sellData` imported for the test's own use: both are the same object.
import { vi } from 'vitest';
import type { PosProduct } from '../sell/types';

export const sellData = {
  LARGE_CATALOGUE_PRODUCTS: 5000,
  // The large shop's counter, read from the store.
  fetchStoreProductCount: vi.fn(async () => 0),
  fetchCounterPage: vi.fn(),
  fetchCounterTabs: vi.fn(),
  prepareCounterSearch: vi.fn(),
  fetchProductsByIds: vi.fn(),
  // The list in the page, and what the screen reads beside it.
  fetchProductsQuick: vi.fn(async (): Promise<PosProduct[]> => []),
  peekProductsQuick: vi.fn(() => undefined),
  peekCategories: vi.fn(() => undefined),
  peekBrands: vi.fn(() => undefined),
  fetchCategories: vi.fn(async (): Promise<{ id: number; name: string; name_bn?: string }[]> => []),
  fetchBrands: vi.fn(async () => []),
  fetchBranches: vi.fn(async () => []),
  fetchProductByBarcode: vi.fn(async (_code: string, _branchId?: number | null): Promise<PosProduct | null> => null),
  // Bills, sales and what follows them.
  fetchInvoicesPage: vi.fn(async () => ({ data: [] })),
  fetchInvoice: vi.fn(),
  fetchCustomersPage: vi.fn(async () => []),
  fetchSettings: vi.fn(async () => null),
  createInvoice: vi.fn(),
  completeHold: vi.fn(),
  refreshInvoiceForApi: vi.fn(),
  createCustomer: vi.fn(),
  bustCaches: vi.fn(async () => undefined),
  fetchGateways: vi.fn(async () => ({ bkash: false, nagad: false })),
  createOnlinePayment: vi.fn(),
  getOnlinePayment: vi.fn(),
  simulateOnlinePayment: vi.fn(),
  sendReceiptSms: vi.fn(),
};
