// The page side of the command bridge: whether we run inside the desktop
// shell, and the typed call into the native core.

declare global {
  interface Window {
    __NUVARK_SHELL__?: boolean;
    __nuvarkInvoke?: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  }
}

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__NUVARK_SHELL__ === true && typeof window.__nuvarkInvoke === 'function';
}

// Calls a native command. Rejects with the command's error text (a string).
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!isDesktopShell()) return Promise.reject('desktop shell not available');
  return window.__nuvarkInvoke!(name, args) as Promise<T>;
}
