// The signed-in user and the server token: held in memory, kept in the
// desktop credential vault (never in web storage while the vault works), and
// the sign-in flows around them: online and offline sign-in, registration,
// sign-out, profile refresh and the remembered login.
//
// Passwords never go to web storage. Offline sign-in is checked against a
// salted PBKDF2 hash of the last password that the server accepted; the
// remembered login (to pre-fill the form) lives in the vault only.
import { useSyncExternalStore } from 'react';
import { isDesktopShell } from '../lib/shell-bridge';
import { vaultClearLogin, vaultClearSession, vaultLoadLogin, vaultLoadSession, vaultSaveLogin, vaultSaveSession } from './desktop-data/native';
import { EV_UNAUTHORIZED, emit, on, type AppEventName } from './events';
import { ApiError, apiRequest, engineReportsOnline, setAuthTokenSource, setSessionEpochSource, TEXT_SESSION_ENDED, TEXT_UNREADABLE } from './api-client';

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
const VERIFIER_MIN_ITERATIONS = 100_000;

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
  'id', 'name', 'username', 'email', 'phone', 'email_verified_at', 'roles', 'permissions',
  'is_platform_staff', 'is_company_owner', 'tenant_role', 'company_id',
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

function storage(kind: 'local' | 'session'): Storage | null {
  try {
    const s = kind === 'local' ? globalThis.localStorage : globalThis.sessionStorage;
    return s ?? null;
  } catch {
    return null;
  }
}
function lsGet(key: string): string | null {
  try {
    return storage('local')?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
function lsSet(key: string, value: string): void {
  try {
    storage('local')?.setItem(key, value);
  } catch {
    // storage full or denied: the in-memory state still works
  }
}
function lsRemove(key: string): void {
  try {
    storage('local')?.removeItem(key);
  } catch {
    // nothing to remove
  }
}
function parseJson(text: string | null): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
function asUser(value: unknown): SessionUser | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const id = (value as { id?: unknown }).id;
  return typeof id === 'number' || (typeof id === 'string' && id !== '') ? (value as SessionUser) : null;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------- the store

function localCopies(): { token: string; user: SessionUser } | null {
  const token = lsGet(KEY_TOKEN);
  const user = asUser(parseJson(lsGet(KEY_USER)));
  return token && user ? { token, user } : null;
}

function removeLocalCopies(): void {
  lsRemove(KEY_TOKEN);
  lsRemove(KEY_USER);
}

const atLoad = localCopies();
let state: SessionState = { token: atLoad?.token ?? null, user: atLoad?.user ?? null, ready: atLoad !== null, preparing: false };
const listeners = new Set<(s: SessionState) => void>();

setAuthTokenSource(() => state.token);
setSessionEpochSource(() => sessionEpoch);

function setState(patch: Partial<SessionState>): void {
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

function persist(): Promise<void> {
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

let vaultInit: Promise<void> | null = null;
let refreshAfterReady = false;
let migration: Promise<void> = Promise.resolve();

function raceVault<T>(call: Promise<T>, ms: number): Promise<{ value: T } | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  return Promise.race([call.then((value) => ({ value })), timeout]).finally(() => clearTimeout(timer));
}

async function readVaultSession(): Promise<{ token: string; user: SessionUser } | null> {
  if (!isDesktopShell()) return null;
  const won = await raceVault(vaultLoadSession(), VAULT_RACE_MS);
  if (!won || !won.value || typeof won.value !== 'object') return null;
  const rec = won.value as { token?: unknown; user?: unknown };
  const user = asUser(rec.user);
  return typeof rec.token === 'string' && rec.token && user ? { token: rec.token, user } : null;
}

/**
 * The start-up step: reads the vault's session (a slow credential store may
 * take at most five seconds), falls back to old local copies, moves old
 * stored passwords into the safe form, and marks the store ready.
 */
export function initSessionVault(): Promise<void> {
  if (!vaultInit) vaultInit = runVaultInit();
  return vaultInit;
}

async function runVaultInit(): Promise<void> {
  try {
    const session = (await readVaultSession()) ?? localCopies();
    setState({ token: session?.token ?? null, user: session?.user ? reduceUser(session.user) : null });
    // Stores it back (which also drops the local copies); not awaited, the
    // boot must not wait for a slow vault twice.
    if (session) void persist();
  } catch (err) {
    console.error('desktop vault init failed', err);
    const local = localCopies();
    setState({ token: local?.token ?? null, user: local?.user ?? null });
  }
  migration = migrateOldSecrets().catch((err) => console.error('desktop login migration failed', err));
  setState({ ready: true });
  emit(EVENT_VAULT_READY);
  if (refreshAfterReady) {
    refreshAfterReady = false;
    void refreshMe();
  }
}

// ---------------------------------------------------------------- offline verifier

export interface OfflineVerifier {
  v: 2;
  login: string;
  userId: number | string | null;
  salt: string;
  iterations: number;
  hash: string;
  updatedAt: string;
}

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}
function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const s = atob(text);
  const out = new Uint8Array(new ArrayBuffer(s.length));
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

// One random salt per installation, made on first use.
function installSalt(): string {
  const existing = lsGet(KEY_VERIFIER_SALT);
  if (existing && existing.length >= 16) return existing;
  const salt = toBase64(crypto.getRandomValues(new Uint8Array(16)));
  lsSet(KEY_VERIFIER_SALT, salt);
  return salt;
}

async function pbkdf2(password: string, salt: string, iterations: number): Promise<string> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: fromBase64(salt), iterations }, key, 256);
  return toBase64(new Uint8Array(bits));
}

