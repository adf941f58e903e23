// The navigation model of the frame: which modules exist, who may see them,
// what each page is called, and where a signed-in user starts.

export const POS_BASE = '/dashboard/pos';

export type Permission =
  | 'pos.dashboard.view'
  | 'pos.sell'
  | 'pos.halkhata.collect'
  | 'pos.inventory.manage'
  | 'pos.reports.view'
  | 'pos.settings.manage'
  | 'tenant.team.manage';

export type ModuleKey =
  | 'dashboard'
  | 'sell'
  | 'invoices'
  | 'quotations'
  | 'products'
  | 'customers'
  | 'halkhata'
  | 'inventory'
  | 'purchases'
  | 'suppliers'
  | 'expenses'
  | 'accounting'
  | 'reports'
  | 'employees'
  | 'team'
  | 'branches'
  | 'barcode'
  | 'payments'
  | 'store'
  | 'settings'
  | 'backup';

export interface ModuleEntry {
  key: ModuleKey;
  route: string;
  label: string;
  icon: string;
  permission: Permission;
}

const m = (key: ModuleKey, label: string, icon: string, permission: Permission): ModuleEntry => ({
  key,
  route: key === 'dashboard' ? POS_BASE : `${POS_BASE}/${key}`,
  label,
  icon,
  permission,
});

/** Every module, in menu order. */
export const MODULES: readonly ModuleEntry[] = [
  m('dashboard', 'ড্যাশবোর্ড', '📊', 'pos.dashboard.view'),
  m('sell', 'বিক্রয়', '🛒', 'pos.sell'),
  m('invoices', 'বিক্রয় তালিকা', '🧾', 'pos.sell'),
  m('quotations', 'কোটেশন', '📋', 'pos.sell'),
  m('products', 'পণ্য', '📦', 'pos.inventory.manage'),
  m('customers', 'গ্রাহক', '👥', 'pos.halkhata.collect'),
  m('halkhata', 'হালখাতা', '📒', 'pos.halkhata.collect'),
  m('inventory', 'স্টক', '🏪', 'pos.inventory.manage'),
  m('purchases', 'ক্রয়', '📥', 'pos.inventory.manage'),
  m('suppliers', 'সাপ্লায়ার', '🏭', 'pos.inventory.manage'),
  m('expenses', 'খরচ', '💸', 'pos.reports.view'),
  m('accounting', 'অ্যাকাউন্টিং', '📒', 'pos.reports.view'),
  m('reports', 'রিপোর্ট', '📈', 'pos.reports.view'),
  m('employees', 'কর্মচারী', '👷', 'pos.settings.manage'),
  m('team', 'টিম ও রোল', '🔐', 'tenant.team.manage'),
  m('branches', 'শাখা', '🏢', 'pos.settings.manage'),
  m('barcode', 'বারকোড', '📊', 'pos.inventory.manage'),
  m('payments', 'BD পেমেন্ট', '💳', 'pos.settings.manage'),
  m('store', 'অনলাইন স্টোর', '🛍️', 'pos.settings.manage'),
  m('settings', 'সেটিংস', '⚙️', 'pos.settings.manage'),
  m('backup', 'ব্যাকআপ', '💾', 'pos.settings.manage'),
];

/** Permissions each role grants on top of the user's own. */
export const ROLE_PERMISSIONS: Readonly<Record<string, readonly Permission[]>> = {
  manager: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect', 'pos.inventory.manage', 'pos.reports.view', 'tenant.team.manage'],
  staff: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect'],
  pos_cashier: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect'],
  pos_stock_keeper: ['pos.dashboard.view', 'pos.inventory.manage'],
  pos_accountant: ['pos.dashboard.view', 'pos.reports.view'],
  pos_manager: [
    'pos.dashboard.view',
    'pos.sell',
    'pos.halkhata.collect',
    'pos.inventory.manage',
    'pos.reports.view',
    'pos.settings.manage',
    'tenant.team.manage',
  ],
};

/** The parts of the signed-in user the frame reads. */
export interface ShellUser {
  id?: number | string;
  name?: string | null;
  email?: string | null;
  phone?: string | null;
  roles?: unknown;
  permissions?: unknown;
  is_company_owner?: boolean | number | null;
}

// Roles and permissions arrive as names, or as objects carrying a name.
function names(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  for (const item of list) {
    if (typeof item === 'string') out.push(item);
    else if (item && typeof item === 'object' && typeof (item as { name?: unknown }).name === 'string') {
      out.push((item as { name: string }).name);
    }
  }
  return out;
}

