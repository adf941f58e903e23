// Injected by the desktop shell before any page script: the shell marker and
// the one invoke function. Each call travels as {name, args} to the native
// core and resolves with its JSON result or rejects with its error text.

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __NUVARK_SHELL__?: boolean;
    __nuvarkInvoke?: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
  }
}

(() => {
  const handler = window.webkit?.messageHandlers?.nuvark;
  if (!handler || window.__nuvarkInvoke) return;
  window.__NUVARK_SHELL__ = true;
  window.__nuvarkInvoke = async (name: string, args?: Record<string, unknown>) => {
    try {
      return await handler.postMessage({ name, args: args ?? {} });
    } catch (err) {
      // The page expects the error text itself, not an Error wrapper.
      throw err instanceof Error ? err.message : String(err);
    }
  };
})();

export {};
