// The session store, sign-in flows and remembered login. The credential vault
// is played by an in-memory fake of the native commands; the server is a real
// devcloud.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { devcloudAvailable, OWNER, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, type Page } from '../test/stdio-core';

type SessionModule = typeof import('./session');

interface FakeVault {
  records: Map<'session' | 'login', unknown>;
  calls: string[];
  failing: Set<string>;
  hanging: Set<string>;
  invoke: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
}

function fakeVault(): FakeVault {
  const v: FakeVault = {
    records: new Map(),
    calls: [],
    failing: new Set(),
    hanging: new Set(),
    async invoke(name, args = {}) {
      v.calls.push(name);
      if (v.hanging.has(name)) return new Promise(() => undefined);
      if (v.failing.has(name)) throw 'The name org.freedesktop.secrets was not provided by any .service files';
      const clone = (x: unknown) => JSON.parse(JSON.stringify(x));
      switch (name) {
        case 'vault_save_session':
          v.records.set('session', clone(args.session));
          return null;
        case 'vault_load_session':
          return v.records.has('session') ? clone(v.records.get('session')) : null;
        case 'vault_clear_session':
          v.records.delete('session');
          return null;
        case 'vault_save_login_credentials':
          v.records.set('login', clone(args.credentials));
          return null;
        case 'vault_load_login_credentials':
          return v.records.has('login') ? clone(v.records.get('login')) : null;
        case 'vault_clear_login_credentials':
          v.records.delete('login');
          return null;
        default:
          throw `command ${name} not found`;
      }
    },
  };
  return v;
}

let page: Page | null = null;

// A fresh page and a fresh copy of the modules (the session is module state).
async function boot(
  opts: { vault?: FakeVault; apiUrl?: string; local?: Record<string, string>; online?: boolean } = {},
): Promise<SessionModule> {
  page?.restore();
  page = installPage({ invoke: opts.vault?.invoke, online: opts.online ?? true });
  if (opts.apiUrl) page.localStorage.setItem('nuvark_desktop_api_url', opts.apiUrl);
  for (const [k, v] of Object.entries(opts.local ?? {})) page.localStorage.setItem(k, v);
  vi.resetModules();
  return import('./session');
}

function webStorageText(p: Page): string {
  const all: string[] = [];
  for (const s of [p.localStorage, p.sessionStorage]) for (let i = 0; i < s.length; i++) all.push(`${s.key(i)}=${s.getItem(s.key(i)!)}`);
  return all.join('\n');
}

async function closedPortUrl(): Promise<string> {
  const s = http.createServer();
  await new Promise<void>((r) => s.listen(0, '127.0.0.1', () => r()));
  const port = (s.address() as AddressInfo).port;
  await new Promise<void>((r) => s.close(() => r()));
  return `http://127.0.0.1:${port}`;
}

async function rejection(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (err) {
    return err instanceof Error ? err.message : String(err);
  }
  throw new Error('expected a failure');
}

const STORED_USER = {
  id: 7,
  name: 'রাকিব হাসান',
  username: 'owner',
  email: 'owner@nuvark.test',
  phone: '01700000001',
  roles: ['owner'],
  permissions: [],
  is_company_owner: true,
};

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  page?.restore();
  page = null;
});

