// The sign-in flows: online and offline sign-in, registration, sign-out, a
// token the server refused, the profile refresh, branding and the screens' hook.
import { ApiError, apiRequest, engineReportsOnline, TEXT_SESSION_ENDED, TEXT_UNREADABLE } from '../api-client';
import { EV_UNAUTHORIZED, on } from '../events';
import { isDesktopShell } from '../../lib/shell-bridge';
import {
  asUser,
  clearSession,
  endSessionWork,
  KEY_BRANDING,
  LOGOUT_MIN_MS,
  lsGet,
  parseJson,
  raceVault,
  noteSignOut,
  resetSessionScopedData,
  type SessionUser,
  setState,
  sleep,
  state,
  TEXT_OFFLINE_NEVER_ONLINE,
  TEXT_OFFLINE_NOT_SAVED,
  TEXT_OFFLINE_WRONG_PASSWORD,
  updateSession,
  useSession,
  VAULT_RACE_MS,
} from './store';
import { migration, refreshMe } from './vault';
import { type OfflineVerifier, readOfflineVerifier, saveOfflineVerifier, verifierAccepts } from './verifier';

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

let endingRefused = false;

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
    noteSignOut(TEXT_SESSION_ENDED);
    await endSessionWork();
    resetSessionScopedData('sign-out');
    await raceVault(clearSession(), VAULT_RACE_MS);
  } finally {
    endingRefused = false;
  }
}

// In the desktop shell a refused token never signs the cashier out: selling
// goes on offline and the failing call alone says "সেশন শেষ — আবার লগইন করুন।".
// In a browser the session ends with that notice.
on(EV_UNAUTHORIZED, () => {
  if (isDesktopShell()) return;
  void endRefusedSession().catch((err) => console.error('ending the refused session failed:', err));
});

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
  const res =
    (await apiRequest<{ registration_id?: unknown; message?: unknown; data?: { registration_id?: unknown } }>('/api/v1/auth/register', {
      method: 'POST',
      body,
    })) ?? {};
  const id = res.registration_id ?? res.data?.registration_id;
  if (typeof id !== 'string' && typeof id !== 'number') throw new ApiError(TEXT_UNREADABLE, { body: res });
  pendingRegistration = { id: String(id), login: input.email, password: input.password };
  return { registration_id: String(id), message: typeof res.message === 'string' ? res.message : undefined };
}

export async function verifyRegistration(registrationId: string, otp: string): Promise<SessionUser> {
  const body = await apiRequest('/api/v1/auth/register/verify', {
    method: 'POST',
    body: { registration_id: registrationId, otp, client: 'desktop' },
  });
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
