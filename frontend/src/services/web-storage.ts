// Lists the window keeps in web storage between runs (the branch and
// category pickers), read and written without ever throwing.

export const KEY_BRANCHES = 'nuvark_desktop_branches';
export const KEY_CATEGORIES = 'nuvark_desktop_categories';

function store(kind: 'local' | 'session'): Storage | null {
  try {
    return (kind === 'local' ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

export function readStoredList(key: string): unknown[] | null {
  try {
    const text = store('local')?.getItem(key);
    if (!text) return null;
    const v = JSON.parse(text);
    return Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

export function writeStoredList(key: string, list: unknown[]): void {
  try {
    store('local')?.setItem(key, JSON.stringify(list));
  } catch {
    // storage full or unavailable
  }
}

export function removeStored(key: string): void {
  try {
    store('local')?.removeItem(key);
  } catch {
    // nothing to remove
  }
}