export function userRoles(user: ShellUser | null | undefined): string[] {
  return names(user?.roles);
}

/** Whether the user is the company owner (the `owner` role counts only when the flag is absent). */
export function isCompanyOwner(user: ShellUser | null | undefined): boolean {
  if (!user) return false;
  const flag = user.is_company_owner;
  if (flag !== undefined && flag !== null) return flag === true || flag === 1;
  return userRoles(user).includes('owner');
}

/** null means "sees everything"; otherwise the set of granted permissions. */
export function permissionSet(user: ShellUser): Set<string> | null {
  const roles = userRoles(user);
  if (isCompanyOwner(user) || roles.includes('super_admin')) return null;
  const set = new Set(names(user.permissions));
  for (const role of roles) for (const p of ROLE_PERMISSIONS[role] ?? []) set.add(p);
  return set.size === 0 ? null : set;
}

/** Whether the address asks to leave the quotations module out (`posQuotations=off` or `0`). */
export function quotationsDisabled(search: string): boolean {
  const v = new URLSearchParams(search.startsWith('?') ? search : `?${search}`).get('posQuotations');
  return v === 'off' || v === '0';
}

/** The modules this user may see, in menu order. Nobody signed in sees none. */
export function visibleModules(user: ShellUser | null | undefined, opts: { quotations?: boolean } = {}): ModuleEntry[] {
  if (!user) return [];
  const set = permissionSet(user);
  return MODULES.filter((mod) => {
    if (mod.key === 'quotations' && opts.quotations === false) return false;
    return set === null || set.has(mod.permission);
  });
}

export function canSee(user: ShellUser | null | undefined, key: ModuleKey): boolean {
  return visibleModules(user).some((mod) => mod.key === key);
}

const BOTTOM_BAR: readonly ModuleKey[] = ['sell', 'products', 'customers', 'halkhata'];
const MORE_SHEET: readonly ModuleKey[] = [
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
];

function pick(visible: ModuleEntry[], keys: readonly ModuleKey[]): ModuleEntry[] {
  const byKey = new Map(visible.map((mod) => [mod.key, mod]));
  return keys.flatMap((k) => (byKey.has(k) ? [byKey.get(k)!] : []));
}

/** The mobile bottom bar: sell, products, customers, halkhata — those visible. */
export function bottomBarModules(visible: ModuleEntry[]): ModuleEntry[] {
  return pick(visible, BOTTOM_BAR);
}

/** The "আরও মেনু" sheet, in its own order. */
export function moreSheetModules(visible: ModuleEntry[]): ModuleEntry[] {
  return pick(visible, MORE_SHEET);
}

// ---------------------------------------------------------------------------
// Page titles

export interface PageTitle {
  title: string;
  subtitle: string;
}

export const PRODUCT_TITLE = 'Nuvark POS';

const t = (path: string, title: string, subtitle: string) => ({ path, title, subtitle });

