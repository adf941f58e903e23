// The session store: the signed-in user and the server token in memory,
// their saved copy (the vault inside the desktop program, web storage
// elsewhere), the hooks that end one session's work, and the session count.
import { isDesktopShell } from '../../lib/shell-bridge';
import { setAuthTokenSource, setSessionEpochSource } from '../api-client';
import { vaultClearSession, vaultSaveSession } from '../desktop-data/native';
import { type AppEventName, emit } from '../events';
import { useSyncExternalStore } from 'react';

export const KEY_TOKEN = 'nuvark_token';
export const KEY_USER = 'nuvark_desktop_auth_user';
export const KEY_REMEMBER = 'nuvark_desktop_remember_login';
export const KEY_VERIFIER = 'nuvark_desktop_offline_verifier';
export const KEY_VERIFIER_SALT = 'nuvark_desktop_verifier_salt';
export const KEY_SETUP_COMPLETE = 'nuvark_desktop_setup_complete';
export const KEY_BRANDING = 'nuvark_desktop_auth_branding';

export const EVENT_VAULT_READY = 'nuvark-desktop-vault-ready' satisfies AppEventName;
export const EVENT_VAULT_CLEARED = 'nuvark-desktop-vault-cleared' satisfies AppEventName;

export const VAULT_RACE_MS = 5_000;
export const LOGOUT_MIN_MS = 720;
export const VERIFIER_ITERATIONS = 210_000;
export const VERIFIER_MIN_ITERATIONS = 100_000;

export const TEXT_OFFLINE_NEVER_ONLINE = 'অফলাইনে লগইন করতে হলে এই ডিভাইসে অন্তত একবার অনলাইনে লগইন করা থাকতে হবে।';
export const TEXT_OFFLINE_NOT_SAVED = 'এই অ্যাকাউন্টে অফলাইন লগইন সংরক্ষিত নেই। পূর্বের সঠিক ইমেইল বা ফোন নম্বর দিন।';
export const TEXT_OFFLINE_WRONG_PASSWORD = 'ভুল পাসওয়ার্ড! অফলাইনে প্রবেশের জন্য সঠিক পাসওয়ার্ড দিন।';

export interface SessionUser {
  id: number | string;
  name?: string;
  username?: string | null;
  email?: string | null;
  phone?: string | null;
  email_verified_at?: string | null;
  roles?: string[];
  permissions?: string[];
  is_platform_staff?: boolean;
  is_company_owner?: boolean;
  tenant_role?: string | null;
  company_id?: number | string | null;
}

export interface SessionState {
  token: string | null;
  user: SessionUser | null;
  /** The vault has been read (or the local copies were usable at load). */
  ready: boolean;
  /** A sign-in or sign-out is being carried out (the short overlay). */
  preparing: boolean;
}

const USER_FIELDS = [
  'id',
  'name',
  'username',
  'email',
  'phone',
  'email_verified_at',
  'roles',
  'permissions',
  'is_platform_staff',
  'is_company_owner',
  'tenant_role',
  'company_id',
] as const;

// The profile as kept in the vault: only the fields the program reads, in a
// fixed order (the vault record has a size limit).
export function reduceUser(user: SessionUser | Record<string, unknown>): SessionUser {
  const src = user as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const k of USER_FIELDS) if (src[k] !== undefined) out[k] = src[k];
  return out as unknown as SessionUser;
}

// ---------------------------------------------------------------- storage

export function storage(kind: 'local' | 'session'): Storage | null {
  try {
    const s = kind === 'local' ? globalThis.localStorage : globalThis.sessionStorage;
    return s ?? null;
  } catch {
    return null;
  }
}
export function lsGet(key: string): string | null {
  try {
    return storage('local')?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
export function lsSet(key: string, value: string): void {
  try {
    storage('local')?.setItem(key, value);
  } catch {
    // storage full or denied: the in-memory state still works
  }
}
export function lsRemove(key: string): void {
  try {
    storage('local')?.removeItem(key);
  } catch {
    // nothing to remove
  }
}
export function parseJson(text: string | null): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
export function asUser(value: unknown): SessionUser | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const id = (value as { id?: unknown }).id;
  return typeof id === 'number' || (typeof id === 'string' && id !== '') ? (value as SessionUser) : null;
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------- the store

export function localCopies(): { token: string; user: SessionUser } | null {
  const token = lsGet(KEY_TOKEN);
  const user = asUser(parseJson(lsGet(KEY_USER)));
  return token && user ? { token, user } : null;
}

function removeLocalCopies(): void {
  lsRemove(KEY_TOKEN);
  lsRemove(KEY_USER);
}

const atLoad = localCopies();
export let state: SessionState = { token: atLoad?.token ?? null, user: atLoad?.user ?? null, ready: atLoad !== null, preparing: false };
const listeners = new Set<(s: SessionState) => void>();

setAuthTokenSource(() => state.token);
setSessionEpochSource(() => sessionEpoch);

export function setState(patch: Partial<SessionState>): void {
  state = { ...state, ...patch };
  for (const fn of [...listeners]) {
    try {
      fn(state);
    } catch (err) {
      console.error('session listener failed:', err);
    }
  }
}

export function getSession(): SessionState {
  return state;
}
export function getToken(): string | null {
  return state.token;
}
export function getUser(): SessionUser | null {
  return state.user;
}
export function isSessionReady(): boolean {
  return state.ready;
}

/** Calls `fn` on every change of the session; answers the unsubscribe. */
export function onSessionChange(fn: (s: SessionState) => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

/** The session for React screens. */
export function useSession(): SessionState {
  return useSyncExternalStore(onSessionChange, getSession, getSession);
}

/** Resolves when the stored session has been read, or after `maxMs`. */
export function waitForSessionReady(maxMs = VAULT_RACE_MS): Promise<boolean> {
  if (state.ready) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      off();
      resolve(state.ready);
    }, maxMs);
    const off = onSessionChange((s) => {
      if (!s.ready) return;
      clearTimeout(timer);
      off();
      resolve(true);
    });
  });
}

