// Invoices: pages that merge local and server rows, single invoices by id,
// number or local id, the sale write and the server id of a local sale.
import { browserDownload } from '../../lib/browser-download';
import { friendlyErrorText } from '../../lib/friendly-error';
import { isDesktopShell } from '../../lib/shell-bridge';
import { apiDownload, apiRequest } from '../api-client';
import { getDesktopData, isLoggedIn, isOfflineMode, isOnline, lookupStoredInvoiceId, registerInvoiceId } from '../desktop-data';
import { peekCache, setCache } from '../screen-cache';
import { pushPendingDirect, whileNoPush } from '../sync-engine';
import { bustPosDashboardCache, bustPosInvoicesListCache, bustPosProductsCache } from './cache-groups';
import { isLocalOnly, localFirstInvoicePage } from './invoice-paging';
import { blank, blobList, dataOf, desktop, listOf, positive, toServerPage } from './routing';
import {
  TEXT_INVOICE_NOT_FOUND,
  TEXT_INVOICE_NOT_FOUND_OFFLINE,
  TEXT_INVOICE_NOT_ON_DEVICE,
  TEXT_PDF_FAILED,
  TEXT_RECEIPT_NOT_ON_SERVER,
  TEXT_SALE_HELD,
  TEXT_SALE_SUSPENDED,
} from './texts';
import { type PageOf, POS, type Rec, type SaveAnswer } from './types';
import { optStr } from '../../lib/records';

// ---------------------------------------------------------------- invoices

export interface InvoicesPageOptions {
  page?: number;
  perPage?: number;
  status?: string | null;
  search?: string | null;
  archive?: boolean;
  force?: boolean;
}

const serverInvoicesPage = (page: number, perPage: number, o: InvoicesPageOptions) =>
  apiRequest(`${POS}/invoices`, {
    query: {
      page,
      per_page: perPage,
      status: blank(o.status) ? undefined : o.status,
      search: blank(o.search) ? undefined : o.search,
      archive: o.archive ? 1 : undefined,
    },
  }).then((r) => toServerPage<Rec>(r));

// Every local row, for picking out those the server does not know yet.
const LOCAL_ALL = 1_000_000;

async function mergedInvoicesPage(page: number, perPage: number, o: InvoicesPageOptions, localPage: PageOf<Rec>): Promise<PageOf<Rec>> {
  if (!isOnline()) return localPage;
  try {
    // The server's page of the same number is the one needed unless many
    // sales wait here: asked at once, while the local rows are read.
    const asked = new Map<number, Promise<PageOf<Rec>>>();
    const readServer = (p: number, per: number) => {
      let r = asked.get(p);
      if (!r) {
        r = serverInvoicesPage(p, per, o);
        r.catch(() => undefined);
        asked.set(p, r);
      }
      return r;
    };
    readServer(page, perPage);
    const local = await desktop().getLocalInvoicesPage({ page: 1, perPage: LOCAL_ALL, status: o.status ?? null, search: o.search ?? null });
    const rows = listOf<Rec>(local.data);
    return await localFirstInvoicePage(
      rows.filter(isLocalOnly),
      page,
      perPage,
      readServer,
      rows.filter((r) => !isLocalOnly(r)),
    );
  } catch {
    return localPage;
  }
}

export async function fetchPosInvoicesPage(o: InvoicesPageOptions = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  if (o.archive || !isDesktopShell()) return serverInvoicesPage(page, perPage, o);
  const localPage = (await desktop().getLocalInvoicesPage({
    page,
    perPage,
    status: o.status ?? null,
    search: o.search ?? null,
  })) as unknown as PageOf<Rec>;
  const isDefault = page === 1 && perPage === 15 && blank(o.status) && blank(o.search) && !o.force;
  if (isDefault) {
    const cached = peekCache<PageOf<Rec>>('invoices-page-1');
    const answer = cached && listOf(cached.data).length ? cached : listOf(localPage.data).length ? localPage : null;
    if (answer) {
      if (answer === localPage) setCache('invoices-page-1', localPage);
      void mergedInvoicesPage(page, perPage, o, localPage).then(
        (m) => setCache('invoices-page-1', m),
        () => undefined,
      );
      return answer;
    }
  }
  const merged = await mergedInvoicesPage(page, perPage, o, localPage);
  if (page === 1 && perPage === 15 && blank(o.status) && blank(o.search)) setCache('invoices-page-1', merged);
  return merged;
}

