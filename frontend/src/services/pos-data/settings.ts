// The shop settings record: the write with every default filled, the logo,
// and the SMS balance. A saved record replaces the cached copy and the
// offline `settings` blob at once, so checkout and receipts use it without
// waiting for the next pull.
import { apiRequest } from '../api-client';
import { getDesktopData, isOfflineMode } from '../desktop-data';
import { setCache } from '../screen-cache';
import { isDesktopShell } from '../../lib/shell-bridge';
import { KEY_BRANDING, getSession } from '../session';

const POS = '/api/v1/softwares/pos';
export type SettingsRecord = Record<string, unknown>;

export const TEXT_SETTINGS_SAVE_OFFLINE = 'অফলাইনে সেটিংস সংরক্ষণ করা যায় না — ইন্টারনেট সংযোগ চালু করে আবার চেষ্টা করুন।';
export const TEXT_LOGO_NOT_IMAGE = 'শুধু ছবি ফাইল (PNG, JPG, WEBP, GIF, SVG) লোগো হিসেবে দেওয়া যায়।';
export const TEXT_LOGO_TOO_LARGE = 'লোগো ফাইল ২ MB-এর বেশি হতে পারবে না।';
export const LOGO_MAX_BYTES = 2 * 1024 * 1024;

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const obj = (v: unknown): Record<string, unknown> => (isObject(v) ? v : {});
const bool = (v: unknown, dflt: boolean): boolean => (typeof v === 'boolean' ? v : dflt);

/** The record as written: the shown record with the members the server relies on filled. */
export function settingsForWrite(shown: SettingsRecord): SettingsRecord {
  const receipt = obj(shown.receipt);
  const autoPrint = bool(receipt.auto_print_enabled, false);
  const sms = obj(shown.sms);
  const credit = obj(shown.credit_policy);
  const gateway = obj(shown.bd_gateway);
  const limit = Number(credit.default_limit);
  const days = Number(credit.halkhata_risk_days);
  return {
    ...shown,
    sell_fullscreen: bool(shown.sell_fullscreen, true),
    receipt: {
      ...receipt,
      auto_print_enabled: autoPrint,
      show_modal_after_sale: bool(receipt.show_modal_after_sale, !autoPrint),
      print_style: receipt.print_style === 'bw' ? 'bw' : 'color',
      theme: receipt.theme === 'lite' ? 'lite' : 'premium',
    },
    sms: { ...sms, email_enabled: bool(sms.email_enabled, false), owner_email: typeof sms.owner_email === 'string' ? sms.owner_email : '' },
    bd_gateway: { ...gateway, auto_verify_enabled: bool(gateway.auto_verify_enabled, false) },
    credit_policy: {
      ...credit,
      enabled: bool(credit.enabled, true),
      default_limit: Number.isFinite(limit) && limit >= 0 ? limit : 5000,
      enforcement: credit.enforcement === 'strict' ? 'strict' : 'warning',
      halkhata_risk_days: riskDays(days),
    },
  };
}

/** Risk days: whole numbers 1 to 365; empty, invalid or zero is 30, negative is 1. */
export function riskDays(v: unknown): number {
  const n = typeof v === 'string' ? (v.trim() === '' ? NaN : Number(v)) : Number(v);
  if (!Number.isFinite(n) || n === 0) return 30;
  if (n < 0) return 1;
  return Math.min(365, Math.trunc(n) || 30);
}

/** The low-stock threshold: at least 1; empty or zero is 1. */
export function lowStockThreshold(v: unknown): number {
  const n = typeof v === 'string' ? Number(v.trim() || '0') : Number(v);
  return Number.isFinite(n) && n >= 1 ? Math.trunc(n) : 1;
}

/**
 * The sign-in screen shows the shop (name and logo) once this machine has read
 * its settings with a known user.
 */
export function writeAuthBranding(record: SettingsRecord): void {
  if (!isDesktopShell()) return;
  const user = getSession().user as { id?: unknown } | null;
  if (!user) return;
  const logo = typeof record.shop_logo_url === 'string' && record.shop_logo_url.trim() ? record.shop_logo_url : null;
  const branding = {
    userId: (user.id as number | string | undefined) ?? null,
    shopName: typeof record.shop_name === 'string' ? record.shop_name : '',
    shopLogoUrl: logo,
  };
  try {
    localStorage.setItem(KEY_BRANDING, JSON.stringify(branding));
  } catch (err) {
    console.error('auth branding write failed:', err);
  }
}

async function remember(record: SettingsRecord): Promise<void> {
  setCache('pos-settings', record);
  writeAuthBranding(record);
  const d = getDesktopData();
  if (d) await d.setCatalogBlob('settings', record).catch((err) => console.error('settings blob write failed:', err));
}

function recordOf(res: unknown): SettingsRecord {
  const r = obj(res);
  return isObject(r.data) ? r.data : r;
}

/** PUT of the whole record; the answer's record is used at once everywhere. */
export async function updatePosSettings(shown: SettingsRecord): Promise<{ message: string; data: SettingsRecord }> {
  if (isOfflineMode()) throw new Error(TEXT_SETTINGS_SAVE_OFFLINE);
  const res = obj(await apiRequest(`${POS}/settings`, { method: 'PUT', body: settingsForWrite(shown) }));
  const data = recordOf(res);
  await remember(data);
  return { message: typeof res.message === 'string' ? res.message : 'সেটিংস সংরক্ষিত হয়েছে।', data };
}

/** Checks a picked logo before anything reads it whole. */
export function checkLogoFile(file: { name: string; type: string; size: number }): string | null {
  const imageType =
    /^image\/(png|jpe?g|webp|gif|svg\+xml)$/i.test(file.type) || (!file.type && /\.(png|jpe?g|webp|gif|svg)$/i.test(file.name));
  if (!imageType) return TEXT_LOGO_NOT_IMAGE;
  if (file.size > LOGO_MAX_BYTES) return TEXT_LOGO_TOO_LARGE;
  return null;
}

export async function uploadPosShopLogo(file: File): Promise<SettingsRecord> {
  const problem = checkLogoFile(file);
  if (problem) throw new Error(problem);
  if (isOfflineMode()) throw new Error(TEXT_SETTINGS_SAVE_OFFLINE);
  const form = new FormData();
  form.append('file', file, file.name);
  const data = recordOf(await apiRequest(`${POS}/settings/shop-logo`, { method: 'POST', formData: form, timeoutMs: 0 }));
  await remember(data);
  return data;
}

export async function deletePosShopLogo(): Promise<SettingsRecord> {
  if (isOfflineMode()) throw new Error(TEXT_SETTINGS_SAVE_OFFLINE);
  const data = recordOf(await apiRequest(`${POS}/settings/shop-logo`, { method: 'DELETE' }));
  await remember(data);
  return data;
}

export async function fetchSmsBalance(): Promise<number | null> {
  const r = obj(await apiRequest('/api/v1/sms/balance'));
  const b = r.balance ?? obj(r.data).balance;
  const n = Number(b);
  return Number.isFinite(n) ? n : null;
}
