// The cached first page of the invoice list, for painting at once.
import { peekCache } from '../screen-cache';
import type { PageOf, Rec } from '../pos-data';

export function peekPosInvoicesFirstPage(): PageOf<Rec> | undefined {
  const v = peekCache<PageOf<Rec>>('invoices-page-1');
  return v && Array.isArray(v.data) && v.meta ? v : undefined;
}
