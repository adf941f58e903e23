// Where the page runs and what it may do now: inside the desktop shell or
// not, online or not, signed in or not. Reads flags only; makes no requests.
import { isDesktopShell } from '../lib/shell-bridge';
import { getToken } from './session';

export function insideDesktopShell(): boolean {
  return isDesktopShell();
}

/** The engine's network flag; an engine without one counts as online. No probe is made. */
export function isOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

/** Inside the desktop shell with the network flag down: reads come from the local store. */
export function isOfflineMode(): boolean {
  return isDesktopShell() && !isOnline();
}

/** The API client holds a bearer token. */
export function isLoggedIn(): boolean {
  return !!getToken();
}

/** Sync requests of any kind are made only online and signed in. */
export function canSync(): boolean {
  return isOnline() && isLoggedIn();
}