// Vault writes run one after another so that a slow save can never land
// after a later clear.
let writes: Promise<void> = Promise.resolve();

async function persistNow(token: string | null, user: SessionUser | null): Promise<void> {
  if (!isDesktopShell()) {
    // A browser without the native core: the local copies are the only store.
    if (token && user) {
      lsSet(KEY_TOKEN, token);
      lsSet(KEY_USER, JSON.stringify(reduceUser(user)));
    } else removeLocalCopies();
    return;
  }
  try {
    if (!token || !user) {
      await vaultClearSession();
    } else {
      await vaultSaveSession({ token, user: reduceUser(user), savedAt: new Date().toISOString() });
    }
    removeLocalCopies();
  } catch (err) {
    console.error('desktop vault persist failed', err);
  }
}

export function persist(): Promise<void> {
  const { token, user } = state;
  writes = writes.then(() => persistNow(token, user));
  return writes;
}

/** Replaces the token and/or the user (undefined keeps, null removes) and stores the result. */
export function updateSession(patch: { token?: string | null; user?: SessionUser | null }): Promise<void> {
  const next: Partial<SessionState> = {};
  if (patch.token !== undefined) next.token = patch.token;
  if (patch.token) signOutNotice = null;
  if (patch.user !== undefined) next.user = patch.user ? reduceUser(patch.user) : null;
  setState(next);
  return persist();
}

export function clearSession(): Promise<void> {
  setState({ token: null, user: null });
  removeLocalCopies();
  writes = writes.then(async () => {
    if (!isDesktopShell()) return;
    try {
      await vaultClearSession();
    } catch (err) {
      console.error('desktop vault clear failed', err);
    }
  });
  emit(EVENT_VAULT_CLEARED);
  return writes;
}

export function raceVault<T>(call: Promise<T>, ms: number): Promise<{ value: T } | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  return Promise.race([call.then((value) => ({ value })), timeout]).finally(() => clearTimeout(timer));
}

// ---------------------------------------------------------------- sign-in and sign-out

// Other modules drop what belongs to the previous sign-in (the screen-data
// cache, the boot flags) through these hooks.
const resetHooks = new Set<(reason: 'sign-in' | 'sign-out') => void>();
export function onSessionReset(fn: (reason: 'sign-in' | 'sign-out') => void): () => void {
  resetHooks.add(fn);
  return () => {
    resetHooks.delete(fn);
  };
}

// Work that belongs to the signed-in session (a running sync cycle) is asked
// to end, and waited for, before a sign-in or sign-out switches the session.
const switchHooks = new Set<() => Promise<void>>();
export function onBeforeSessionSwitch(fn: () => Promise<void>): () => void {
  switchHooks.add(fn);
  return () => {
    switchHooks.delete(fn);
  };
}

const SWITCH_WAIT_MS = 15_000;

export async function endSessionWork(): Promise<void> {
  const all = Promise.all(
    [...switchHooks].map((fn) =>
      Promise.resolve()
        .then(fn)
        .catch((err) => console.error('session switch hook failed:', err)),
    ),
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([all, new Promise<void>((resolve) => (timer = setTimeout(resolve, SWITCH_WAIT_MS)))]);
  clearTimeout(timer);
}

// Counts sign-ins and sign-outs: an answer to a read started under an earlier
// count belongs to another session and must not land in this one's caches.
let sessionEpoch = 0;
export function getSessionEpoch(): number {
  return sessionEpoch;
}

const CACHE_PREFIX = 'nuvark-pos-cache:';

export function resetSessionScopedData(reason: 'sign-in' | 'sign-out'): void {
  sessionEpoch++;
  const s = storage('session');
  if (s) {
    try {
      const keys: string[] = [];
      for (let i = 0; i < s.length; i++) {
        const k = s.key(i);
        if (k && k.startsWith(CACHE_PREFIX)) keys.push(k);
      }
      for (const k of keys) s.removeItem(k);
    } catch {
      // session storage unavailable
    }
  }
  for (const fn of [...resetHooks]) {
    try {
      fn(reason);
    } catch (err) {
      console.error('session reset hook failed:', err);
    }
  }
}

export let signOutNotice: string | null = null;
/** Why the last session ended without the user signing out; the sign-in screen shows it. */
export function readSignOutNotice(): string | null {
  return signOutNotice;
}

/** Leaves the reason a session ended for the sign-in screen (null forgets it). */
export function noteSignOut(text: string | null): void {
  signOutNotice = text;
}
