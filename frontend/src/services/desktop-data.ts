// The desktop data service: the one place where the front end reaches the
// native core's local store, printers and export files (the sync engine is
// the only other caller of queue commands). The events, mode checks, web
// storage lists and the invoice map live in their own modules and are
// re-exported here for the screens that read them from this one.
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { friendlyErrorText } from '../lib/friendly-error';
import { EV_CATALOG_UPDATED, emit, requestSync } from './events';
import { canSync, isOnline } from './modes';
import type { CatalogDelta, ListDelta, PulledCounts, PushCounts, SyncResult } from './sync-types';

export { EV_CATALOG_UPDATED, EV_REFRESH, EV_SYNC_REQUEST, EV_SYNC_RESULT, EV_SYNC_STATUS, requestSync } from './events';
export { canSync, insideDesktopShell, isLoggedIn, isOfflineMode, isOnline } from './modes';
export { KEY_BRANCHES, KEY_CATEGORIES, readStoredList, removeStored, writeStoredList } from './web-storage';
export { lookupInvoiceId, lookupStoredInvoiceId, registerInvoiceId, resetInvoiceMapMemory } from './desktop-data/invoice-map';
export type { CatalogDelta, ListDelta, PulledCounts, PushCounts, SyncReason, SyncResult } from './sync-types';
export type { DesktopPrinter, LocalCustomer, LocalInvoice, LocalProduct, Page, SilentPrintOptions } from './desktop-data/records';
import type { DesktopPrinter, LocalCustomer, LocalInvoice, LocalProduct, Page, SilentPrintOptions } from './desktop-data/records';

/** More changed records than this make a delta say "reload the whole list". */
export const DELTA_FULL_LIMIT = 5_000;

/** An event's delta; an event without one (an old sender) means "reload everything". */
export function catalogDeltaOf(event: Event): CatalogDelta {
  const d = (event as CustomEvent).detail as CatalogDelta | null | undefined;
  if (!d || typeof d !== 'object' || typeof d.reason !== 'string') {
    return { reason: 'unknown', products: { changed: [], removedIds: [], full: true } };
  }
  return d;
}

/** Sends what changed; without a delta, listeners reload everything (the older form). */
export function emitCatalogUpdated(delta?: CatalogDelta): void {
  emit(EV_CATALOG_UPDATED, delta ?? { reason: 'unknown', products: { changed: [], removedIds: [], full: true } });
}

const READ_BACK_CHUNK = 1_000;

/**
 * The delta of `ids` as the store now holds them: records of the ids still
 * listed (active products / customers) and the rest as removed. Too many ids
 * make a "reload it all" delta instead.
 */
export async function readBackDelta(kind: 'products' | 'customers', ids: Iterable<number>): Promise<ListDelta> {
  const wanted = [...new Set([...ids].filter((id) => Number.isSafeInteger(id) && id !== 0))];
  if (wanted.length > DELTA_FULL_LIMIT) return { changed: [], removedIds: [], full: true };
  const command = kind === 'products' ? 'db_get_products_by_ids' : 'db_get_customers_by_ids';
  const changed: Record<string, unknown>[] = [];
  for (let i = 0; i < wanted.length; i += READ_BACK_CHUNK) {
    const part = await invoke<typeof command, Record<string, unknown>[]>(command, { ids: wanted.slice(i, i + READ_BACK_CHUNK) });
    if (Array.isArray(part)) changed.push(...part);
  }
  const found = new Set(changed.map((r) => Number(r.id)));
  return { changed, removedIds: wanted.filter((id) => !found.has(id)), full: false };
}

/** Product ids a sale or mutation payload names (its own `pos_product_id`, its lines'). */
export function productIdsOf(payload: unknown, extra: unknown[] = []): number[] {
  const ids: number[] = [];
  const add = (v: unknown) => {
    if (typeof v === 'number' && Number.isSafeInteger(v) && v !== 0) ids.push(v);
  };
  if (payload && typeof payload === 'object' && !Array.isArray(payload)) {
    const p = payload as Record<string, unknown>;
    add(p.pos_product_id);
    if (Array.isArray(p.items))
      for (const it of p.items) if (it && typeof it === 'object') add((it as Record<string, unknown>).pos_product_id);
  }
  for (const v of extra) add(v);
  return ids;
}

