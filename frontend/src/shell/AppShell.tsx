// The frame every signed-in screen lives in: side bar, header, the screen,
// and on narrow windows the bottom bar with the "আরও মেনু" sheet.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Navigate, NavLink, Outlet, useLocation, useNavigate } from 'react-router-dom';
import { formatCount } from '../lib/format';
import { isDesktopShell } from '../lib/shell-bridge';
import { EV_CATALOG_UPDATED } from '../services/desktop-data';
import { dropCategoryAndBrandEntries, dropProductEntries } from '../services/screen-cache';
import { useSession, waitForSessionReady } from '../services/session';
import { Sheet, Spinner } from '../ui';
import { readPendingStoreOrders } from './cloud';
import { confirmAndSignOut, Header, openHub } from './Header';
import {
  bottomBarModules,
  moduleForPath,
  moreSheetModules,
  pageTitleFor,
  POS_BASE,
  quotationsDisabled,
  visibleModules,
  type ModuleEntry,
} from './modules';
import { startPreloading } from './preload';
import { ChunkFailureBanner } from './RouteError';
import { PRELOAD_ORDER, SCREEN_LOADERS } from './screens';
import { shellTitle, useShopSettings } from './shop-settings';
import './shell.css';

export const STORE_ORDERS_EVENT = 'pos-store-orders-changed';

function quotationsOn(search: string): boolean {
  const hashQuery = window.location.hash.includes('?') ? window.location.hash.slice(window.location.hash.indexOf('?')) : '';
  return !quotationsDisabled(search) && !quotationsDisabled(window.location.search) && !quotationsDisabled(hashQuery);
}

function usePendingStoreOrders(onSell: boolean): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    const read = () => readPendingStoreOrders().then(setCount, () => undefined);
    const first = setTimeout(read, onSell ? 12_000 : 3_000);
    const poll = setInterval(read, 60_000);
    window.addEventListener(STORE_ORDERS_EVENT, read);
    return () => {
      clearTimeout(first);
      clearInterval(poll);
      window.removeEventListener(STORE_ORDERS_EVENT, read);
    };
  }, []);
  return count;
}

function NavItem({ mod, badge, compact }: { mod: ModuleEntry; badge?: number; compact?: boolean }) {
  return (
    <NavLink to={mod.route} end={mod.key === 'dashboard'} className={({ isActive }) => `nv-nav-item${isActive ? ' active' : ''}${compact ? ' compact' : ''}`} data-module={mod.key}>
      <span className="nv-nav-icon" aria-hidden="true">
        {mod.icon}
      </span>
      <span className="nv-nav-label">{mod.label}</span>
      {badge !== undefined && badge > 0 && <span className="nv-nav-badge">{badge > 99 ? '99+' : formatCount(badge)}</span>}
    </NavLink>
  );
}

export function AppShell() {
  const session = useSession();
  const location = useLocation();
  const navigate = useNavigate();
  const [moreOpen, setMoreOpen] = useState(false);
  const [waited, setWaited] = useState(session.ready);
  const settings = useShopSettings(location.pathname);
  const onSell = location.pathname === `${POS_BASE}/sell`;
  const storeOrders = usePendingStoreOrders(onSell);

  useEffect(() => {
    if (waited) return;
    void waitForSessionReady(5_000).then(() => setWaited(true));
  }, [waited]);

  useEffect(() => setMoreOpen(false), [location.pathname]);

  useEffect(() => startPreloading(PRELOAD_ORDER.map((k) => SCREEN_LOADERS[k]).filter(Boolean)), []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    const drop = () => {
      dropProductEntries();
      dropCategoryAndBrandEntries();
    };
    window.addEventListener(EV_CATALOG_UPDATED, drop);
    return () => window.removeEventListener(EV_CATALOG_UPDATED, drop);
  }, []);

  // F2 opens the sell screen from anywhere in the frame, as the menu says.
  const visible = useMemo(() => visibleModules(session.user, { quotations: quotationsOn(location.search) }), [session.user, location.search]);
  const canSell = visible.some((m) => m.key === 'sell');
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F2' && canSell && !e.defaultPrevented && location.pathname !== `${POS_BASE}/sell`) {
        e.preventDefault();
        navigate(`${POS_BASE}/sell`);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [canSell, location.pathname, navigate]);

  const closeMore = useCallback(() => setMoreOpen(false), []);

  if (!session.ready && !waited) return <Spinner label="লোড হচ্ছে…" />;
  if (!session.token || !session.user) return <Navigate to="/login" replace />;

  const title = pageTitleFor(location.pathname);
  const shop = shellTitle(settings);
  const fullscreenSell = onSell && settings?.sell_fullscreen !== false;
  const active = moduleForPath(location.pathname);
  const badgeFor = (m: ModuleEntry) => (m.key === 'store' ? storeOrders : undefined);

  return (
    <div className={`nv-shell${fullscreenSell ? ' nv-fullscreen' : ''}`} data-active-module={active ?? ''}>
      {!fullscreenSell && (
        <aside className="nv-sidebar" aria-label="মেনু">
          <div className="nv-brand">
            <img src="/favicon.svg" alt="" width={34} height={34} />
            <div className="nv-brand-text">
              <strong>{shop.title}</strong>
              {shop.subtitle && <span>{shop.subtitle}</span>}
            </div>
          </div>
          <nav className="nv-nav">
            {visible.map((m) => (
              <NavItem key={m.key} mod={m} badge={badgeFor(m)} />
            ))}
          </nav>
          <div className="nv-sidebar-foot">Nuvark POS · v0.1.0</div>
        </aside>
      )}
      <div className="nv-main-col">
        <Header title={title} user={session.user} onMore={() => setMoreOpen(true)} homeButton={fullscreenSell} />
        <ChunkFailureBanner />
        <main className={`nv-main${fullscreenSell ? ' nv-main-flush' : ''}`}>
          <Outlet />
        </main>
        {!fullscreenSell && (
          <nav className="nv-bottom-bar" aria-label="প্রধান মেনু">
            {bottomBarModules(visible).map((m) => (
              <NavItem key={m.key} mod={m} compact />
            ))}
            <button type="button" className="nv-nav-item compact" onClick={() => setMoreOpen(true)}>
              <span className="nv-nav-icon" aria-hidden="true">
                ☰
              </span>
              <span className="nv-nav-label">আরও</span>
            </button>
          </nav>
        )}
      </div>
      <Sheet open={moreOpen} title="আরও মেনু" onClose={closeMore}>
        <div className="nv-more-hint">ড্যাশবোর্ড · স্টক · ক্রয় · সেটিংস</div>
        <div className="nv-more-grid">
          {moreSheetModules(visible).map((m) => (
            <NavItem key={m.key} mod={m} badge={badgeFor(m)} />
          ))}
          <button type="button" className="nv-nav-item" onClick={() => void openHub()}>
            <span className="nv-nav-icon" aria-hidden="true">
              🌐
            </span>
            <span className="nv-nav-label">Nuvark Hub</span>
          </button>
          <button type="button" className="nv-nav-item" onClick={() => void confirmAndSignOut(navigate)}>
            <span className="nv-nav-icon" aria-hidden="true">
              🚪
            </span>
            <span className="nv-nav-label">লগআউট</span>
          </button>
        </div>
      </Sheet>
    </div>
  );
}
