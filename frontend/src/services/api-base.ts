// The one server address every request of the front end goes to. Kept apart
// from the request function so that the error wording can name the host
// without importing the client.

export const API_URL_KEY = 'nuvark_desktop_api_url';

// devcloud on this machine; `make run` starts it there.
export const DEFAULT_API_BASE_URL = 'http://127.0.0.1:8000';

function readLocal(key: string): string | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage.getItem(key);
  } catch {
    return null;
  }
}

// The configured base address without a trailing "/", or the built-in
// default when none (or an unusable one) is stored.
export function getApiBaseUrl(): string {
  const stored = readLocal(API_URL_KEY)?.trim();
  if (stored) {
    const base = stored.replace(/\/+$/, '');
    try {
      const u = new URL(base);
      if (u.protocol === 'http:' || u.protocol === 'https:') return base;
    } catch {
      // falls through to the default
    }
  }
  return DEFAULT_API_BASE_URL;
}

// The host name used in the network texts ("127.0.0.1", "pos.example.com").
export function getApiHostName(): string {
  try {
    return new URL(getApiBaseUrl()).hostname;
  } catch {
    return '127.0.0.1';
  }
}
