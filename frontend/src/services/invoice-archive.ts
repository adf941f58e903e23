// The synced-invoice archive's order: newest first by date, then by id, so a
// cap always drops the oldest and the reports of today see today's sales
// whatever order a pull delivered them in.

export const ARCHIVE_CAP = 500;

type Rec = Record<string, unknown>;

export function newestInvoicesFirst<T extends Rec>(list: T[], cap = ARCHIVE_CAP): T[] {
  const when = (r: Rec) => {
    const t = typeof r.created_at === 'string' ? Date.parse(r.created_at) : NaN;
    return Number.isFinite(t) ? t : 0;
  };
  const idOf = (r: Rec) => (typeof r.id === 'number' && Number.isFinite(r.id) ? r.id : 0);
  return list
    .map((r, i) => ({ r, i, t: when(r), id: idOf(r) }))
    .sort((a, b) => b.t - a.t || b.id - a.id || a.i - b.i)
    .slice(0, cap)
    .map((x) => x.r);
}
