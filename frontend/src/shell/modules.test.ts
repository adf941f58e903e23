import { describe, expect, it } from 'vitest';
import { classifyServerLink } from './links';
import {
  bottomBarModules,
  compareVersions,
  entryTarget,
  isNewerVersion,
  MODULES,
  moduleForPath,
  moreSheetModules,
  normaliseStartPage,
  pageTitleFor,
  quotationsDisabled,
  visibleModules,
  type ShellUser,
} from './modules';

const ALL = MODULES.map((m) => m.key);
const keys = (user: ShellUser | null, opts?: { quotations?: boolean }) => visibleModules(user, opts).map((m) => m.key);

describe('permission filter', () => {
  it.each<[string, ShellUser, string[]]>([
    ['company owner flag', { is_company_owner: true, roles: ['pos_cashier'] }, ALL],
    ['owner role without the flag', { roles: ['owner'] }, ALL],
    ['super admin', { roles: ['super_admin'], permissions: ['pos.sell'] }, ALL],
    ['no roles and no permissions', { roles: [], permissions: [] }, ALL],
    ['nothing at all', {}, ALL],
    ['cashier', { roles: ['pos_cashier'] }, ['dashboard', 'sell', 'invoices', 'quotations', 'customers', 'halkhata']],
    ['staff', { roles: ['staff'] }, ['dashboard', 'sell', 'invoices', 'quotations', 'customers', 'halkhata']],
    ['stock keeper', { roles: ['pos_stock_keeper'] }, ['dashboard', 'products', 'inventory', 'purchases', 'suppliers', 'barcode']],
    ['accountant', { roles: ['pos_accountant'] }, ['dashboard', 'expenses', 'accounting', 'reports']],
    [
      'manager',
      { roles: ['manager'] },
      [
        'dashboard',
        'sell',
        'invoices',
        'quotations',
        'products',
        'customers',
        'halkhata',
        'inventory',
        'purchases',
        'suppliers',
        'expenses',
        'accounting',
        'reports',
        'team',
        'barcode',
      ],
    ],
    ['POS manager', { roles: ['pos_manager'] }, ALL],
    ['own permission only', { roles: [], permissions: ['pos.reports.view'] }, ['expenses', 'accounting', 'reports']],
    [
      'roles as objects, plus an own permission',
      { roles: [{ name: 'pos_accountant' }], permissions: ['tenant.team.manage'] },
      ['dashboard', 'expenses', 'accounting', 'reports', 'team'],
    ],
    // The flag decides when it is present: a non-owner with the owner role name is filtered.
    [
      'owner role with the flag false',
      { is_company_owner: false, roles: ['owner', 'pos_cashier'] },
      ['dashboard', 'sell', 'invoices', 'quotations', 'customers', 'halkhata'],
    ],
    ['unknown role only', { roles: ['visitor'] }, ALL],
  ])('%s', (_name, user, expected) => {
    expect(keys(user)).toEqual(expected);
  });

  it('shows nothing without a user', () => {
    expect(keys(null)).toEqual([]);
  });

  it('leaves quotations out of every navigation set when switched off', () => {
    expect(quotationsDisabled('?posQuotations=off')).toBe(true);
    expect(quotationsDisabled('posQuotations=0')).toBe(true);
    expect(quotationsDisabled('?posQuotations=on')).toBe(false);
    expect(quotationsDisabled('')).toBe(false);
    const visible = visibleModules({ roles: [] }, { quotations: false });
    expect(visible.map((m) => m.key)).not.toContain('quotations');
    expect(moreSheetModules(visible).map((m) => m.key)).not.toContain('quotations');
  });

  it('builds the bottom bar and the more sheet from what the user may see', () => {
    const cashier = visibleModules({ roles: ['pos_cashier'] });
    expect(bottomBarModules(cashier).map((m) => m.label)).toEqual(['বিক্রয়', 'গ্রাহক', 'হালখাতা']);
    expect(moreSheetModules(cashier).map((m) => m.key)).toEqual(['dashboard', 'invoices', 'quotations']);
    const owner = visibleModules({ is_company_owner: true });
    expect(moreSheetModules(owner).map((m) => m.key)).toEqual([
      'dashboard',
      'inventory',
      'purchases',
      'suppliers',
      'expenses',
      'accounting',
      'reports',
      'employees',
      'team',
      'branches',
      'barcode',
      'payments',
      'store',
      'settings',
      'backup',
      'invoices',
      'quotations',
    ]);
  });
});

