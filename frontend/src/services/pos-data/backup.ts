// Cloud backups: the server exports the whole shop as one encrypted JSON
// document and merges such a document back on restore. The program never
// opens the ciphertext; it only recognises a current backup file.
import { dhakaParts } from '../../lib/format';
import { apiRequest } from '../api-client';
import { requestSync } from '../desktop-data';

const POS = '/api/v1/softwares/pos';
export const BACKUP_TIMEOUT_MS = 300_000;
/** A backup is read whole before it is sent; bigger files are refused unread. */
export const BACKUP_MAX_BYTES = 512 * 1024 * 1024;

export const TEXT_NOT_JSON_NAME = 'শুধু .json ব্যাকআপ ফাইল গ্রহণযোগ্য।';
export const TEXT_JSON_UNREADABLE = 'JSON পড়া যায়নি — ফাইল চেক করুন।';
export const TEXT_OLD_BACKUP = 'পুরনো অসুরক্ষিত ব্যাকআপ — একই দোকান থেকে নতুন ব্যাকআপ তৈরি করুন।';
export const TEXT_NOT_A_BACKUP = 'এটি সঠিক Nuvark POS ব্যাকআপ ফাইল নয়।';
export const TEXT_BACKUP_TOO_LARGE = 'ব্যাকআপ ফাইল ৫১২ MB-এর বেশি — এটি সঠিক ব্যাকআপ ফাইল নয়।';

export type BackupFile = Record<string, unknown> & { format: 'nuvark-pos-backup'; ciphertext: string };

export interface RestoreResult {
  products_created: number;
  products_updated: number;
  customers_created: number;
  customers_updated: number;
  suppliers_created: number;
  suppliers_updated: number;
  expenses_created: number;
  purchases_created: number;
  invoices_created: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** A current backup: the format name, version 2 (number or numeric text) and a ciphertext. */
export function isCurrentBackup(v: unknown): v is BackupFile {
  if (!isObject(v)) return false;
  const version = typeof v.version === 'string' ? (v.version.trim() === '' ? NaN : Number(v.version)) : v.version;
  return v.format === 'nuvark-pos-backup' && version === 2 && typeof v.ciphertext === 'string' && v.ciphertext !== '';
}

/** Checks a picked file's name and size (before reading) and then its text. */
export function checkBackupName(file: { name: string; size: number }): string | null {
  if (!file.name.endsWith('.json')) return TEXT_NOT_JSON_NAME;
  if (file.size > BACKUP_MAX_BYTES) return TEXT_BACKUP_TOO_LARGE;
  return null;
}

export function readBackupText(text: string): { ok: true; backup: BackupFile } | { ok: false; error: string } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: TEXT_JSON_UNREADABLE };
  }
  if (isCurrentBackup(parsed)) return { ok: true, backup: parsed };
  if (isObject(parsed) && parsed.version === 1) return { ok: false, error: TEXT_OLD_BACKUP };
  return { ok: false, error: TEXT_NOT_A_BACKUP };
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

/** nuvark-pos-backup-DD-MM-YYYY-HHMM.json: Dhaka's date, the machine's hours and minutes. */
export function backupFileName(now: Date = new Date()): string {
  const d = dhakaParts(now);
  return `nuvark-pos-backup-${pad(d.day)}-${pad(d.month)}-${d.year}-${pad(now.getHours())}${pad(now.getMinutes())}.json`;
}

export function backupCounts(meta: unknown): { products: number; invoices: number } | null {
  const counts = isObject(meta) && isObject(meta.counts) ? meta.counts : null;
  if (!counts) return null;
  const n = (a: unknown, b: unknown) => Number(a ?? b ?? 0) || 0;
  return { products: n(counts.products_total, counts.products), invoices: n(counts.invoices_total, counts.invoices) };
}

/** "{n} B", kilobytes or megabytes with one decimal (1,024-based). */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export async function exportPosBackup(): Promise<BackupFile> {
  const res = await apiRequest<Record<string, unknown>>(`${POS}/backup/export`, { timeoutMs: BACKUP_TIMEOUT_MS });
  const data = isObject(res) && isObject(res.data) ? res.data : res;
  if (!isCurrentBackup(data)) throw new Error(TEXT_NOT_A_BACKUP);
  return data;
}

/** Sent once, never retried (a merge is not idempotent); a sync follows so local data catches up. */
export async function restorePosBackup(
  backup: BackupFile,
  includeTransactions: boolean,
): Promise<{ message: string; data: RestoreResult }> {
  const res = await apiRequest<Record<string, unknown>>(`${POS}/backup/restore`, {
    method: 'POST',
    body: { backup, include_transactions: includeTransactions },
    timeoutMs: BACKUP_TIMEOUT_MS,
  });
  const d = isObject(res?.data) ? res.data : {};
  const n = (k: string) => Number(d[k]) || 0;
  const data: RestoreResult = {
    products_created: n('products_created'),
    products_updated: n('products_updated'),
    customers_created: n('customers_created'),
    customers_updated: n('customers_updated'),
    suppliers_created: n('suppliers_created'),
    suppliers_updated: n('suppliers_updated'),
    expenses_created: n('expenses_created'),
    purchases_created: n('purchases_created'),
    invoices_created: n('invoices_created'),
  };
  requestSync('manual');
  return { message: typeof res?.message === 'string' ? res.message : 'রিস্টোর সম্পন্ন হয়েছে।', data };
}
