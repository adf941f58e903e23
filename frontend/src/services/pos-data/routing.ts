// The routing helpers: the desktop service or a clear error, blob lists,
// server pages and local pages in one shape, a server read with a local
// fallback offline, and a write sent online or queued offline.
import { apiRequest } from '../api-client';
import { type DesktopDataService, getDesktopData, isOfflineMode } from '../desktop-data';
import { TEXT_NO_BRIDGE } from './texts';
import type { PageOf, Rec, SaveAnswer } from './types';

// ---------------------------------------------------------------- helpers

export const isObject = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);
export const listOf = <T = Rec>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
export const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');
export const blank = (v: unknown) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');
export const positive = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v) : NaN;
  return Number.isInteger(n) && n > 0 ? n : null;
};

export function desktop(): DesktopDataService {
  const d = getDesktopData();
  if (!d) throw new Error(TEXT_NO_BRIDGE);
  return d;
}

export async function blobList<T = Rec>(key: string): Promise<T[]> {
  return listOf<T>(await desktop().getCatalogBlob(key));
}

export const dataOf = <T>(res: unknown): T => (isObject(res) && 'data' in res ? res.data : res) as T;

export function pageOf<T>(rows: T[], page: number, perPage: number, extra: Rec = {}): PageOf<T> {
  const total = rows.length;
  const per = perPage > 0 ? perPage : 15;
  const p = page > 0 ? page : 1;
  return {
    data: rows.slice((p - 1) * per, (p - 1) * per + per),
    meta: { current_page: p, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total },
    ...extra,
  };
}

export function toServerPage<T>(res: unknown): PageOf<T> {
  const r = isObject(res) ? res : {};
  const data = listOf<T>(r.data);
  const m = isObject(r.meta) ? r.meta : {};
  return {
    ...r,
    data,
    meta: {
      ...m,
      current_page: Number(m.current_page ?? 1),
      last_page: Number(m.last_page ?? 1),
      per_page: Number(m.per_page ?? data.length),
      total: Number(m.total ?? data.length),
    },
  } as PageOf<T>;
}

// ---------------------------------------------------------------- back office reads

/** Server read; in offline mode `offline` answers instead. */
export async function serverOr<T>(path: string, offline: () => Promise<T>, query?: Record<string, unknown>): Promise<T> {
  if (isOfflineMode()) return offline();
  return dataOf<T>(await apiRequest(path, { query }));
}

// ---------------------------------------------------------------- writes: mutations offline

interface WriteSpec<T> {
  type: string;
  payload: Rec;
  offlineMessage: string;
  online: () => Promise<T>;
  bust: () => void;
  /** What the offline answer carries as `data` (default: the applied record). */
  offlineData?: (entity: Rec) => unknown;
}

export async function writeOrQueue<T>(spec: WriteSpec<T>): Promise<T | SaveAnswer<unknown>> {
  if (isOfflineMode()) {
    const entity = await desktop().queueMutation<Rec>(spec.type, spec.payload);
    spec.bust();
    return { message: spec.offlineMessage, data: spec.offlineData ? spec.offlineData(entity) : entity };
  }
  try {
    return await spec.online();
  } finally {
    spec.bust();
  }
}

export const post = <T = SaveAnswer>(path: string, body?: unknown) => apiRequest<T>(path, { method: 'POST', body: body ?? {} });
export const put = <T = SaveAnswer>(path: string, body: unknown) => apiRequest<T>(path, { method: 'PUT', body });
export const del = <T = SaveAnswer>(path: string) => apiRequest<T>(path, { method: 'DELETE' });

export function refuseOffline(message: string): void {
  if (isOfflineMode()) throw new Error(message);
}