export async function fetchPosInvoice(id: number, opts: { localId?: string | null } = {}): Promise<Rec> {
  if (isDesktopShell()) {
    if (!(id > 0)) {
      if (!blank(opts.localId)) return desktop().getLocalSale({ localId: opts.localId });
      throw new Error(TEXT_INVOICE_NOT_FOUND);
    }
    if (!isOnline()) {
      const hit = (await blobList('synced_invoices')).find((r) => Number(r.id) === Number(id));
      if (hit) return hit;
      if (!blank(opts.localId)) {
        try {
          return await desktop().getLocalSale({ localId: opts.localId });
        } catch {
          // falls through to the message
        }
      }
      throw new Error(TEXT_INVOICE_NOT_FOUND_OFFLINE);
    }
  }
  try {
    return dataOf<Rec>(await apiRequest(`${POS}/invoices/${id}`));
  } catch (err) {
    throw new Error(friendlyErrorText(err, 'api'), { cause: err });
  }
}

export async function fetchPosInvoiceByNumber(number: string): Promise<Rec> {
  if (isDesktopShell()) {
    try {
      return await desktop().getLocalSale({ invoiceNumber: number });
    } catch (err) {
      if (!isOnline()) throw new Error(TEXT_INVOICE_NOT_ON_DEVICE, { cause: err });
    }
  }
  return dataOf<Rec>(await apiRequest(`${POS}/invoices/lookup/${encodeURIComponent(number)}`));
}

/** Afterwards the product, dashboard and invoice-list entries are stale. */
export function afterInvoiceWrite(): void {
  bustPosProductsCache();
  bustPosDashboardCache();
  bustPosInvoicesListCache();
}

/**
 * Creates an invoice. Inside the desktop shell every sale is queued locally;
 * only a hold or suspension made online goes to the server directly.
 *
 * `replacesLocalId` names a recalled hold bill that exists only in the local
 * queue: the native core swaps it for this sale in one command, so the server
 * never receives both. The swap waits for a push in flight, so the hold bill
 * cannot be on its way to the server meanwhile; if it got there first, the
 * core refuses and the cashier reopens the bill from the held list.
 */
export async function createPosInvoice(payload: Rec, opts: { replacesLocalId?: string | null } = {}): Promise<SaveAnswer<Rec>> {
  try {
    if (!isDesktopShell())
      return (await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices`, { method: 'POST', body: payload })) as SaveAnswer<Rec>;
    const status = typeof payload.status === 'string' ? payload.status : '';
    const parked = status === 'hold' || status === 'suspended';
    const replaces = typeof opts.replacesLocalId === 'string' && opts.replacesLocalId.trim() ? opts.replacesLocalId.trim() : null;
    if (parked && !replaces && isOnline() && isLoggedIn()) {
      return (await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices`, { method: 'POST', body: payload })) as SaveAnswer<Rec>;
    }
    const queued = replaces
      ? await whileNoPush(() => desktop().queueSale(payload, { replacesLocalId: replaces }))
      : await desktop().queueSale(payload);
    if (status === 'hold') return { message: TEXT_SALE_HELD, data: queued.data };
    if (status === 'suspended') return { message: TEXT_SALE_SUSPENDED, data: queued.data };
    return queued;
  } finally {
    afterInvoiceWrite();
  }
}

