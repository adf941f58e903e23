// A customer's ledger: the server's, else (offline, or the server not
// answering at all) the one pulled into the `ledger_entries` blob, so the due
// book still opens when the shop's internet is down.
import { isDesktopShell } from '../../lib/shell-bridge';
import { getDesktopData } from '../desktop-data';
import { ledgerOf } from '../offline-reports';
import { fetchPosCustomerLedger, type Rec } from '../pos-data';

export async function fetchCustomerLedgerOrLocal(customerId: number): Promise<Rec[]> {
  try {
    return await fetchPosCustomerLedger(customerId);
  } catch (err) {
    const noAnswer = !!err && typeof err === 'object' && (err as { network?: unknown }).network === true;
    const d = isDesktopShell() ? getDesktopData() : null;
    if (!noAnswer || !d) throw err;
    const blob = await d.getCatalogBlob<unknown>('ledger_entries');
    return ledgerOf(Array.isArray(blob) ? (blob as Rec[]) : [], customerId);
  }
}