export const TEXT_SALE_QUEUED = 'স্থানীয় বিক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
const DEFAULT_PRINTER_STATUS = 'কানেক্টেড';

function parseJsonText(text: unknown): unknown {
  if (typeof text !== 'string') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function toBytes(content: Blob | ArrayBuffer | Uint8Array | number[]): Promise<number[]> {
  if (Array.isArray(content)) return Promise.resolve(content);
  if (content instanceof Uint8Array) return Promise.resolve(Array.from(content));
  if (content instanceof ArrayBuffer) return Promise.resolve(Array.from(new Uint8Array(content)));
  return content.arrayBuffer().then((b) => Array.from(new Uint8Array(b)));
}

// ---------------------------------------------------------------- the service

export interface DesktopDataService {
  getProducts(): Promise<LocalProduct[]>;
  getCustomers(): Promise<LocalCustomer[]>;
  getProductByBarcode(code: string): Promise<LocalProduct | null>;
  getLocalInvoicesPage(opts?: {
    page?: number;
    perPage?: number;
    status?: string | null;
    search?: string | null;
  }): Promise<Page<LocalInvoice>>;
  getLocalSale(key: { localId?: string | null; invoiceNumber?: string | null }): Promise<LocalInvoice>;
  /** `replacesLocalId`: a queued hold bill that this sale takes the place of, in the same command. */
  queueSale(payload: Record<string, unknown>, opts?: { replacesLocalId?: string | null }): Promise<{ message: string; data: LocalInvoice }>;
  queueMutation<T = Record<string, unknown>>(mutationType: string, payload: Record<string, unknown>): Promise<T>;
  getPendingSalesCount(): Promise<number>;
  getLastSyncResult(): Promise<SyncResult | null>;
  getCatalogBlob<T = unknown>(key: string): Promise<T | null>;
  setCatalogBlob(key: string, value: unknown): Promise<void>;
  isOnline(): boolean;
  pullAndMergeCatalog(): Promise<PulledCounts>;
  pushPendingSales(): Promise<PushCounts>;
  savePdfBlob(content: Blob | ArrayBuffer | Uint8Array | number[], filename: string): Promise<boolean>;
  saveExcelBlob(content: Blob | ArrayBuffer | Uint8Array | number[], filename: string): Promise<boolean>;
  /** Renders an HTML document to a PDF in the PDF folder through the print engine; answers the full path. */
  renderHtmlPdf(html: string, filename: string, paperType?: 'thermal_58' | 'thermal_80' | 'a4'): Promise<string>;
  listPrinters(): Promise<DesktopPrinter[]>;
  silentPrintHtml(options: SilentPrintOptions): Promise<void>;
  openPrinterPreferences(printerName: string): Promise<void>;
  openPrinterProperties(printerName: string): Promise<void>;
  setDefaultPrinter(printerName: string): Promise<void>;
  showPrintDialog(): Promise<void>;
}

/** What a queued change did to the product list, read back from the store. */
async function mutationDelta(type: string, payload: Record<string, unknown>, entity: unknown): Promise<CatalogDelta> {
  if (type === 'product_import_rows') return { reason: 'mutation', products: { changed: [], removedIds: [], full: true } };
  const extra: unknown[] = [];
  const e = entity && typeof entity === 'object' && !Array.isArray(entity) ? (entity as Record<string, unknown>) : null;
  if (type.startsWith('product_') || type === 'stock_movement') {
    extra.push(e?.id, payload.id);
  }
  // A purchase, a return or a quotation names its products in its lines.
  const ids = productIdsOf(payload, extra);
  if (e) ids.push(...productIdsOf(e));
  if (ids.length === 0) return { reason: 'mutation' };
  return { reason: 'mutation', products: await readBackDelta('products', ids) };
}

// The sync engine hands its pull and push in when it loads, so this module
// never imports it (the engine depends on this one, not the other way).
interface SyncOperations {
  pull(): Promise<PulledCounts>;
  push(): Promise<PushCounts>;
}
let provided: SyncOperations | null = null;
export function provideSyncOperations(ops: SyncOperations): void {
  provided = ops;
}
function syncOperations(): SyncOperations {
  if (!provided) throw new Error('sync engine not loaded');
  return provided;
}

async function listWhenEmptyAsksSync<T>(command: 'db_get_products' | 'db_get_customers'): Promise<T[]> {
  const list = await invoke<typeof command, T[]>(command);
  const rows = Array.isArray(list) ? list : [];
  if (rows.length === 0 && canSync()) requestSync('catalog');
  return rows;
}

async function saveExport(
  command: 'pdf_write_file' | 'excel_write_file',
  content: Blob | ArrayBuffer | Uint8Array | number[],
  filename: string,
): Promise<boolean> {
  let path: string;
  try {
    const bytes = await toBytes(content);
    path = await invoke<typeof command, string>(command, { filename, bytes });
  } catch (err) {
    console.error('desktop save export failed', err);
    return false;
  }
  // The file is written; failing to show it in the file manager does not undo that.
  try {
    await invoke('backup_reveal_file', { filePath: path });
  } catch (err) {
    console.error('desktop reveal export failed', err);
  }
  return true;
}

export function createDesktopDataService(): DesktopDataService {
  return {
    getProducts: () => listWhenEmptyAsksSync<LocalProduct>('db_get_products'),
    getCustomers: () => listWhenEmptyAsksSync<LocalCustomer>('db_get_customers'),
    getProductByBarcode: async (code) =>
      (await invoke<'db_get_product_by_barcode', LocalProduct | null>('db_get_product_by_barcode', { code: String(code ?? '') })) ?? null,
    getLocalInvoicesPage: (opts = {}) =>
      invoke<'db_get_local_invoices', Page<LocalInvoice>>('db_get_local_invoices', {
        page: opts.page ?? 1,
        perPage: opts.perPage ?? 15,
        status: opts.status ?? null,
        search: opts.search ?? null,
      }),
    getLocalSale: (key) =>
      invoke<'db_get_local_sale', LocalInvoice>('db_get_local_sale', {
        localId: key.localId ?? null,
        invoiceNumber: key.invoiceNumber ?? null,
      }),
    async queueSale(payload, opts = {}) {
      const replaces = typeof opts.replacesLocalId === 'string' && opts.replacesLocalId.trim() ? opts.replacesLocalId.trim() : null;
      const data = await invoke<'db_queue_sale', LocalInvoice>(
        'db_queue_sale',
        replaces ? { payload, replacesLocalId: replaces } : { payload },
      );
      requestSync('sale');
      // A completed sale (or a return, queued with negative quantities) moved
      // stock: tell the lists what their products now hold.
      if ((typeof payload.status === 'string' ? payload.status : 'completed') === 'completed') {
        const ids = productIdsOf(payload);
        if (ids.length) {
          const lines = Array.isArray(payload.items) ? payload.items : [];
          const reason = lines.length > 0 && lines.every((it) => Number((it as Record<string, unknown>)?.quantity) < 0) ? 'return' : 'sale';
          void readBackDelta('products', ids).then(
            (products) => emitCatalogUpdated({ reason, products }),
            (err) => console.error('catalogue delta after sale failed:', err),
          );
        }
      }
      return { message: TEXT_SALE_QUEUED, data };
    },
    async queueMutation<T>(mutationType: string, payload: Record<string, unknown>) {
      const res = await invoke<'db_queue_mutation', { local_id?: string; entity?: T }>('db_queue_mutation', { mutationType, payload });
      try {
        emitCatalogUpdated(await mutationDelta(mutationType, payload, res?.entity));
      } catch (err) {
        console.error('catalogue delta after change failed:', err);
      }
      requestSync('catalog');
      return (res?.entity ?? null) as T;
    },
    getPendingSalesCount: async () => Number(await invoke<'db_get_pending_count', number>('db_get_pending_count')) || 0,
    async getLastSyncResult() {
      try {
        const v = parseJsonText(await invoke<'db_get_sync_meta', string | null>('db_get_sync_meta', { key: 'last_sync_result' }));
        if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
        const r = v as SyncResult;
        if (typeof r.error_bn === 'string') r.error_bn = friendlyErrorText(new Error(r.error_bn), 'sync');
        return r;
      } catch {
        return null;
      }
    },
    getCatalogBlob: async <T>(key: string) =>
      parseJsonText(await invoke<'db_get_catalog_blob', string | null>('db_get_catalog_blob', { key })) as T | null,
    async setCatalogBlob(key, value) {
      await invoke('db_set_catalog_blob', { key, payloadJson: JSON.stringify(value ?? null) });
      emitCatalogUpdated({ reason: `blob:${key}` });
    },
    isOnline,
    pullAndMergeCatalog: async () => syncOperations().pull(),
    pushPendingSales: async () => syncOperations().push(),
    savePdfBlob: (content, filename) => saveExport('pdf_write_file', content, filename),
    renderHtmlPdf: (html, filename, paperType) =>
      invoke<'pdf_render_html', string>('pdf_render_html', paperType ? { html, filename, paperType } : { html, filename }),
    saveExcelBlob: (content, filename) => saveExport('excel_write_file', content, filename),
    async listPrinters() {
      try {
        const list = await invoke<'desktop_list_printers', Array<Record<string, unknown>>>('desktop_list_printers');
        return (Array.isArray(list) ? list : []).map((p) => ({
          name: String(p.name ?? ''),
          isDefault: p.is_default === true,
          isOnline: p.is_online === undefined || p.is_online === null ? true : p.is_online === true,
          isShared: p.is_shared === true,
          portName: typeof p.port_name === 'string' ? p.port_name : null,
          driverName: typeof p.driver_name === 'string' ? p.driver_name : null,
          statusText: typeof p.status_text === 'string' && p.status_text ? p.status_text : DEFAULT_PRINTER_STATUS,
        }));
      } catch (err) {
        console.error('desktop_list_printers failed:', err);
        return [];
      }
    },
    async silentPrintHtml(options) {
      await invoke('desktop_silent_print_html', {
        options: {
          printerName: null,
          paperType: 'thermal_80',
          landscape: false,
          marginMm: 2,
          copies: 1,
          colorMode: 'grayscale',
          duplex: 'one_sided',
          scalePercent: 100,
          ...Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined)),
        },
      });
    },
    openPrinterPreferences: async (printerName) => void (await invoke('desktop_open_printer_preferences', { printerName })),
    openPrinterProperties: async (printerName) => void (await invoke('desktop_open_printer_properties', { printerName })),
    setDefaultPrinter: async (printerName) => void (await invoke('desktop_set_default_printer', { printerName })),
    showPrintDialog: async () => void (await invoke('desktop_show_print_dialog')),
  };
}

