// One list of invoices over two sources: the sales of this machine that the
// server does not know yet, and the server's own pages. The local-only sales
// come first (they are the newest and the ones a cashier looks for), the
// server's invoices follow at their own offsets, so every server invoice is
// on exactly one page however many there are.

// Server and store records are read leniently; each member is checked where it is read.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Rec = Record<string, any>;

export interface InvoicePage {
  data: Rec[];
  meta: { current_page: number; last_page: number; per_page: number; total: number; [k: string]: unknown };
}

export type ServerPageReader = (page: number, perPage: number) => Promise<InvoicePage>;

/** A local row the server already knows carries its server id. */
export const isLocalOnly = (r: Rec): boolean => !(Number(r?.id) > 0);

/**
 * Page `page` of `localOnly` followed by the server's list. Asks the server
 * for the one or two of its pages that overlap this page (page 1 when the
 * page holds local rows only, for the server's total). `known` are local rows
 * the server has too: a server row with the same invoice number keeps their
 * local members (local id) under its own. A server row carrying the local id
 * of a local-only row (a sale accepted while its local row was not yet
 * marked) is left out, so the sale shows once.
 */
export async function localFirstInvoicePage(
  localOnly: Rec[],
  page: number,
  perPage: number,
  readServer: ServerPageReader,
  known: Rec[] = [],
): Promise<InvoicePage> {
  const per = perPage > 0 ? Math.floor(perPage) : 15;
  const p = page > 0 ? Math.floor(page) : 1;
  const start = (p - 1) * per;
  const end = start + per;
  const nLocal = localOnly.length;

  const fromS = Math.max(0, start - nLocal);
  const toS = Math.max(0, end - nLocal);
  const first = Math.floor(fromS / per) + 1;
  const last = toS > fromS ? Math.floor((toS - 1) / per) + 1 : first;
  const pages: number[] = [];
  for (let k = first; k <= last; k++) pages.push(k);
  const answers = await Promise.all(pages.map((k) => readServer(k, per)));

  const serverTotal = Math.max(0, Number(answers[0]?.meta?.total) || 0);
  const serverRows: Rec[] = [];
  answers.forEach((a, i) => {
    const base = (pages[i] - 1) * per;
    (Array.isArray(a?.data) ? a.data : []).forEach((row, j) => {
      const at = base + j;
      if (at >= fromS && at < toS) serverRows.push(row);
    });
  });

  const localIds = new Set(localOnly.map((r) => r?.local_id).filter((v): v is string => typeof v === 'string' && v !== ''));
  const knownByNumber = new Map(known.filter((r) => typeof r?.invoice_number === 'string').map((r) => [r.invoice_number as string, r]));
  const serverPart = serverRows
    .filter((r) => !(typeof r?.local_id === 'string' && localIds.has(r.local_id)))
    .map((r) => {
      const k = typeof r?.invoice_number === 'string' ? knownByNumber.get(r.invoice_number) : undefined;
      return k ? { ...k, ...r, local_id: r.local_id ?? k.local_id } : r;
    });

  const total = serverTotal + nLocal;
  return {
    data: [...localOnly.slice(start, Math.min(end, nLocal)), ...serverPart],
    meta: { current_page: p, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total },
  };
}
