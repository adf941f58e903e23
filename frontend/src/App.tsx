import { useEffect } from 'react';
import { createHashRouter, Outlet, RouterProvider } from 'react-router-dom';
import { isDesktopShell } from './lib/shell-bridge';
import { SignInScreen } from './screens/auth';
import { requestSync } from './services/events';
import { checkAccountBinding } from './services/sync-engine';
import { AppShell } from './shell/AppShell';
import { ContextMenu } from './shell/ContextMenu';
import { EntryRedirect } from './shell/EntryRedirect';
import { installGlobalKeys } from './shell/global-keys';
import { RouteErrorPage } from './shell/RouteError';
import { CloudScreen, Screen } from './shell/screens';
import { FirstSyncOverlay } from './shell/SyncChip';
import { UpdateNotice } from './shell/UpdateNotice';
import './ui/ui.css';

// Everything drawn above whichever route is showing.
function Root() {
  useEffect(() => installGlobalKeys(), []);
  return (
    <>
      <Outlet />
      <ContextMenu />
      <UpdateNotice />
      {isDesktopShell() && <FirstSyncOverlay />}
    </>
  );
}

function LoginRoute() {
  return (
    <SignInScreen
      startPath="/"
      onSignedIn={async (user) => {
        if (!isDesktopShell()) return;
        try {
          await checkAccountBinding(user.id);
        } catch (err) {
          console.error('account binding check failed:', err);
        }
        requestSync('boot');
      }}
    />
  );
}

const screen = (path: string, name: string) => ({ path, element: <Screen name={name} /> });
const cloud = (path: string) => ({ path, element: <CloudScreen /> });

export const router = createHashRouter([
  {
    element: <Root />,
    errorElement: <RouteErrorPage />,
    children: [
      { path: '/login', element: <LoginRoute /> },
      {
        path: '/dashboard/pos',
        element: <AppShell />,
        children: [
          {
            errorElement: <RouteErrorPage />,
            children: [
              { index: true, element: <Screen name="dashboard" /> },
              screen('sell', 'sell'),
              screen('invoices', 'invoices'),
              screen('quotations', 'quotations'),
              screen('products/import', 'products-import'),
              screen('products', 'products'),
              screen('customers', 'customers'),
              screen('halkhata', 'halkhata'),
              screen('inventory', 'inventory'),
              screen('purchases', 'purchases'),
              screen('suppliers', 'suppliers'),
              screen('expenses', 'expenses'),
              screen('reports', 'reports'),
              screen('barcode', 'barcode'),
              screen('backup', 'backup'),
              screen('settings', 'settings'),
              cloud('accounting'),
              cloud('employees'),
              cloud('team'),
              cloud('branches'),
              cloud('payments'),
              {
                path: 'store',
                element: <Outlet />,
                children: [
                  { index: true, element: <CloudScreen /> },
                  cloud('setup'),
                  cloud('banners'),
                  cloud('orders'),
                  cloud('delivery'),
                  cloud('payments'),
                ],
              },
              { path: '*', element: <EntryRedirect /> },
            ],
          },
        ],
      },
      { path: '/', element: <EntryRedirect /> },
      { path: '*', element: <EntryRedirect /> },
    ],
  },
]);

export function App() {
  return <RouterProvider router={router} />;
}
