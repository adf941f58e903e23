// Injected by the desktop shell: keeps links inside the window on the app's
// routes and sends web addresses to the system browser.

declare global {
  interface Window {
    __nuvarkNavGuard?: boolean;
    __nuvarkOpenExternal?: (url: string) => unknown;
  }
}

(() => {
  if (window.__nuvarkNavGuard) return;
  window.__nuvarkNavGuard = true;
  document.addEventListener(
    'click',
    (event) => {
      const target = event.target as Element | null;
      const link = target?.closest?.('a[href]');
      if (!link) return;
      const href = link.getAttribute('href') ?? '';
      if (!href || href.startsWith('#') || /^javascript:/i.test(href) || /^mailto:/i.test(href)) return;
      if (/^https?:\/\//i.test(href)) {
        event.preventDefault();
        if (typeof window.__nuvarkOpenExternal === 'function') window.__nuvarkOpenExternal(href);
        return;
      }
      if (href.startsWith('/')) {
        event.preventDefault();
        window.location.hash = '#' + href;
      }
    },
    true,
  );
})();

export {};