describe('session store start-up', () => {
  test('the vault session is used and the ready event sent once', async () => {
    const vault = fakeVault();
    vault.records.set('session', { token: 'tok-vault', user: STORED_USER, savedAt: '2026-01-01T00:00:00.000Z' });
    const s = await boot({ vault });
    expect(s.isSessionReady()).toBe(false);
    await s.initSessionVault();
    await s.initSessionVault();
    expect(s.getSession()).toMatchObject({ token: 'tok-vault', ready: true });
    expect(s.getUser()?.email).toBe('owner@nuvark.test');
    expect(page!.eventsOf('nuvark-desktop-vault-ready')).toHaveLength(1);
  });

  test('old local copies are used when the vault hangs past five seconds, then moved into the vault', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const vault = fakeVault();
    vault.hanging.add('vault_load_session');
    const s = await boot({
      vault,
      local: { nuvark_token: 'tok-local', nuvark_desktop_auth_user: JSON.stringify({ ...STORED_USER, secret_field: 'x' }) },
    });
    // both copies present at load: ready at once
    expect(s.getSession()).toMatchObject({ token: 'tok-local', ready: true });
    let done = false;
    const init = s.initSessionVault().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(4_900);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    await init;
    expect(s.getToken()).toBe('tok-local');
    await vi.waitFor(() => expect(vault.records.get('session')).toBeTruthy());
    const saved = vault.records.get('session') as { token: string; user: Record<string, unknown>; savedAt: string };
    expect(saved.token).toBe('tok-local');
    expect(Object.keys(saved.user)).toEqual(['id', 'name', 'username', 'email', 'phone', 'roles', 'permissions', 'is_company_owner']);
    expect(Number.isNaN(Date.parse(saved.savedAt))).toBe(false);
    expect(page!.localStorage.getItem('nuvark_token')).toBeNull();
    expect(page!.localStorage.getItem('nuvark_desktop_auth_user')).toBeNull();
  });

  test('a failing vault leaves the session in memory and is only logged', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const vault = fakeVault();
    vault.failing.add('vault_load_session');
    vault.failing.add('vault_save_session');
    const s = await boot({ vault, local: { nuvark_token: 'tok-local', nuvark_desktop_auth_user: JSON.stringify(STORED_USER) } });
    await s.initSessionVault();
    expect(s.getSession()).toMatchObject({ token: 'tok-local', ready: true });
    await s.updateSession({ token: 'tok-2' });
    expect(s.getToken()).toBe('tok-2');
    expect(errors.mock.calls.map((c) => c[0])).toEqual(
      expect.arrayContaining(['desktop vault init failed', 'desktop vault persist failed']),
    );
  });

  test('update without a token clears the vault session; clear tells the page', async () => {
    const vault = fakeVault();
    const s = await boot({ vault });
    await s.initSessionVault();
    await s.updateSession({ token: 't', user: STORED_USER });
    expect(vault.records.has('session')).toBe(true);
    await s.updateSession({ token: null });
    expect(vault.records.has('session')).toBe(false);
    expect(s.getUser()?.id).toBe(7);
    await s.clearSession();
    expect(s.getSession()).toMatchObject({ token: null, user: null });
    expect(page!.eventsOf('nuvark-desktop-vault-cleared')).toHaveLength(1);
  });
});

describe('old stored passwords', () => {
  test('are moved into the verifier and the vault, and deleted from web storage', async () => {
    const vault = fakeVault();
    vault.records.set('session', { token: 'tok', user: STORED_USER, savedAt: '2026-01-01T00:00:00.000Z' });
    const s = await boot({
      vault,
      local: {
        nuvark_desktop_remember_login: JSON.stringify({ login: 'owner@nuvark.test', password: 'old-secret-1' }),
        nuvark_desktop_offline_verifier: JSON.stringify({
          login: 'owner@nuvark.test',
          password: 'old-secret-1',
          updatedAt: '2025-12-01T00:00:00Z',
        }),
      },
    });
    await s.initSessionVault();
    expect(await s.loadRememberedLogin()).toEqual({ login: 'owner@nuvark.test', password: 'old-secret-1' });
    expect(webStorageText(page!)).not.toContain('old-secret-1');
    expect(JSON.parse(page!.localStorage.getItem('nuvark_desktop_remember_login')!)).toEqual({ login: 'owner@nuvark.test' });
    const v = s.readOfflineVerifier()!;
    expect(v.iterations).toBeGreaterThanOrEqual(100_000);
    expect(v.userId).toBe(7);

    page!.setOnline(false);
    expect((await s.login('owner@nuvark.test', 'old-secret-1')).id).toBe(7);
    expect(await rejection(s.login('owner@nuvark.test', 'guess'))).toBe(s.TEXT_OFFLINE_WRONG_PASSWORD);
  });
});

describe('remembered login', () => {
  test('in the desktop shell the password goes to the vault only; unticking removes both', async () => {
    const vault = fakeVault();
    const s = await boot({ vault });
    await s.initSessionVault();
    await s.saveRememberedLogin('  owner ', 'pw-remember');
    expect(vault.records.get('login')).toEqual({ login: 'owner', password: 'pw-remember' });
    expect(webStorageText(page!)).not.toContain('pw-remember');
    expect(await s.loadRememberedLogin()).toEqual({ login: 'owner', password: 'pw-remember' });
    await s.clearRememberedLogin();
    expect(vault.records.has('login')).toBe(false);
    expect(page!.localStorage.getItem('nuvark_desktop_remember_login')).toBeNull();
    expect(await s.loadRememberedLogin()).toBeNull();
  });

  test('without a vault only the login name is kept', async () => {
    const s = await boot();
    await s.initSessionVault();
    await s.saveRememberedLogin('owner', 'pw-remember');
    expect(webStorageText(page!)).not.toContain('pw-remember');
    expect(await s.loadRememberedLogin()).toEqual({ login: 'owner', password: '' });
  });
});

