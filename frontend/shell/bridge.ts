// Injected by the desktop shell into the top frame only, before any page
// script: the shell marker, the one invoke function and the link opener.
//
// A call travels as JSON text {name, args, secret} and its answer comes back
// as JSON text, parsed here by the page's own JSON.parse: the shell never
// builds or walks a large value on its UI thread. The secret is made for this
// page load and is written into this script by the shell; it lives only in
// this closure, so other frames (which reach the same message handler) are
// refused.

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __NUVARK_SHELL__?: boolean;
    __nuvarkInvoke?: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
    __nuvarkOpenExternal?: (url: string) => unknown;
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
  }
}

(() => {
  const handler = window.webkit?.messageHandlers?.nuvark;
  if (!handler || window.__nuvarkInvoke || window.top !== window) return;
  // Replaced by the shell with the page load's secret.
  const secret = '__NUVARK_PAGE_SECRET__';
  const invoke = async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    let answer: unknown;
    try {
      answer = await handler.postMessage(JSON.stringify({ name, args: args ?? {}, secret }));
    } catch (err) {
      // The page expects the error text itself, not an Error wrapper.
      throw err instanceof Error ? err.message : String(err);
    }
    return typeof answer === 'string' ? JSON.parse(answer) : answer;
  };
  window.__NUVARK_SHELL__ = true;
  window.__nuvarkInvoke = invoke;
  // The opener: outside web links go to the desktop's browser.
  window.__nuvarkOpenExternal = async (url: string) => {
    await invoke('desktop_open_url', { url });
  };
})();

export {};
