// The screen-data cache: reads that screens paint from at once, kept in
// memory and mirrored in session storage so they live as long as the window
// and die with the sign-in. Fresh for a minute, usable for half an hour.
import { getSessionEpoch, onSessionReset } from './session';

export const CACHE_PREFIX = 'nuvark-pos-cache:';
export const FRESH_MS = 60_000;
export const USABLE_MS = 1_800_000;

interface Entry {
  at: number;
  data: unknown;
}

const memory = new Map<string, Entry>();

function session(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

function read(key: string): Entry | null {
  let e = memory.get(key) ?? null;
  if (!e) {
    try {
      const text = session()?.getItem(CACHE_PREFIX + key);
      const v = text ? JSON.parse(text) : null;
      if (v && typeof v === 'object' && typeof v.at === 'number' && 'data' in v) {
        e = { at: v.at, data: v.data };
        memory.set(key, e);
      }
    } catch {
      // unreadable copies count as absent
    }
  }
  if (!e) return null;
  if (Date.now() - e.at >= USABLE_MS) {
    dropCache(key);
    return null;
  }
  return e;
}

/** Usable data (younger than 30 minutes), or undefined. */
export function peekCache<T>(key: string): T | undefined {
  const e = read(key);
  return e ? (e.data as T) : undefined;
}

/** Fresh data (younger than 60 s), or undefined. */
export function readFreshCache<T>(key: string): T | undefined {
  const e = read(key);
  return e && Date.now() - e.at < FRESH_MS ? (e.data as T) : undefined;
}

/** Fresh data that is a non-empty array, or undefined. */
export function readFreshList<T>(key: string): T[] | undefined {
  const v = readFreshCache<unknown>(key);
  return Array.isArray(v) && v.length > 0 ? (v as T[]) : undefined;
}

export function setCache(key: string, data: unknown): void {
  const e = { at: Date.now(), data };
  memory.set(key, e);
  try {
    session()?.setItem(CACHE_PREFIX + key, JSON.stringify(e));
  } catch {
    // a full session storage leaves the memory copy
  }
}

export function dropCache(key: string): void {
  memory.delete(key);
  try {
    session()?.removeItem(CACHE_PREFIX + key);
  } catch {
    // nothing to drop
  }
}

export function dropCachePrefix(prefix: string): void {
  for (const k of [...memory.keys()]) if (k.startsWith(prefix)) memory.delete(k);
  const s = session();
  if (!s) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k && k.startsWith(CACHE_PREFIX + prefix)) keys.push(k);
    }
    for (const k of keys) s.removeItem(k);
  } catch {
    // session storage unavailable
  }
}

/** Drops every entry (done at every sign-in and sign-out). */
export function clearScreenCache(): void {
  dropCachePrefix('');
}

onSessionReset(() => clearScreenCache());

/**
 * A cached read: a fresh entry is answered; a usable one is answered at once
 * while the fetch refreshes it in the background; otherwise the fetch runs
 * and is stored. `force` always fetches.
 */
export async function cachedRead<T>(key: string, fetch: () => Promise<T>, force = false): Promise<T> {
  // A read that started before a sign-in or sign-out is not stored for the new session.
  const epoch = getSessionEpoch();
  const store = (v: T) => {
    if (getSessionEpoch() === epoch) setCache(key, v);
  };
  if (!force) {
    const e = read(key);
    if (e && Date.now() - e.at < FRESH_MS) return e.data as T;
    if (e) {
      fetch().then(store, () => undefined);
      return e.data as T;
    }
  }
  const v = await fetch();
  store(v);
  return v;
}

// The groups that a catalogue change or a change of account makes stale.
export function dropProductEntries(): void {
  dropCache('products-quick');
  dropCache('products-full');
  dropCache('products-page-1');
  dropCachePrefix('products-quick-b');
  dropCachePrefix('inventory-stock-');
}

export function dropCategoryAndBrandEntries(): void {
  dropCache('categories');
  dropCache('brands');
}