export function readOfflineVerifier(): OfflineVerifier | null {
  const v = parseJson(lsGet(KEY_VERIFIER)) as Partial<OfflineVerifier> | null;
  if (!v || v.v !== 2 || typeof v.login !== 'string' || typeof v.salt !== 'string' || typeof v.hash !== 'string') return null;
  if (typeof v.iterations !== 'number' || v.iterations < VERIFIER_MIN_ITERATIONS) return null;
  return v as OfflineVerifier;
}

export async function saveOfflineVerifier(login: string, password: string, userId: number | string | null): Promise<void> {
  const salt = installSalt();
  const hash = await pbkdf2(password, salt, VERIFIER_ITERATIONS);
  const record: OfflineVerifier = { v: 2, login: login.trim(), userId, salt, iterations: VERIFIER_ITERATIONS, hash, updatedAt: new Date().toISOString() };
  lsSet(KEY_VERIFIER, JSON.stringify(record));
}

async function verifierAccepts(v: OfflineVerifier, password: string): Promise<boolean> {
  let got: string;
  try {
    got = await pbkdf2(password, v.salt, v.iterations);
  } catch {
    return false;
  }
  if (got.length !== v.hash.length) return false;
  let diff = 0;
  for (let i = 0; i < got.length; i++) diff |= got.charCodeAt(i) ^ v.hash.charCodeAt(i);
  return diff === 0;
}

// Earlier versions kept passwords in web storage. They become a hash (and, for
// the remembered login, a vault record) and are deleted.
async function migrateOldSecrets(): Promise<void> {
  const oldVerifier = parseJson(lsGet(KEY_VERIFIER)) as { login?: unknown; password?: unknown } | null;
  const oldRemember = parseJson(lsGet(KEY_REMEMBER)) as { login?: unknown; password?: unknown } | null;
  const userId = state.user?.id ?? null;
  const text = (x: unknown) => (typeof x === 'string' ? x : '');

  if (oldVerifier && 'password' in oldVerifier) {
    const login = text(oldVerifier.login).trim();
    const password = text(oldVerifier.password);
    if (login && password) await saveOfflineVerifier(login, password, userId);
    else lsRemove(KEY_VERIFIER);
  }
  if (oldRemember && 'password' in oldRemember) {
    const login = text(oldRemember.login).trim();
    const password = text(oldRemember.password);
    if (login && password && !readOfflineVerifier()) await saveOfflineVerifier(login, password, userId);
    if (login && password && isDesktopShell()) {
      try {
        const inVault = await vaultLoadLogin();
        if (!inVault) await vaultSaveLogin({ login, password });
      } catch (err) {
        console.error('desktop login vault save failed; local backup kept', err);
      }
    }
    if (login) lsSet(KEY_REMEMBER, JSON.stringify({ login }));
    else lsRemove(KEY_REMEMBER);
  }
}

