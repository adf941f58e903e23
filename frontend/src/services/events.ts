// The window events the front end sends itself: one map from name to detail,
// one `emit` and one `on`. Screens and services never spell an event name or
// build a CustomEvent themselves.
import type { BindingWarning, CatalogDelta, SyncResult, SyncStatusDetail } from './sync-types';

export interface AppEvents {
  /** Asks the scheduler for a cycle; the reason decides the gap it keeps. */
  'nuvark:desktop-sync-request': { reason: string };
  'nuvark:desktop-sync-status': SyncStatusDetail;
  'nuvark:desktop-sync-result': SyncResult;
  'nuvark:desktop-catalog-updated': CatalogDelta;
  /** F5 / the refresh key: screens read their data again. */
  'nuvark:desktop-refresh': undefined;
  'nuvark:desktop-binding-warning': BindingWarning;
  /** The server refused the session's token. */
  'nuvark:unauthorized': { status: number };
  'nuvark-desktop-vault-ready': undefined;
  'nuvark-desktop-vault-cleared': undefined;
  'nuvark-desktop-boot-ready': undefined;
  'nuvark-pos-startup-page-change': 'sell' | 'dashboard';
}

export type AppEventName = keyof AppEvents;

export const EV_SYNC_REQUEST = 'nuvark:desktop-sync-request' satisfies AppEventName;
export const EV_SYNC_STATUS = 'nuvark:desktop-sync-status' satisfies AppEventName;
export const EV_SYNC_RESULT = 'nuvark:desktop-sync-result' satisfies AppEventName;
export const EV_CATALOG_UPDATED = 'nuvark:desktop-catalog-updated' satisfies AppEventName;
export const EV_REFRESH = 'nuvark:desktop-refresh' satisfies AppEventName;
export const EV_BINDING_WARNING = 'nuvark:desktop-binding-warning' satisfies AppEventName;
export const EV_UNAUTHORIZED = 'nuvark:unauthorized' satisfies AppEventName;

type Args<K extends AppEventName> = AppEvents[K] extends undefined ? [detail?: undefined] : [detail: AppEvents[K]];

/** Sends an event on the window; a page without one (tests in Node) sends nothing. */
export function emit<K extends AppEventName>(name: K, ...[detail]: Args<K>): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch (err) {
    console.error(`${name} listener failed:`, err);
  }
}

/**
 * Listens for an event on `target` (the window unless given); answers the
 * function that stops listening. The detail is as sent: a sender outside
 * this module may have sent none, so listeners read it leniently.
 */
export function on<K extends AppEventName>(
  name: K,
  fn: (detail: AppEvents[K] | undefined, event: Event) => void,
  target: EventTarget | undefined = typeof window === 'undefined' ? undefined : window,
): () => void {
  if (!target) return () => undefined;
  const listener = (event: Event) => fn((event as CustomEvent).detail as AppEvents[K] | undefined, event);
  target.addEventListener(name, listener);
  return () => target.removeEventListener(name, listener);
}

/** Asks the scheduler for a sync cycle. */
export function requestSync(reason: string = 'manual'): void {
  emit(EV_SYNC_REQUEST, { reason });
}