describe('page titles', () => {
  it.each([
    ['/dashboard/pos', 'ড্যাশবোর্ড', 'আজকের বিক্রয় · বাকি · স্টক'],
    ['/dashboard/pos/', 'ড্যাশবোর্ড', 'আজকের বিক্রয় · বাকি · স্টক'],
    ['/dashboard/pos/sell', 'POS বিক্রয়', ''],
    ['/dashboard/pos/products/import', 'পণ্য ইমপোর্ট', 'Excel · বাল্ক যোগ'],
    ['/dashboard/pos/products', 'পণ্য ব্যবস্থাপনা', 'পণ্য · ক্যাটাগরি · ব্র্যান্ড'],
    ['/dashboard/pos/products/12', 'পণ্য ব্যবস্থাপনা', 'পণ্য · ক্যাটাগরি · ব্র্যান্ড'],
    ['/dashboard/pos/store/orders', 'স্টোর অর্ডার', 'অপেক্ষমাণ · নিশ্চিত · পেমেন্ট'],
    ['/dashboard/pos/store/payments', 'স্টোর পেমেন্ট', 'bKash · Nagad · COD'],
    ['/dashboard/pos/store', 'স্টোর ড্যাশবোর্ড', 'অর্ডার · লিংক · সেটআপ'],
    ['/dashboard/pos/payments', 'BD পেমেন্ট', 'নগদ · bKash · Nagad'],
    ['/dashboard/pos/team', 'টিম ও অনুমতি', 'অ্যাকাউন্ট তৈরি · ভূমিকা নিয়ন্ত্রণ'],
    ['/dashboard/pos/settings?tab=sms', 'POS সেটিংস', 'SMS · থিম · দোকান'],
    // A longer word is not a sub-page of a shorter one.
    ['/dashboard/pos/storefront', 'Nuvark POS', ''],
    ['/dashboard/pos/unknown', 'Nuvark POS', ''],
    ['/login', 'Nuvark POS', ''],
  ])('%s', (path, title, subtitle) => {
    expect(pageTitleFor(path)).toEqual({ title, subtitle });
  });

  it('marks the module a path belongs to', () => {
    expect(moduleForPath('/dashboard/pos')).toBe('dashboard');
    expect(moduleForPath('/dashboard/pos/store/orders')).toBe('store');
    expect(moduleForPath('/dashboard/pos/nothing')).toBeNull();
    expect(moduleForPath('/login')).toBeNull();
  });
});

describe('entry redirect', () => {
  it.each([
    [{ token: null, user: null }, 'dashboard', '/login'],
    [{ token: 'T', user: null }, 'sell', '/login'],
    [{ token: null, user: { id: 1 } }, 'dashboard', '/login'],
    [{ token: 'T', user: { id: 1 } }, 'dashboard', '/dashboard/pos'],
    [{ token: 'T', user: { id: 1 } }, 'sell', '/dashboard/pos/sell'],
  ] as const)('%j with start page %s goes to %s', (session, page, target) => {
    expect(entryTarget(session, page)).toBe(target);
  });

  it('reads anything but exactly "sell" as the dashboard', () => {
    expect(normaliseStartPage('sell')).toBe('sell');
    expect(normaliseStartPage('Sell')).toBe('dashboard');
    expect(normaliseStartPage(null)).toBe('dashboard');
  });
});

describe('update versions', () => {
  it.each([
    ['0.1.0', false],
    ['0.1', false],
    ['0.1.1', true],
    ['0.2', true],
    ['0.0.9', false],
    ['1.0.0-beta', true],
    ['v0.1.2', true],
    ['', false],
  ])('latest %j against 0.1.0: newer=%s', (latest, newer) => {
    expect(isNewerVersion(latest, '0.1.0')).toBe(newer);
  });

  it('compares part by part as numbers', () => {
    expect(compareVersions('0.10.0', '0.9.9')).toBe(1);
    expect(compareVersions('1.2', '1.2.0.0')).toBe(0);
  });
});

describe('server links', () => {
  it.each([
    ['https://example.com/pos/download', { kind: 'external', url: 'https://example.com/pos/download' }],
    ['HTTP://Example.com', { kind: 'external', url: 'http://example.com/' }],
    ['/dashboard/pos/inventory', { kind: 'route', path: '/dashboard/pos/inventory' }],
    ['//evil.example/x', { kind: 'none' }],
    ['/\\evil.example', { kind: 'none' }],
    ['javascript:alert(1)', { kind: 'none' }],
    ['file:///etc/passwd', { kind: 'none' }],
    ['data:text/html,hi', { kind: 'none' }],
    ['dashboard/pos', { kind: 'none' }],
    ['', { kind: 'none' }],
    [42, { kind: 'none' }],
    [null, { kind: 'none' }],
  ])('%j', (raw, expected) => {
    expect(classifyServerLink(raw)).toEqual(expected);
  });
});
