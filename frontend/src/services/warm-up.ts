// Warming the screen-data cache: when the application is entered after a
// sign-in (phase by phase, with a message per phase) and after every sync
// cycle (the first pages again, so screens show the cycle's changes). Sits
// above both the data module and the sync engine, so neither imports the other.
import { todayDhaka } from '../lib/format';
import { isObject, listOf } from '../lib/records';
import { isDesktopShell } from '../lib/shell-bridge';
import { isOnline } from './desktop-data';
import { getProductCount, getSyncMeta } from './desktop-data/native';
import * as d from './pos-data';
import { isLargeShop } from './shop-size';
import { runSyncCycle, setAfterCycle } from './sync-engine';

export const WARMUP_TASK_MS = 12_000;

function last30Days(): { from: string; to: string } {
  const now = new Date();
  return { from: todayDhaka(new Date(now.getTime() - 29 * 86_400_000)), to: todayDhaka(now) };
}

function defaultBranchId(branches: unknown): number | null {
  const list = listOf(branches).filter(isObject);
  const b = list.find((x) => x.is_default === true || x.is_default === 1) ?? list[0];
  const id = b ? Number(b.id) : NaN;
  return Number.isFinite(id) && id > 0 ? id : null;
}

/**
 * The stock list is the whole catalogue with its stock: tens of megabytes at
 * 100,000 products, parsed on the page's thread, which would freeze the
 * counter after every sync. A large shop reads it when the stock screen opens.
 * Until a first pull has finished, the local count says nothing of the shop's
 * size (right after a sign-in on a new machine it is 0, or the first chunks
 * of the pull), and a large shop's stock list would compete with that pull;
 * the refresh after the first cycle reads it for a small shop.
 */
export async function warmInventoryStock(): Promise<unknown> {
  if (isDesktopShell()) {
    const [pulledAt, large] = await Promise.all([getSyncMeta('last_pull_at').catch(() => null), largeShop()]);
    if (!pulledAt || large) return undefined;
  }
  return d.fetchPosBranches().then((b) => d.fetchPosInventoryStock(defaultBranchId(b)));
}

async function largeShop(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  const count = await getProductCount().catch(() => 0);
  return isLargeShop(count);
}

/**
 * The product list with its categories and brands, read ahead; a large
 * shop's counter reads its products from the store a page at a time, so only
 * the categories and brands are read for it.
 */
export async function warmCatalog(): Promise<unknown> {
  if (await largeShop()) return Promise.all([d.fetchPosCategories(), d.fetchPosBrands()]);
  return d.prefetchPosCatalogData();
}

/** Reads the first pages again so that the screen-data cache holds the cycle's changes. */
export async function postCycleRefresh(): Promise<void> {
  try {
    const range = last30Days();
    const ignore = (p: Promise<unknown>) => p.catch(() => undefined);
    await Promise.all([
      ignore(d.fetchPosCustomersPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosInvoicesPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosQuotationsPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosPurchasesPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosSuppliers()),
      ignore(d.fetchPosExpenses()),
      ignore(warmInventoryStock()),
      ignore(d.fetchPosEmployees()),
      ignore(d.fetchPosReport('overview', range)),
    ]);
  } catch {
    // background work never surfaces errors
  }
}

function raced(task: () => Promise<unknown>): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, WARMUP_TASK_MS);
    Promise.resolve()
      .then(task)
      .catch(() => undefined)
      .finally(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

export const WARMUP_MESSAGES = [
  'সেটিংস ও ড্যাশবোর্ড লোড হচ্ছে…',
  'পণ্য ও ক্যাটালগ প্রস্তুত হচ্ছে…',
  'গ্রাহক ও বিক্রয় তালিকা…',
  'ক্রয়, সাপ্লায়ার ও স্টক…',
  'শাখা, কর্মচারী ও রিপোর্ট…',
  'অনলাইন স্টোর ডেটা…',
] as const;

/**
 * Entering the application after a sign-in: starts the boot cycle (not
 * awaited), then warms the screen-data cache phase by phase, showing each
 * phase's message through `onMessage`. `extra` adds tasks to a phase (the
 * dashboard figures live with the dashboard).
 */
export async function enterApplication(
  onMessage: (text: string) => void = () => undefined,
  extra: Partial<Record<number, Array<() => Promise<unknown>>>> = {},
): Promise<void> {
  if (isDesktopShell() && isOnline()) void runSyncCycle('boot');
  const range = last30Days();
  const phases: Array<Array<() => Promise<unknown>>> = [
    [() => d.fetchPosSettings()],
    [warmCatalog, () => d.fetchPosCategories(), () => d.fetchPosBrands()],
    [
      () => d.fetchPosCustomersPage({ page: 1, perPage: 15 }),
      () => d.fetchPosInvoicesPage({ page: 1, perPage: 15 }),
      () => d.fetchPosQuotationsPage({ page: 1, perPage: 15 }),
    ],
    [() => d.fetchPosPurchasesPage({ page: 1, perPage: 15 }), () => d.fetchPosSuppliers(), () => d.fetchPosExpenses(), warmInventoryStock],
    [
      () => d.fetchPosBranches(),
      () => d.fetchPosEmployees(),
      () => d.fetchPosEmployeeMeta(),
      () => d.fetchPosTeamMembers(),
      () => d.fetchPosReport('overview', range),
      () => d.fetchPosAccountingPreview(),
    ],
    [],
  ];
  for (let i = 0; i < phases.length; i++) {
    onMessage(WARMUP_MESSAGES[i]);
    if (i === phases.length - 1) {
      // The online-store reads are started, never awaited.
      void d.fetchPosStoreOrders().catch(() => undefined);
      void d.fetchPosStoreOrderStats().catch(() => undefined);
      continue;
    }
    await Promise.all([...phases[i], ...(extra[i] ?? [])].map(raced));
  }
}

/** Makes every successful sync cycle refresh the first pages of the screens. */
export function installPostCycleRefresh(): void {
  setAfterCycle(() => void postCycleRefresh());
}
