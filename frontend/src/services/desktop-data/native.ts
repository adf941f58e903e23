// The data service's calls into the native core, one function per command
// that a module outside the data service needs: the credential vault, links,
// PDFs and files, the workbook reader, and the local store's sync side. The
// rest of the front end reaches the core through these and the service
// object; none of it calls `invoke` itself.
import { invoke } from '../../lib/shell-bridge';

// ---------------------------------------------------------------- the credential vault

export const vaultLoadSession = () => invoke('vault_load_session');
export const vaultSaveSession = (session: Record<string, unknown>) => invoke('vault_save_session', { session });
export const vaultClearSession = () => invoke('vault_clear_session');
export const vaultLoadLogin = () => invoke('vault_load_login_credentials');
export const vaultSaveLogin = (credentials: { login: string; password: string }) => invoke('vault_save_login_credentials', { credentials });
export const vaultClearLogin = () => invoke('vault_clear_login_credentials');

// ---------------------------------------------------------------- links, PDFs and files

/** Opens a checked web address in the system browser. */
export const openUrl = (url: string) => invoke('desktop_open_url', { url });

/** Shows a written file in the file manager. */
export const revealFile = (filePath: string) => invoke('backup_reveal_file', { filePath });

/** Renders an HTML document to a PDF in the PDF folder; answers the full path. */
export const renderHtmlPdf = (html: string, filename: string, paperType?: string, contentHeightMm?: number) =>
  invoke<'pdf_render_html', string>('pdf_render_html', {
    html,
    filename,
    ...(paperType ? { paperType } : {}),
    ...(contentHeightMm ? { contentHeightMm } : {}),
  });

/** Writes a text file in the backup folder; answers the full path. */
export const writeBackupFile = (filename: string, content: string) => invoke('backup_write_file', { filename, content });

/** The rows of an old-format (.xls) workbook, at most `maxRows`. */
export const readXlsWorkbook = (bytes: number[], maxRows: number) =>
  invoke<'import_read_xls', { rows?: unknown }>('import_read_xls', { bytes, maxRows });

// ---------------------------------------------------------------- the local store's sync side

export const getSyncMeta = (key: string) => invoke<'db_get_sync_meta', string | null>('db_get_sync_meta', { key });
export const setSyncMeta = (key: string, value: string) => invoke('db_set_sync_meta', { key, value });
export const getProductCount = () => invoke<'db_get_product_count', number>('db_get_product_count');

/**
 * Above this many products on the machine a shop is large: the counter reads
 * its list from the store a page at a time, and the stock list is not read
 * ahead after a sync.
 */
export const LARGE_CATALOGUE_PRODUCTS = 5_000;

export interface CounterQuery {
  /** Lower-cased text to find in name, barcode or sku; "" for all. */
  search: string;
  /** null: all; 0: without category; else the id. */
  category: number | null;
  /** null: all; −1: without brand; else the id. */
  brand: number | null;
  offset: number;
  limit: number;
}
/** One page of the counter's product list, as the in-page list would filter and order it. */
export const getCounterProducts = (q: CounterQuery) =>
  invoke<'db_counter_products', { total: number; products: Record<string, unknown>[] }>('db_counter_products', { ...q });
/** Reads the counter's search list ahead, if a product write changed it (for a quiet moment). */
export const prepareCounterList = () => invoke<'db_counter_prepare', boolean>('db_counter_prepare');
/** Active products per category (0: without category). */
export const getCounterTabs = () => invoke<'db_counter_tabs', { id: number; count: number }[]>('db_counter_tabs');
/** The active products among `ids`. */
export const getProductsByIds = (ids: number[]) =>
  invoke<'db_get_products_by_ids', Record<string, unknown>[]>('db_get_products_by_ids', { ids });
export const getCatalogBlobText = (key: string) => invoke<'db_get_catalog_blob', string | null>('db_get_catalog_blob', { key });
export const setCatalogBlobText = (key: string, payloadJson: string) => invoke('db_set_catalog_blob', { key, payloadJson });
export const upsertProducts = (products: unknown[]) => invoke('db_upsert_products', { products });
export const upsertCustomerRows = (customers: unknown[]) => invoke('db_upsert_customers', { customers });
export const deleteCustomerRow = (id: number) => invoke('db_delete_customer', { id });
export const clearCatalog = () => invoke('db_clear_catalog');
export const retryFailed = (kind: 'sales' | 'mutations') =>
  invoke(kind === 'sales' ? 'db_retry_failed_sales' : 'db_retry_failed_mutations');
export const getPendingTimeline = (limit: number) =>
  invoke<'db_get_pending_timeline', { kind?: unknown; rows?: unknown }>('db_get_pending_timeline', { limit });
export const markBatch = <T>(kind: 'sales' | 'mutations', accepted: unknown[], rejected: unknown[]) =>
  invoke<'db_mark_sales_batch' | 'db_mark_mutations_batch', T>(kind === 'sales' ? 'db_mark_sales_batch' : 'db_mark_mutations_batch', {
    accepted,
    rejected,
  });
export const getQueuedRows = () => invoke<'db_get_queued_rows', { sales?: unknown; mutations?: unknown }>('db_get_queued_rows');
