// The start-up read of the vault, the move of old stored passwords into the
// safe form, and the remembered login (the vault only; its name locally).
import { isDesktopShell } from '../../lib/shell-bridge';
import { vaultClearLogin, vaultLoadLogin, vaultLoadSession, vaultSaveLogin } from '../desktop-data/native';
import { emit } from '../events';
import { apiRequest, engineReportsOnline } from '../api-client';
import {
  asUser,
  EVENT_VAULT_READY,
  KEY_REMEMBER,
  KEY_SETUP_COMPLETE,
  KEY_VERIFIER,
  localCopies,
  lsGet,
  lsRemove,
  lsSet,
  parseJson,
  persist,
  raceVault,
  reduceUser,
  type SessionUser,
  setState,
  state,
  updateSession,
  VAULT_RACE_MS,
} from './store';
import { readOfflineVerifier, saveOfflineVerifier } from './verifier';

let vaultInit: Promise<void> | null = null;
export let refreshAfterReady = false;
export let migration: Promise<void> = Promise.resolve();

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