// ---------------------------------------------------------------- remembered login

export interface RememberedLogin {
  login: string;
  /** Empty when only the login name is kept (no vault). */
  password: string;
}

/** The remembered login for the form: the vault first, then the login name kept locally. */
export async function loadRememberedLogin(): Promise<RememberedLogin | null> {
  await migration;
  if (isDesktopShell()) {
    try {
      const rec = (await raceVault(vaultLoadLogin(), VAULT_RACE_MS))?.value as { login?: unknown; password?: unknown } | null | undefined;
      if (rec && typeof rec.login === 'string' && rec.login.trim()) {
        return { login: rec.login, password: typeof rec.password === 'string' ? rec.password : '' };
      }
    } catch (err) {
      console.error('desktop login vault load failed', err);
    }
  }
  const local = parseJson(lsGet(KEY_REMEMBER)) as { login?: unknown } | null;
  if (local && typeof local.login === 'string' && local.login.trim()) return { login: local.login, password: '' };
  return null;
}

export async function saveRememberedLogin(login: string, password: string): Promise<void> {
  const name = login.trim();
  // Only the login name goes to web storage; the password only to the vault.
  lsSet(KEY_REMEMBER, JSON.stringify({ login: name }));
  if (!isDesktopShell()) return;
  try {
    await raceVault(vaultSaveLogin({ login: name, password }), VAULT_RACE_MS);
  } catch (err) {
    console.error('desktop login vault save failed; local backup kept', err);
  }
}

export async function clearRememberedLogin(): Promise<void> {
  lsRemove(KEY_REMEMBER);
  if (!isDesktopShell()) return;
  try {
    await raceVault(vaultClearLogin(), VAULT_RACE_MS);
  } catch (err) {
    console.error('desktop login vault clear failed', err);
  }
}

