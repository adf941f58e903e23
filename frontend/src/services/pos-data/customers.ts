// Cached customer reads the customers and due-ledger screens paint from at
// once, before their first read ends.
import { isDesktopShell } from '../../lib/shell-bridge';
import { fetchPosCustomers, fetchPosCustomersPage, type CustomersPageOptions, type PageOf, type Rec } from '../pos-data';
import { peekCache, setCache } from '../screen-cache';
import { customersPageOf } from './customer-filter';

export { customersPageOf };

export const peekPosCustomers = (): Rec[] | undefined => {
  const v = peekCache<Rec[]>('customers');
  return Array.isArray(v) ? v : undefined;
};

const peekPage = (key: string): PageOf<Rec> | undefined => {
  const v = peekCache<PageOf<Rec>>(key);
  return v && Array.isArray(v.data) && v.meta ? v : undefined;
};

/** The first page of the customers screen (page 1, 15 a page, no filter). */
export const peekPosCustomersFirstPage = () => peekPage('customers-page-1');

/** The first page of the due ledger (page 1, 15 a page, with a due, largest first). */
export const peekPosHalkhataFirstPage = () => peekPage('halkhata-page-1');

// ---------------------------------------------------------------- the list in memory

/**
 * The customers page for the screens: inside the desktop shell from the
 * remembered local list (read again once it is a minute old or a customer
 * write dropped it), so a keystroke filters in memory; elsewhere the server.
 */
export async function fetchPosCustomersPageFast(o: CustomersPageOptions = {}): Promise<PageOf<Rec>> {
  if (!isDesktopShell()) return fetchPosCustomersPage(o);
  const all = await fetchPosCustomers({ force: o.force });
  const res = customersPageOf(all, o);
  const page = o.page ?? 1;
  const per = o.perPage ?? 15;
  const noMin = !(o.minDue && o.minDue > 0);
  const noSearch = !(typeof o.search === 'string' && o.search.trim());
  if (page === 1 && per === 15 && noSearch && noMin && (!o.dueFilter || o.dueFilter === 'all') && !o.sort)
    setCache('customers-page-1', res);
  if (page === 1 && per === 15 && noSearch && noMin && o.dueFilter === 'has_due' && o.sort === 'due_desc') setCache('halkhata-page-1', res);
  return res;
}
