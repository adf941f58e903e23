// Addresses that come from the server (the update's download address, a
// notification's action) are never trusted as they are: only web addresses
// leave the program, a path inside the program is followed as a route, and
// anything else is dropped.
import { isDesktopShell } from '../lib/shell-bridge';
import { openUrl } from '../services/desktop-data/native';

export type LinkTarget = { kind: 'external'; url: string } | { kind: 'route'; path: string } | { kind: 'none' };

export function classifyServerLink(raw: unknown): LinkTarget {
  if (typeof raw !== 'string') return { kind: 'none' };
  const text = raw.trim();
  if (!text) return { kind: 'none' };
  // "/x" is a route; "//host" and "/\host" would be read as another host.
  if (text.startsWith('/')) {
    if (/^\/[/\\]/.test(text) || /[\u0000-\u001f\s]/.test(text)) return { kind: 'none' };
    return { kind: 'route', path: text };
  }
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { kind: 'none' };
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return { kind: 'none' };
  return { kind: 'external', url: url.href };
}

declare global {
  interface Window {
    __nuvarkOpenExternal?: (url: string) => unknown;
  }
}

/**
 * Opens a web address in the system browser. Inside the desktop shell this goes
 * through the page's opener when one is installed, else the native command;
 * elsewhere a new browser tab without access to this page.
 */
export async function openExternal(url: string): Promise<void> {
  const target = classifyServerLink(url);
  if (target.kind !== 'external') throw new Error('শুধু http/https লিংক খোলা যাবে।');
  if (isDesktopShell()) {
    if (typeof window.__nuvarkOpenExternal === 'function') {
      try {
        await window.__nuvarkOpenExternal(target.url);
        return;
      } catch {
        // fall through to the command
      }
    }
    try {
      await openUrl(target.url);
    } catch (err) {
      throw new Error(typeof err === 'string' ? err : err instanceof Error ? err.message : 'লিংক খোলা যায়নি।', { cause: err });
    }
    return;
  }
  window.open(target.url, '_blank', 'noopener,noreferrer');
}

/** Follows a server link: a route through `navigate`, a web address outside; others are ignored. */
export function followServerLink(raw: unknown, navigate: (path: string) => void): void {
  const target = classifyServerLink(raw);
  if (target.kind === 'route') navigate(target.path);
  else if (target.kind === 'external') void openExternal(target.url).catch((err) => console.error('open link failed:', err));
}
