// What the due book asks the store for under each filter, and the first
// page it can paint at once from what is already remembered.
import type { CustomersPageOptions, PageOf, Rec } from '../../services/pos-data';
import { peekPosCustomers, peekPosHalkhataFirstPage } from '../../services/pos-data/customers';
import { dueOf } from './credit';

export type DueFilter = 'all' | 'over_limit' | 'risk' | 'top5' | 'top10' | '1000plus';

const PER_PAGE = 15;
export const EMPTY_META = { current_page: 1, last_page: 1, per_page: PER_PAGE, total: 0 };

/** What the list asks for under each filter. */
export function halkhataQuery(filter: DueFilter, page: number, search: string): CustomersPageOptions {
  const base: CustomersPageOptions = { page, perPage: PER_PAGE, search: search || null, sort: 'due_desc', dueFilter: 'has_due' };
  switch (filter) {
    case 'over_limit':
      return { ...base, dueFilter: 'over_limit' };
    case 'risk':
      return { ...base, dueFilter: 'risk' };
    case 'top5':
      return { ...base, page: 1, perPage: 5 };
    case 'top10':
      return { ...base, page: 1, perPage: 10 };
    case '1000plus':
      return { ...base, minDue: 1000 };
    default:
      return base;
  }
}

export function firstPaint(): PageOf<Rec> | null {
  const page = peekPosHalkhataFirstPage();
  if (page) return page;
  const all = peekPosCustomers();
  if (!all) return null;
  const owing = all.filter((c) => dueOf(c) > 0).sort((a, b) => dueOf(b) - dueOf(a) || Number(b.id) - Number(a.id));
  return {
    data: owing.slice(0, PER_PAGE),
    meta: { current_page: 1, last_page: Math.max(1, Math.ceil(owing.length / PER_PAGE)), per_page: PER_PAGE, total: owing.length },
  };
}
