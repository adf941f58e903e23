// The page side of the command bridge: whether we run inside the desktop
// shell, and the typed call into the native core. Command names and their
// arguments come from the generated command list (lib/commands.ts).
import type { CommandName, Commands } from './commands';

export type { CommandName, Commands } from './commands';

declare global {
  interface Window {
    __NUVARK_SHELL__?: boolean;
    __nuvarkInvoke?: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  }
}

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__NUVARK_SHELL__ === true && typeof window.__nuvarkInvoke === 'function';
}

/** The arguments of a command: optional when it needs none. */
export type CommandArgs<K extends CommandName> = Record<string, never> extends Commands[K] ? [args?: Commands[K]] : [args: Commands[K]];

// Calls a native command. Rejects with the command's error text (a string).
// The answer's type is the caller's reading of it: the core sends JSON.
export function invoke<K extends CommandName, T = unknown>(name: K, ...[args]: CommandArgs<K>): Promise<T> {
  if (!isDesktopShell()) return Promise.reject('desktop shell not available');
  return window.__nuvarkInvoke!(name, (args ?? {}) as Record<string, unknown>) as Promise<T>;
}