// Order matters: longer paths precede the paths they extend.
const TITLES: readonly { path: string; title: string; subtitle: string }[] = [
  t(`${POS_BASE}/sell`, 'POS বিক্রয়', ''),
  t(`${POS_BASE}/invoices`, 'বিক্রয় তালিকা', 'ইনভয়েস · রসিদ · ফেরত'),
  t(`${POS_BASE}/quotations`, 'কোটেশন', 'দাম প্রস্তাব · PDF · ইনভয়েসে রূপান্তর'),
  t(`${POS_BASE}/products/import`, 'পণ্য ইমপোর্ট', 'Excel · বাল্ক যোগ'),
  t(`${POS_BASE}/products`, 'পণ্য ব্যবস্থাপনা', 'পণ্য · ক্যাটাগরি · ব্র্যান্ড'),
  t(`${POS_BASE}/customers`, 'গ্রাহক', 'তালিকা · বাকি · CRUD'),
  t(`${POS_BASE}/halkhata`, 'হালখাতা', 'বাকি · টাকা জমা · খাতা'),
  t(`${POS_BASE}/inventory`, 'স্টক ব্যবস্থাপনা', 'ইন · আউট · সমন্বয় · ইতিহাস'),
  t(`${POS_BASE}/purchases`, 'ক্রয় ব্যবস্থাপনা', 'তালিকা · নতুন ক্রয় · ফেরত'),
  t(`${POS_BASE}/suppliers`, 'সাপ্লায়ার', 'তালিকা · বাকি · ক্রয় লিংক'),
  t(`${POS_BASE}/expenses`, 'খরচ ব্যবস্থাপনা', 'ক্যাটাগরি · দৈনন্দিন খরচ · সারাংশ'),
  t(`${POS_BASE}/accounting`, 'অ্যাকাউন্টিং', 'দিন বন্ধ · নগদ মিল · লাভ-ক্ষতি'),
  t(`${POS_BASE}/reports`, 'রিপোর্ট', 'বিক্রয় · লাভ · বাকি · স্টক'),
  t(`${POS_BASE}/employees`, 'কর্মচারী', 'তালিকা · ভূমিকা · বেতন'),
  t(`${POS_BASE}/team`, 'টিম ও অনুমতি', 'অ্যাকাউন্ট তৈরি · ভূমিকা নিয়ন্ত্রণ'),
  t(`${POS_BASE}/branches`, 'মাল্টি-ব্রাঞ্চ', 'শাখা তালিকা · আলাদা স্টক · স্থানান্তর'),
  t(`${POS_BASE}/barcode`, 'বারকোড', 'লেবেল প্রিন্ট · CODE128'),
  t(`${POS_BASE}/payments`, 'BD পেমেন্ট', 'নগদ · bKash · Nagad'),
  t(`${POS_BASE}/backup`, 'ব্যাকআপ', 'ডেটা এক্সপোর্ট · নিরাপত্তা'),
  t(`${POS_BASE}/store/orders`, 'স্টোর অর্ডার', 'অপেক্ষমাণ · নিশ্চিত · পেমেন্ট'),
  t(`${POS_BASE}/store/banners`, 'স্টোর ব্যানার', 'ক্যারোসেল ছবি · cloud আপলোড'),
  t(`${POS_BASE}/store/setup`, 'স্টোর সেটআপ', 'নাম · লিংক · চালু/বন্ধ'),
  t(`${POS_BASE}/store/delivery`, 'ডেলিভারি', 'চার্জ · COD · আগে নেওয়া'),
  t(`${POS_BASE}/store/payments`, 'স্টোর পেমেন্ট', 'bKash · Nagad · COD'),
  t(`${POS_BASE}/store`, 'স্টোর ড্যাশবোর্ড', 'অর্ডার · লিংক · সেটআপ'),
  t(`${POS_BASE}/settings`, 'POS সেটিংস', 'SMS · থিম · দোকান'),
];

function normalisePath(path: string): string {
  const bare = path.split(/[?#]/, 1)[0];
  return bare.length > 1 ? bare.replace(/\/+$/, '') : bare;
}

/** The header's title and subtitle for a path. */
export function pageTitleFor(path: string): PageTitle {
  const p = normalisePath(path);
  if (p === POS_BASE) return { title: 'ড্যাশবোর্ড', subtitle: 'আজকের বিক্রয় · বাকি · স্টক' };
  for (const row of TITLES) {
    if (p === row.path || p.startsWith(`${row.path}/`)) return { title: row.title, subtitle: row.subtitle };
  }
  return { title: PRODUCT_TITLE, subtitle: '' };
}

/** The module a path belongs to, for marking the active menu entry. */
export function moduleForPath(path: string): ModuleKey | null {
  const p = normalisePath(path);
  if (p === POS_BASE) return 'dashboard';
  if (!p.startsWith(`${POS_BASE}/`)) return null;
  const seg = p.slice(POS_BASE.length + 1).split('/')[0];
  return MODULES.some((mod) => mod.key === seg) ? (seg as ModuleKey) : null;
}

// ---------------------------------------------------------------------------
// Entry redirect

export type StartPage = 'sell' | 'dashboard';

/** Anything but exactly "sell" means the dashboard. */
export function normaliseStartPage(value: unknown): StartPage {
  return value === 'sell' ? 'sell' : 'dashboard';
}

export function startPath(page: StartPage): string {
  return page === 'sell' ? `${POS_BASE}/sell` : POS_BASE;
}

/** Where `/` and unknown paths lead once the stored session is known. */
export function entryTarget(session: { token: string | null | undefined; user: unknown }, startPage: StartPage): string {
  if (!session.token || !session.user) return '/login';
  return startPath(startPage);
}

// ---------------------------------------------------------------------------
// Versions

/** Each dot-separated part read from its digits; missing parts count 0. */
export function compareVersions(a: string, b: string): number {
  const pa = String(a ?? '').split('.');
  const pb = String(b ?? '').split('.');
  const read = (s: string | undefined) => {
    const digits = (s ?? '').replace(/[^0-9]/g, '');
    return digits ? Number(digits) : 0;
  };
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = read(pa[i]) - read(pb[i]);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export function isNewerVersion(latest: string, running: string): boolean {
  return compareVersions(latest, running) > 0;
}