export async function completePosHold(id: number, body: Rec = {}): Promise<SaveAnswer<Rec>> {
  try {
    return await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices/${id}/complete-hold`, { method: 'POST', body: body ?? {} });
  } finally {
    afterInvoiceWrite();
  }
}

export async function processPosReturn(id: number, items: unknown[]): Promise<SaveAnswer<Rec>> {
  try {
    return await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices/${id}/return`, { method: 'POST', body: { items } });
  } finally {
    bustPosProductsCache();
    bustPosInvoicesListCache();
  }
}

export function registerLocalServerInvoiceId(key: string, id: number): void {
  registerInvoiceId(key, id);
}

/** The server id of an invoice that may so far exist only on this machine. */
export async function resolvePosServerInvoiceId(
  id: number | null | undefined,
  invoiceNumber?: string | null,
  localId?: string | null,
): Promise<number> {
  const direct = positive(id);
  if (direct) return direct;
  const shell = isDesktopShell();
  const number = typeof invoiceNumber === 'string' ? invoiceNumber.trim() : '';
  const local = typeof localId === 'string' ? localId.trim() : '';
  if (shell && isOnline()) {
    try {
      await pushPendingDirect();
    } catch {
      // the look-ups below may still find it
    }
  }
  const found = (await lookupStoredInvoiceId(local)) ?? (await lookupStoredInvoiceId(number));
  if (found) return found;
  if (shell) {
    try {
      const synced = await blobList('synced_invoices');
      const byLocal = local ? synced.find((r) => r.local_id === local && positive(r.id)) : undefined;
      if (byLocal) {
        registerInvoiceId(local, byLocal.id);
        return Number(byLocal.id);
      }
      const byNumber = number ? synced.find((r) => r.invoice_number === number && positive(r.id)) : undefined;
      if (byNumber) {
        registerInvoiceId(number, byNumber.id);
        return Number(byNumber.id);
      }
    } catch {
      // not in the synced list
    }
    if (local || number) {
      try {
        const sale = await desktop().getLocalSale(local ? { localId: local } : { invoiceNumber: number });
        const sid = positive(sale?.id);
        if (sid) {
          registerInvoiceId(local || number, sid);
          registerInvoiceId(sale.invoice_number, sid);
          return sid;
        }
      } catch {
        // not in the local queue either
      }
    }
  }
  if (!isOfflineMode() && number && !number.startsWith('LOCAL-')) {
    try {
      const res = await apiRequest(`${POS}/invoices/lookup/${encodeURIComponent(number)}`);
      const sid = positive(dataOf<Rec>(res)?.id);
      if (sid) return sid;
    } catch {
      // not known to the server
    }
  }
  throw new Error(TEXT_RECEIPT_NOT_ON_SERVER);
}

export async function refreshPosInvoiceForApi(invoice: Rec): Promise<Rec> {
  if (positive(invoice?.id)) return invoice;
  try {
    const id = await resolvePosServerInvoiceId(positive(invoice?.id), optStr(invoice?.invoice_number), optStr(invoice?.local_id));
    return await fetchPosInvoice(id);
  } catch {
    return invoice;
  }
}

export async function downloadPosInvoicePdf(
  id: number | null,
  invoiceNumber: string | null,
  opts: { localId?: string | null } = {},
): Promise<void> {
  try {
    const sid = await resolvePosServerInvoiceId(id, invoiceNumber, opts.localId);
    const file = await apiDownload(`${POS}/invoices/${sid}/pdf`);
    const filename = `rosid-${invoiceNumber || sid}.pdf`;
    const saved = (await getDesktopData()?.savePdfBlob(file.blob, filename)) ?? false;
    if (!saved) browserDownload(file.blob, filename);
  } catch (err) {
    const msg = err instanceof Error && err.message ? err : new Error(TEXT_PDF_FAILED);
    throw new Error(friendlyErrorText(msg, 'api'), { cause: err });
  }
}
