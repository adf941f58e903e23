// @vitest-environment happy-dom
// The frame's door rules: where "/" leads, which screens a user may open,
// and when the profile (roles, permissions) is read again.
import { act, render, screen, waitFor, configure } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A shared, busy machine: give screens time to settle before a wait gives up.
configure({ asyncUtilTimeout: 5000 });

const session = vi.hoisted(() => ({
  state: {
    ready: true,
    token: 't' as string | null,
    user: { id: 5, name: 'ক্যাশিয়ার', roles: [], permissions: ['pos.sell'] } as Record<string, unknown> | null,
  },
}));
const refreshMe = vi.hoisted(() => vi.fn(async () => null));
// The stored session's read; a test may hold it back.
const sessionRead = vi.hoisted(() => ({ wait: null as Promise<boolean> | null }));
let startPage: string | null = null;

vi.mock('../services/session', async (orig) => ({
  ...(await orig<object>()),
  useSession: () => session.state,
  getSession: () => session.state,
  waitForSessionReady: async () => sessionRead.wait ?? true,
  restoreUser: () => session.state.user,
  markSetupComplete: () => undefined,
  refreshMe,
}));
vi.mock('./shop-settings', () => ({ useShopSettings: () => null, shellTitle: () => ({ title: 'দোকান', subtitle: '' }) }));
vi.mock('./preload', () => ({ startPreloading: () => () => undefined }));
const warmUp = vi.hoisted(() => ({ release: () => undefined as void, enterApplication: vi.fn() }));
vi.mock('../services/warm-up', () => ({ enterApplication: warmUp.enterApplication }));
vi.mock('./screens', async (orig) => ({
  ...(await orig<object>()),
  SCREEN_LOADERS: { sell: async () => ({ default: () => null }) },
}));
vi.mock('./cloud', async (orig) => ({ ...(await orig<object>()), readPendingStoreOrders: async () => 0 }));

const { AppShell, PROFILE_REFRESH_MS, resetProfileRefreshForTests, TEXT_NOT_ALLOWED } = await import('./AppShell');
const { EntryRedirect, RESTART_WARMUP_DELAY_MS, STARTUP_PAGE_KEY, openStartPageEarly } = await import('./EntryRedirect');
const { makeAppSettingsObject } = await import('../services/desktop-objects');

function at(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/" element={<EntryRedirect />} />
        <Route path="/login" element={<div>LOGIN</div>} />
        <Route path="/dashboard/pos" element={<AppShell />}>
          <Route index element={<div>DASHBOARD</div>} />
          <Route path="sell" element={<div>SELL</div>} />
          <Route path="products" element={<div>PRODUCTS</div>} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  resetProfileRefreshForTests();
  session.state = {
    ready: true,
    token: 't',
    user: { id: 5, name: 'ক্যাশিয়ার', roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] },
  };
  startPage = null;
  sessionRead.wait = null;
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe('the start page', () => {
  it.each([
    { setting: 'sell', stored: 'dashboard', want: 'SELL' },
    { setting: 'dashboard', stored: 'sell', want: 'DASHBOARD' },
    { setting: null, stored: 'sell', want: 'SELL' },
    { setting: null, stored: null, want: 'DASHBOARD' },
  ])('desktop setting $setting, stored copy $stored: $want', async ({ setting, stored, want }) => {
    startPage = setting;
    // The desktop program's settings object answers the stored setting; a browser has none.
    if (setting) window.__nuvarkAppSettings = makeAppSettingsObject((async () => startPage) as never);
    else delete window.__nuvarkAppSettings;
    if (stored) localStorage.setItem(STARTUP_PAGE_KEY, stored);
    at('/');
    expect(await screen.findByText(want)).toBeTruthy();
    if (setting) expect(localStorage.getItem(STARTUP_PAGE_KEY)).toBe(setting);
  });
});

describe('screens the user may not open', () => {
  it('an address the menu hides is refused, not shown', async () => {
    at('/dashboard/pos/products');
    expect(await screen.findByText(TEXT_NOT_ALLOWED)).toBeTruthy();
    expect(screen.queryByText('PRODUCTS')).toBeNull();
  });

  it('a permission granted later opens it', async () => {
    session.state = { ...session.state, user: { id: 5, roles: [], permissions: ['pos.sell', 'pos.inventory.manage'] } };
    at('/dashboard/pos/products');
    expect(await screen.findByText('PRODUCTS')).toBeTruthy();
  });
});

describe('the profile', () => {
  it('is read on entering the application, and on focus only after an hour', async () => {
    let now = 1_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    at('/dashboard/pos/sell');
    await screen.findByText('SELL');
    await waitFor(() => expect(refreshMe).toHaveBeenCalledTimes(1));
    now += PROFILE_REFRESH_MS - 1;
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(refreshMe).toHaveBeenCalledTimes(1);
    now += 1;
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(refreshMe).toHaveBeenCalledTimes(2);
  });
});