describe('offline sign-in without a server', () => {
  test('needs a stored session, then a stored verifier (any password is refused without one)', async () => {
    const vault = fakeVault();
    let s = await boot({ vault, online: false });
    await s.initSessionVault();
    expect(await rejection(s.login('owner@nuvark.test', 'whatever'))).toBe(s.TEXT_OFFLINE_NEVER_ONLINE);

    vault.records.set('session', { token: 'tok', user: STORED_USER, savedAt: '2026-01-01T00:00:00.000Z' });
    s = await boot({ vault, online: false });
    await s.initSessionVault();
    expect(await rejection(s.login('owner@nuvark.test', 'whatever'))).toBe(s.TEXT_OFFLINE_NOT_SAVED);
    expect(s.TEXT_OFFLINE_NOT_SAVED).toBe('এই অ্যাকাউন্টে অফলাইন লগইন সংরক্ষিত নেই। পূর্বের সঠিক ইমেইল বা ফোন নম্বর দিন।');

    // a verifier of another account does not open this one
    await s.saveOfflineVerifier('cashier@nuvark.test', 'cashier-pw', 8);
    expect(await rejection(s.login('cashier@nuvark.test', 'cashier-pw'))).toBe(s.TEXT_OFFLINE_NOT_SAVED);
  });
});

