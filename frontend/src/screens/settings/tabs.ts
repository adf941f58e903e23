// The settings screen's tabs, chosen by the address's `tab` parameter.

export type SettingsTab = 'shop' | 'receipt' | 'printer' | 'sms' | 'credit' | 'payment' | 'theme' | 'app';

export const SETTINGS_TABS: ReadonlyArray<{ key: SettingsTab; label: string }> = [
  { key: 'shop', label: 'দোকান' },
  { key: 'receipt', label: 'রসিদ' },
  { key: 'printer', label: 'প্রিন্টার' },
  { key: 'sms', label: 'SMS' },
  { key: 'credit', label: 'বাকি নীতি' },
  { key: 'payment', label: 'পেমেন্ট' },
  { key: 'theme', label: 'থিম' },
  { key: 'app', label: 'অ্যাপ' },
];

/** The tab an address asks for; a missing or unknown one opens the shop tab. */
export function tabFromSearch(search: string): SettingsTab {
  const v = new URLSearchParams(search.startsWith('?') ? search : `?${search}`).get('tab');
  return SETTINGS_TABS.find((t) => t.key === v)?.key ?? 'shop';
}

/** Where the printer settings live. */
export const PRINTER_SETTINGS_PATH = '/dashboard/pos/settings?tab=printer';