describe('entering the desktop program', () => {
  let pulledAt: string | null = null;
  beforeEach(() => {
    window.__NUVARK_SHELL__ = true;
    window.__nuvarkInvoke = async (name: string, args?: Record<string, unknown>) =>
      name === 'db_get_sync_meta' && args?.key === 'last_pull_at' ? pulledAt : null;
    warmUp.enterApplication.mockReset();
    warmUp.enterApplication.mockImplementation(() => new Promise<void>((resolve) => (warmUp.release = resolve)));
  });
  afterEach(() => {
    delete window.__NUVARK_SHELL__;
    delete window.__nuvarkInvoke;
  });

  it('right after a first sign-in, the start page waits for the warm-up', async () => {
    pulledAt = null;
    session.state = { ...session.state, user: { id: 41, roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] } };
    at('/');
    await waitFor(() => expect(warmUp.enterApplication).toHaveBeenCalledTimes(1));
    await new Promise((r) => setTimeout(r, 100));
    expect(screen.queryByText('DASHBOARD')).toBeNull();
    act(() => warmUp.release());
    expect(await screen.findByText('DASHBOARD')).toBeTruthy();
  });

  it('after a restart, the start page opens at once and the warm-up follows it', async () => {
    pulledAt = '2026-01-01T00:00:00Z';
    session.state = { ...session.state, user: { id: 42, roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] } };
    at('/');
    expect(await screen.findByText('DASHBOARD')).toBeTruthy();
    expect(warmUp.enterApplication).not.toHaveBeenCalled();
    await waitFor(() => expect(warmUp.enterApplication).toHaveBeenCalledTimes(1), { timeout: RESTART_WARMUP_DELAY_MS + 5000 });
  });

  describe('before the first render', () => {
    const asked = () => pullAsks;
    let pullAsks = 0;
    beforeEach(() => {
      pullAsks = 0;
      const invoke = window.__nuvarkInvoke!;
      window.__nuvarkInvoke = async (name: string, args?: Record<string, unknown>) => {
        if (name === 'db_get_sync_meta' && args?.key === 'last_pull_at') pullAsks++;
        return invoke(name, args);
      };
    });

    it('a machine that has pulled goes straight to its start page, and the warm-up follows', async () => {
      pulledAt = '2026-01-01T00:00:00Z';
      session.state = { ...session.state, user: { id: 43, roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] } };
      const go = vi.fn();
      expect(await openStartPageEarly(go)).toBe(true);
      expect(go).toHaveBeenCalledWith('/dashboard/pos');
      expect(warmUp.enterApplication).not.toHaveBeenCalled();
      await waitFor(() => expect(warmUp.enterApplication).toHaveBeenCalledTimes(1), { timeout: RESTART_WARMUP_DELAY_MS + 5000 });
      // A later entry (after a sign-out and in again) decides afresh.
      at('/');
      expect(await screen.findByText('DASHBOARD')).toBeTruthy();
      expect(asked()).toBe(2);
    });

    it.each([
      { name: 'no stored session: the entry page opens the sign-in', token: null, pulled: '2026-01-01T00:00:00Z', want: 'LOGIN' },
      { name: 'a first start: the entry page waits for the warm-up', token: 't', pulled: null, want: 'DASHBOARD' },
    ])('$name', async ({ token, pulled, want }) => {
      pulledAt = pulled;
      session.state = { ...session.state, token, user: { id: 44, roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] } };
      const go = vi.fn();
      expect(await openStartPageEarly(go)).toBe(false);
      expect(go).not.toHaveBeenCalled();
      at('/');
      if (!pulled) {
        await waitFor(() => expect(warmUp.enterApplication).toHaveBeenCalledTimes(1));
        expect(screen.queryByText(want)).toBeNull();
        act(() => warmUp.release());
      }
      expect(await screen.findByText(want)).toBeTruthy();
      // The entry page took the decision begun before it, not a second one.
      expect(asked()).toBe(1);
    });

    it('a session read that takes too long draws the entry page, which finishes the entry', async () => {
      pulledAt = '2026-01-01T00:00:00Z';
      session.state = { ...session.state, user: { id: 45, roles: [], permissions: ['pos.sell', 'pos.dashboard.view'] } };
      let release!: (v: boolean) => void;
      sessionRead.wait = new Promise<boolean>((r) => (release = r));
      const go = vi.fn();
      expect(await openStartPageEarly(go, 50)).toBe(false);
      at('/');
      await new Promise((r) => setTimeout(r, 50));
      expect(screen.queryByText('DASHBOARD')).toBeNull();
      release(true);
      expect(await screen.findByText('DASHBOARD')).toBeTruthy();
      expect(go).not.toHaveBeenCalled();
      expect(asked()).toBe(1);
    });
  });
});
