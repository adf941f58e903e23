// The offline password verifier: a salted PBKDF2 hash of the last password
// the server accepted, so a sign-in without network can be checked.
import { KEY_VERIFIER, KEY_VERIFIER_SALT, lsGet, lsSet, parseJson, VERIFIER_ITERATIONS, VERIFIER_MIN_ITERATIONS } from './store';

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
  const record: OfflineVerifier = {
    v: 2,
    login: login.trim(),
    userId,
    salt,
    iterations: VERIFIER_ITERATIONS,
    hash,
    updatedAt: new Date().toISOString(),
  };
  lsSet(KEY_VERIFIER, JSON.stringify(record));
}

export async function verifierAccepts(v: OfflineVerifier, password: string): Promise<boolean> {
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