// ---------------------------------------------------------------- publishing

declare global {
  interface Window {
    __NUVARK_DESKTOP__?: DesktopDataService;
    nuvarkDesktop?: DesktopDataService;
    __nuvarkLocalDashboard?: { fetchSnapshot(): Promise<unknown> };
  }
}

const DB_INIT_LIMIT_MS = 12_000;

/** The published service, or null outside the desktop shell. */
export function getDesktopData(): DesktopDataService | null {
  if (!isDesktopShell()) return null;
  return window.__NUVARK_DESKTOP__ ?? initDesktopData();
}

/**
 * Creates the service and publishes it under both window names, with the
 * local dashboard beside it; replaces the browser's print function (all
 * printing is silent and native) and starts the store's start-up work
 * without waiting for it. Does nothing outside the desktop shell.
 */
export function initDesktopData(): DesktopDataService | null {
  if (!isDesktopShell()) return null;
  const service = createDesktopDataService();
  window.__NUVARK_DESKTOP__ = service;
  window.nuvarkDesktop = service;
  window.__nuvarkLocalDashboard = { fetchSnapshot: () => invoke('db_dashboard_snapshot') };
  window.print = () => console.log('window.print suppressed — native silent print active');
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('timed out')), DB_INIT_LIMIT_MS);
  });
  Promise.race([invoke('db_init'), limit])
    .catch((err) => console.warn('db_init skipped or slow', err))
    .finally(() => clearTimeout(timer));
  return service;
}