describe.skipIf(!devcloudAvailable())('sign-in against devcloud', () => {
  let dc: Devcloud;
  beforeAll(async () => {
    dc = await startDevcloud();
  }, 30_000);
  afterAll(async () => {
    await dc?.stop();
  });

  test('online sign-in keeps the session in the vault and only a slow hash of the password', async () => {
    const vault = fakeVault();
    const s = await boot({ vault, apiUrl: dc.url });
    await s.initSessionVault();
    const resets: string[] = [];
    s.onSessionReset((r) => resets.push(r));
    page!.sessionStorage.setItem('nuvark-pos-cache:products', '{}');

    const user = await s.login(OWNER.email, OWNER.password);
    expect(user.email).toBe(OWNER.email);
    expect(resets).toEqual(['sign-in']);
    expect(page!.sessionStorage.getItem('nuvark-pos-cache:products')).toBeNull();

    const saved = vault.records.get('session') as { token: string; user: { id: number } };
    expect(saved.token).toBe(s.getToken());
    expect(saved.user.id).toBe(user.id);
    // the password is nowhere in web storage and not in the vault unless remembered
    expect(webStorageText(page!)).not.toContain(OWNER.password);
    expect(vault.records.has('login')).toBe(false);
    const v = s.readOfflineVerifier()!;
    expect(v).toMatchObject({ v: 2, login: OWNER.email, userId: user.id });
    expect(v.iterations).toBeGreaterThanOrEqual(100_000);
    expect(atob(v.salt).length).toBe(16);

    // the token works against the server
    const me = await s.refreshMe();
    expect(me?.id).toBe(user.id);

    // offline: the typed login by phone suffix (ASCII or Bengali digits), e-mail or user name
    page!.setOnline(false);
    const cases: [string, string, string | null][] = [
      ['1700000001', OWNER.password, null],
      ['০০০০০০০১', OWNER.password, null],
      [' OWNER@nuvark.TEST ', OWNER.password, null],
      ['owner', OWNER.password, null],
      ['0000001', OWNER.password, s.TEXT_OFFLINE_NOT_SAVED],
      ['cashier@nuvark.test', OWNER.password, s.TEXT_OFFLINE_NOT_SAVED],
      ['1700000001', `${OWNER.password}x`, s.TEXT_OFFLINE_WRONG_PASSWORD],
      ['1700000001', '', s.TEXT_OFFLINE_WRONG_PASSWORD],
    ];
    for (const [typed, password, expected] of cases) {
      if (expected === null) expect((await s.login(typed, password)).id, typed).toBe(user.id);
      else expect(await rejection(s.login(typed, password)), typed).toBe(expected);
    }
    // offline profile refresh keeps the stored user
    expect((await s.refreshMe())?.id).toBe(user.id);
  });

  test('an unreachable server falls back to offline sign-in; a refusal by the server does not', async () => {
    const vault = fakeVault();
    let s = await boot({ vault, apiUrl: dc.url });
    await s.initSessionVault();
    const wrong = await rejection(s.login(OWNER.email, 'not-the-password'));
    expect(wrong).toBe('ইমেইল/ইউজারনেম বা পাসওয়ার্ড সঠিক নয়।');
    const user = await s.login(OWNER.phone, OWNER.password);

    // a restart with the server gone
    const gone = await closedPortUrl();
    s = await boot({
      vault,
      apiUrl: gone,
      local: { nuvark_desktop_offline_verifier: page!.localStorage.getItem('nuvark_desktop_offline_verifier')! },
    });
    await s.initSessionVault();
    expect((await s.login(OWNER.phone.slice(-8), OWNER.password)).id).toBe(user.id);
    expect(await rejection(s.login(OWNER.phone, 'nope'))).toBe(s.TEXT_OFFLINE_WRONG_PASSWORD);
  });

  test('sign-out ends the token on the server, empties memory and vault, and takes at least 720 ms', async () => {
    const vault = fakeVault();
    const s = await boot({ vault, apiUrl: dc.url });
    await s.initSessionVault();
    await s.login(OWNER.username, OWNER.password);
    const token = s.getToken()!;
    const started = Date.now();
    await s.logout();
    expect(Date.now() - started).toBeGreaterThanOrEqual(700);
    expect(s.getSession()).toMatchObject({ token: null, user: null, preparing: false });
    expect(vault.records.has('session')).toBe(false);
    expect((await dc.call('GET', '/api/v1/auth/me', undefined, token)).status).toBe(401);
  });

  test.each([
    { shell: 'the desktop shell', desktop: true },
    { shell: 'a browser', desktop: false },
  ])('a token the server refuses in $shell; a refused sign-in changes nothing', async ({ desktop }) => {
    const vault = fakeVault();
    const s = await boot({ vault: desktop ? vault : undefined, apiUrl: dc.url });
    await s.initSessionVault();
    expect(await rejection(s.login(OWNER.email, 'wrong-pass'))).not.toBe('');
    expect(s.readSignOutNotice()).toBeNull();
    const user = await s.login(OWNER.email, OWNER.password);
    await s.saveRememberedLogin(OWNER.email, OWNER.password);
    // signed out elsewhere: the server forgets the token
    expect((await dc.call('POST', '/api/v1/auth/logout', { client: 'desktop' }, s.getToken())).status).toBeLessThan(300);
    await s.refreshMe();
    if (desktop) {
      // The cashier stays signed in (selling goes on offline); only the failing call says why.
      expect(s.getToken()).not.toBeNull();
      expect(s.getSession().user?.id).toBe(user.id);
      expect(s.readSignOutNotice()).toBeNull();
      expect(vault.records.has('session')).toBe(true);
      return;
    }
    await vi.waitFor(() => expect(s.getToken()).toBeNull(), { timeout: 5_000 });
    expect(s.getSession()).toMatchObject({ user: null, preparing: false });
    expect(s.readSignOutNotice()).toBe('সেশন শেষ — আবার লগইন করুন।');
    expect((await s.loadRememberedLogin())?.login).toBe(OWNER.email);
    // the next sign-in clears the notice
    await s.login(OWNER.email, OWNER.password);
    expect(s.readSignOutNotice()).toBeNull();
  });

  test('a failed server sign-out is reported after the local sign-out', async () => {
    const vault = fakeVault();
    const s = await boot({ vault, apiUrl: dc.url });
    await s.initSessionVault();
    await s.login(OWNER.email, OWNER.password);
    await dc.faults({ fail_next: 1, status: 502, path_prefix: '/api/v1/auth/logout' });
    try {
      const message = await rejection(s.logout());
      expect(message).toContain('(502)');
      expect(s.getToken()).toBeNull();
      expect(vault.records.has('session')).toBe(false);
    } finally {
      await dc.resetFaults();
    }
  });

  test('registration: the one-time code signs the new owner in', async () => {
    const vault = fakeVault();
    const s = await boot({ vault, apiUrl: dc.url });
    await s.initSessionVault();
    const input = {
      name: 'নতুন দোকান',
      username: 'newshop1',
      email: 'newshop1@nuvark.test',
      phone: '01812345678',
      password: 'new-shop-pass',
      password_confirmation: 'new-shop-pass',
    };
    const { registration_id } = await s.registerIntent(input);
    expect(await rejection(s.verifyRegistration(registration_id, '000000'))).toBe('যাচাই কোড সঠিক নয়।');
    const user = await s.verifyRegistration(registration_id, process.env.DEVCLOUD_OTP ?? '123456');
    expect(user.email).toBe(input.email);
    expect((vault.records.get('session') as { user: { id: number } }).user.id).toBe(user.id);
    page!.setOnline(false);
    expect((await s.login('newshop1', 'new-shop-pass')).id).toBe(user.id);
  });
});
