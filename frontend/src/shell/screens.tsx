// Where each route's screen code lives. A screen of a later release plugs in
// by adding its loader here; until then its route shows the plain page with
// the screen's title.
import { lazy, Suspense, type ComponentType } from 'react';
import { Spinner } from '../ui';
import { EVENT_CHUNK_FAILED } from './RouteError';

type Loader = () => Promise<{ default: ComponentType }>;

const placeholder: Loader = () => import('../screens/placeholder');

export const SCREEN_LOADERS: Record<string, Loader> = {
  dashboard: () => import('../screens/dashboard'),
  sell: () => import('../sell').then((m) => ({ default: m.SellScreen })),
  invoices: () => import('../screens/invoices'),
  quotations: () => import('../screens/quotations'),
  products: () => import('../screens/products'),
  'products-import': () => import('../screens/products').then((m) => ({ default: m.ProductsImportPage })),
  customers: () => import('../screens/customers'),
  halkhata: () => import('../screens/halkhata'),
  inventory: () => import('../screens/inventory'),
  purchases: () => import('../screens/purchases'),
  suppliers: () => import('../screens/suppliers'),
  expenses: () => import('../screens/expenses'),
  reports: () => import('../screens/reports'),
  barcode: () => import('../screens/barcode'),
  backup: () => import('../screens/backup'),
  settings: () => import('../screens/settings'),
  accounting: () => import('../screens/placeholder').then((m) => ({ default: m.CloudModulePage })),
};

/** The order in which screen code is fetched in the background. */
export const PRELOAD_ORDER = [
  'sell',
  'invoices',
  'products',
  'halkhata',
  'customers',
  'dashboard',
  'accounting',
  'inventory',
  'expenses',
  'reports',
  'settings',
  'suppliers',
  'purchases',
];

// A failed load is reported once (the restart banner) and then fails the route.
function guarded(loader: Loader): Loader {
  return () =>
    loader().catch((err) => {
      window.dispatchEvent(new CustomEvent(EVENT_CHUNK_FAILED));
      throw err;
    });
}

const lazyCache = new Map<string, ComponentType>();

function lazyScreen(name: string): ComponentType {
  let c = lazyCache.get(name);
  if (!c) {
    c = lazy(guarded(SCREEN_LOADERS[name] ?? placeholder));
    lazyCache.set(name, c);
  }
  return c;
}

export function Screen({ name }: { name: string }) {
  const C = lazyScreen(name);
  return (
    <Suspense fallback={<Spinner label="লোড হচ্ছে…" />}>
      <C />
    </Suspense>
  );
}

export function CloudScreen() {
  return <Screen name="accounting" />;
}
