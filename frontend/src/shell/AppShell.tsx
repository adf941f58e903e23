// The frame every signed-in screen lives in: side bar, header, the screen,
// and on narrow windows the bottom bar with the "আরও মেনু" sheet.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Navigate, NavLink, Outlet, useLocation, useNavigate } from 'react-router-dom';
import { formatCount } from '../lib/format';
import { isDesktopShell } from '../lib/shell-bridge';
import { EV_CATALOG_UPDATED } from '../services/desktop-data';
import { dropCategoryAndBrandEntries, dropProductEntries } from '../services/screen-cache';
import { refreshMe, useSession, waitForSessionReady } from '../services/session';
import { anyDialogOpen, Button, EmptyState, Sheet, Spinner } from '../ui';
import { readPendingStoreOrders } from './cloud';
import { confirmAndSignOut, Header, openHub } from './Header';
import {
  bottomBarModules,
  canSee,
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
/** A role or permission changed on the server is picked up this often, on focus. */
export const PROFILE_REFRESH_MS = 60 * 60 * 1000;
export const TEXT_NOT_ALLOWED = 'এই পাতা দেখার অনুমতি আপনার নেই';

let profileReadAt = 0;
let profileReadFor: unknown = null;

/** Reads the profile again on entering the application and, on focus, after an hour. */
function useProfileRefresh(userId: unknown) {
  useEffect(() => {
    if (userId === null || userId === undefined) return;
    const online = () => typeof navigator === 'undefined' || navigator.onLine !== false;
    const read = () => {
      profileReadAt = Date.now();
      profileReadFor = userId;
      void refreshMe().catch(() => undefined);
    };
    if (profileReadFor !== userId && online()) read();
    const onFocus = () => {
      if (online() && Date.now() - profileReadAt >= PROFILE_REFRESH_MS) read();
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [userId]);
}

/** Forgets when the profile was read; for tests. */
export function resetProfileRefreshForTests(): void {
  profileReadAt = 0;
  profileReadFor = null;
}

function NotAllowed({ first }: { first: ModuleEntry | undefined }) {
  const navigate = useNavigate();
  return (
    <div className="nv-not-allowed" role="alert" data-testid="not-allowed">
      <EmptyState icon="🔒" title={TEXT_NOT_ALLOWED} />
      {first && <Button onClick={() => navigate(first.route, { replace: true })}>{first.label}</Button>}
    </div>
  );
}

function quotationsOn(search: string): boolean {
  const hashQuery = window.location.hash.includes('?') ? window.location.hash.slice(window.location.hash.indexOf('?')) : '';
  return !quotationsDisabled(search) && !quotationsDisabled(window.location.search) && !quotationsDisabled(hashQuery);
}

function usePendingStoreOrders(onSell: boolean): number {
  const [count, setCount] = useState(0);
  // The first read waits longer when the program opens on the counter; the
  // delay is chosen once, so moving between screens does not restart the poll.
  const [firstDelay] = useState(() => (onSell ? 12_000 : 3_000));
  useEffect(() => {
    const read = () => readPendingStoreOrders().then(setCount, () => undefined);
    const first = setTimeout(read, firstDelay);
    const poll = setInterval(read, 60_000);
    window.addEventListener(STORE_ORDERS_EVENT, read);
    return () => {
      clearTimeout(first);
      clearInterval(poll);
      window.removeEventListener(STORE_ORDERS_EVENT, read);
    };
  }, [firstDelay]);
  return count;
}

function NavItem({ mod, badge, compact }: { mod: ModuleEntry; badge?: number; compact?: boolean }) {
  return (
    <NavLink
      to={mod.route}
      end={mod.key === 'dashboard'}
      className={({ isActive }) => `nv-nav-item${isActive ? ' active' : ''}${compact ? ' compact' : ''}`}
      data-module={mod.key}
    >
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
  useProfileRefresh(session.token ? session.user?.id : null);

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
  const visible = useMemo(
    () => visibleModules(session.user, { quotations: quotationsOn(location.search) }),
    [session.user, location.search],
  );
  const canSell = visible.some((m) => m.key === 'sell');
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F2' && canSell && !e.defaultPrevented && !anyDialogOpen() && location.pathname !== `${POS_BASE}/sell`) {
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
  // A screen the menu hides is refused too, whatever address led to it.
  const allowed = active === null || canSee(session.user, active);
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
          {allowed ? <Outlet /> : <NotAllowed first={visible[0]} />}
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