export function markSetupComplete(): void {
  lsSet(KEY_SETUP_COMPLETE, '1');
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

async function endSessionWork(): Promise<void> {
  const all = Promise.all([...switchHooks].map((fn) => Promise.resolve().then(fn).catch((err) => console.error('session switch hook failed:', err))));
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

function resetSessionScopedData(reason: 'sign-in' | 'sign-out'): void {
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

const NETWORK_TEXTS = ['Failed to fetch', 'NetworkError', 'Network request failed', 'ইন্টারনেট সংযোগ নেই', 'সার্ভারে যোগাযোগ করা যায়নি'];

// The server could not be reached at all (as opposed to answering "no").
export function isNetworkFailure(err: unknown): boolean {
  if (!engineReportsOnline()) return true;
  if (err instanceof ApiError && (err.network || err.timedOut)) return true;
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  return NETWORK_TEXTS.some((t) => message.includes(t));
}

function toDigits(text: string): string {
  // typed Bengali digits count as their ASCII values
  return text.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6)).replace(/\D/g, '');
}

function loginMatches(typed: string, user: SessionUser, verifier: OfflineVerifier): boolean {
  const t = typed.trim().toLowerCase();
  if (!t) return false;
  const same = (x: unknown) => typeof x === 'string' && x.trim() !== '' && x.trim().toLowerCase() === t;
  if (same(user.email) || same(user.username) || same(verifier.login)) return true;
  const digits = toDigits(typed);
  const phone = toDigits(typeof user.phone === 'string' ? user.phone : '');
  return digits.length >= 8 && phone.length > 0 && phone.endsWith(digits);
}

/** Signs in with the session stored on this machine, checked against the offline verifier. */
export async function offlineSignIn(login: string, password: string): Promise<SessionUser> {
  await migration;
  const { token, user } = state;
  if (!token || !user) throw new Error(TEXT_OFFLINE_NEVER_ONLINE);
  const verifier = readOfflineVerifier();
  const sameAccount = verifier !== null && (verifier.userId === null || String(verifier.userId) === String(user.id));
  if (!verifier || !sameAccount || !loginMatches(login, user, verifier)) throw new Error(TEXT_OFFLINE_NOT_SAVED);
  if (!(await verifierAccepts(verifier, password))) throw new Error(TEXT_OFFLINE_WRONG_PASSWORD);
  return user;
}

async function acceptSignIn(body: unknown, login: string | null, password: string | null): Promise<SessionUser> {
  const b = (body ?? {}) as { token?: unknown; user?: unknown; data?: { token?: unknown; user?: unknown } };
  const token = typeof b.token === 'string' ? b.token : typeof b.data?.token === 'string' ? b.data.token : null;
  const user = asUser(b.user) ?? asUser(b.data?.user);
  if (!token || !user) throw new ApiError(TEXT_UNREADABLE, { body });
  await endSessionWork();
  resetSessionScopedData('sign-in');
  // The session is in memory at once; the vault write may wait on the
  // desktop's keyring prompt, so the sign-in waits for it only so long.
  await raceVault(updateSession({ token, user }), VAULT_RACE_MS);
  if (login && password) {
    try {
      await saveOfflineVerifier(login, password, user.id);
    } catch (err) {
      console.error('offline verifier save failed', err);
    }
  }
  return state.user!;
}

/** Signs in: online when the server can be reached, else against this machine's stored session. */
export async function login(loginText: string, password: string): Promise<SessionUser> {
  if (!engineReportsOnline()) return offlineSignIn(loginText, password);
  setState({ preparing: true });
  try {
    let body: unknown;
    try {
      body = await apiRequest('/api/v1/auth/login', { method: 'POST', body: { email: loginText, password, client: 'desktop' } });
    } catch (err) {
      if (isNetworkFailure(err)) return await offlineSignIn(loginText, password);
      throw err;
    }
    return await acceptSignIn(body, loginText, password);
  } finally {
    setState({ preparing: false });
  }
}

/** Signs out locally in every case; a failed server sign-out is reported afterwards. */
export async function logout(): Promise<void> {
  const started = Date.now();
  setState({ preparing: true });
  let failure: unknown = null;
  await endSessionWork();
  if (engineReportsOnline() && state.token) {
    try {
      await apiRequest('/api/v1/auth/logout', { method: 'POST', body: { client: 'desktop' } });
    } catch (err) {
      failure = err;
    }
  }
  resetSessionScopedData('sign-out');
  await raceVault(clearSession(), VAULT_RACE_MS);
  const rest = LOGOUT_MIN_MS - (Date.now() - started);
  if (rest > 0) await sleep(rest);
  setState({ preparing: false });
  if (failure) throw failure;
}

// ---------------------------------------------------------------- a refused token

let signOutNotice: string | null = null;
let endingRefused = false;

/** Why the last session ended without the user signing out; the sign-in screen shows it. */
export function readSignOutNotice(): string | null {
  return signOutNotice;
}

/**
 * The server refused the token (it expired, or was signed out elsewhere): the
 * session is over, so end it here as a sign-out would, without asking the
 * server, and leave the reason for the sign-in screen. The remembered login
 * and the offline verifier stay. A refusal while no session is held (a wrong
 * password at sign-in) or while one is being switched changes nothing.
 */
export async function endRefusedSession(): Promise<void> {
  if (!state.token || state.preparing || endingRefused) return;
  endingRefused = true;
  try {
    signOutNotice = TEXT_SESSION_ENDED;
    await endSessionWork();
    resetSessionScopedData('sign-out');
    await raceVault(clearSession(), VAULT_RACE_MS);
  } finally {
    endingRefused = false;
  }
}

on(EV_UNAUTHORIZED, () => {
  void endRefusedSession().catch((err) => console.error('ending the refused session failed:', err));
});

/** Reads the profile again from the server; keeps the stored one when that fails. */
export async function refreshMe(): Promise<SessionUser | null> {
  if (!state.ready) {
    refreshAfterReady = true;
    return state.user;
  }
  if (!state.token) {
    if (state.user) setState({ user: null });
    return null;
  }
  if (!engineReportsOnline()) return state.user;
  try {
    const body = (await apiRequest<{ user?: unknown; data?: unknown }>('/api/v1/auth/me')) ?? {};
    const user = asUser(body.user) ?? asUser(body.data);
    if (user) await updateSession({ user });
  } catch {
    // a background refresh never disturbs the signed-in user
  }
  return state.user;
}

/** The stored user, for screens that restore it after start-up. */
export function restoreUser(): SessionUser | null {
  return state.user;
}

export interface RegistrationInput {
  name: string;
  username: string;
  email: string;
  phone: string;
  password: string;
  password_confirmation: string;
  referral_code?: string;
}

// The password of a registration in progress, kept in memory only so that the
// offline verifier can be made once the code is accepted.
let pendingRegistration: { id: string; login: string; password: string } | null = null;

export async function registerIntent(input: RegistrationInput): Promise<{ registration_id: string; message?: string }> {
  const body: Record<string, unknown> = {
    name: input.name,
    username: input.username,
    email: input.email,
    phone: input.phone,
    password: input.password,
    password_confirmation: input.password_confirmation,
    client: 'desktop',
  };
  if (input.referral_code && input.referral_code.trim()) body.referral_code = input.referral_code.trim();
  const res = (await apiRequest<{ registration_id?: unknown; message?: unknown; data?: { registration_id?: unknown } }>('/api/v1/auth/register', { method: 'POST', body })) ?? {};
  const id = res.registration_id ?? res.data?.registration_id;
  if (typeof id !== 'string' && typeof id !== 'number') throw new ApiError(TEXT_UNREADABLE, { body: res });
  pendingRegistration = { id: String(id), login: input.email, password: input.password };
  return { registration_id: String(id), message: typeof res.message === 'string' ? res.message : undefined };
}

export async function verifyRegistration(registrationId: string, otp: string): Promise<SessionUser> {
  const body = await apiRequest('/api/v1/auth/register/verify', { method: 'POST', body: { registration_id: registrationId, otp, client: 'desktop' } });
  const pending = pendingRegistration?.id === registrationId ? pendingRegistration : null;
  const user = await acceptSignIn(body, pending?.login ?? null, pending?.password ?? null);
  pendingRegistration = null;
  return user;
}

// ---------------------------------------------------------------- sign-in branding

export interface AuthBranding {
  userId: number | string | null;
  shopName: string;
  shopLogoUrl: string | null;
}

export function readAuthBranding(): AuthBranding | null {
  const b = parseJson(lsGet(KEY_BRANDING)) as Partial<AuthBranding> | null;
  if (!b || typeof b !== 'object') return null;
  return {
    userId: b.userId ?? null,
    shopName: typeof b.shopName === 'string' ? b.shopName : '',
    shopLogoUrl: typeof b.shopLogoUrl === 'string' && b.shopLogoUrl.trim() ? b.shopLogoUrl : null,
  };
}

// ---------------------------------------------------------------- for screens

export interface AuthContextValue {
  user: SessionUser | null;
  token: string | null;
  /** The stored session has not been read yet. */
  loading: boolean;
  /** A sign-in or sign-out is under way (the short overlay). */
  preparing: boolean;
  login: typeof login;
  logout: typeof logout;
  refreshMe: typeof refreshMe;
  registerIntent: typeof registerIntent;
  verifyRegistration: typeof verifyRegistration;
  restoreUser: typeof restoreUser;
}

/** The signed-in user and the authentication actions, re-rendering on every change. */
export function useAuth(): AuthContextValue {
  const s = useSession();
  return {
    user: s.user,
    token: s.token,
    loading: !s.ready,
    preparing: s.preparing,
    login,
    logout,
    refreshMe,
    registerIntent,
    verifyRegistration,
    restoreUser,
  };
}
