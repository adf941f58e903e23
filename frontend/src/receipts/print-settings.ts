// The machine's print settings: kept in local storage, every read and write
// passing through one normalisation, every write announced on the window so
// open screens refresh. Also the printer list operations of the settings
// screen (scan, add, remove, choose) as pure functions over the record.

import type { DesktopPrinter } from '../services/desktop-data';

export const PRINT_SETTINGS_KEY = 'pos-printer-settings';
export const PRINT_SETTINGS_EVENT = 'nuvark:pos-printer-settings';

export type PaperType = 'thermal_58' | 'thermal_80' | 'a4';
export type A4Format = 'full' | 'slip';
export type A4Position = 'top-center' | 'top-left' | 'landscape-left';

export interface PrinterEntry {
  id: string;
  name: string;
  isSystem?: boolean;
  isDefault?: boolean;
  isOnline?: boolean;
  isShared?: boolean;
  portName?: string | null;
  driverName?: string | null;
  statusText?: string;
  [k: string]: unknown;
}

export interface PrintSettings {
  printers: PrinterEntry[];
  defaultPrinterId: string | null;
  /** Unknown stored values are kept as they are and print like "thermal_80". */
  paperType: PaperType | string;
  a4Format: A4Format | string;
  a4Position: A4Position | string;
  rotation: number;
  marginMm: number;
  autoCut: boolean;
  feedMarginMm: number;
  showCutLine: boolean;
  silentPrint: boolean;
  copies: number;
  colorMode: 'color' | 'grayscale';
  duplex: 'one_sided' | 'two_sided';
  orientation: 'portrait' | 'landscape';
  scalePercent: number;
}

export const DEFAULT_PRINT_SETTINGS: Readonly<PrintSettings> = Object.freeze({
  printers: [],
  defaultPrinterId: null,
  paperType: 'thermal_80',
  a4Format: 'full',
  a4Position: 'top-center',
  rotation: 0,
  marginMm: 3,
  autoCut: true,
  feedMarginMm: 12,
  showCutLine: true,
  silentPrint: true,
  copies: 1,
  colorMode: 'grayscale',
  duplex: 'one_sided',
  orientation: 'portrait',
  scalePercent: 100,
});

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const orDefault = <T>(v: unknown, d: T): T => (v === undefined || v === null ? d : (v as T));
const clampRound = (v: unknown, lo: number, hi: number, d: number) => (isNum(v) ? Math.min(hi, Math.max(lo, Math.round(v))) : d);

export function normalizePrintSettings(raw: unknown): PrintSettings {
  const r = raw && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const d = DEFAULT_PRINT_SETTINGS;
  return {
    printers: Array.isArray(r.printers) ? (r.printers as PrinterEntry[]) : [],
    defaultPrinterId: r.defaultPrinterId === undefined ? null : (r.defaultPrinterId as string | null),
    paperType: orDefault(r.paperType, d.paperType),
    a4Format: orDefault(r.a4Format, d.a4Format),
    a4Position: orDefault(r.a4Position, d.a4Position),
    rotation: orDefault(r.rotation, d.rotation),
    marginMm: isNum(r.marginMm) ? r.marginMm : d.marginMm,
    autoCut: typeof r.autoCut === 'boolean' ? r.autoCut : d.autoCut,
    feedMarginMm: isNum(r.feedMarginMm) ? r.feedMarginMm : d.feedMarginMm,
    showCutLine: typeof r.showCutLine === 'boolean' ? r.showCutLine : d.showCutLine,
    silentPrint: typeof r.silentPrint === 'boolean' ? r.silentPrint : d.silentPrint,
    copies: clampRound(r.copies, 1, 5, d.copies),
    colorMode: r.colorMode === 'color' ? 'color' : 'grayscale',
    duplex: r.duplex === 'two_sided' ? 'two_sided' : 'one_sided',
    orientation: r.orientation === 'landscape' ? 'landscape' : 'portrait',
    scalePercent: clampRound(r.scalePercent, 70, 120, d.scalePercent),
  };
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readPrintSettings(): PrintSettings {
  try {
    const text = storage()?.getItem(PRINT_SETTINGS_KEY);
    return normalizePrintSettings(text ? JSON.parse(text) : null);
  } catch {
    return normalizePrintSettings(null);
  }
}

/** Stores the normalised record and announces it; answers what was stored. */
export function writePrintSettings(next: unknown): PrintSettings {
  const s = normalizePrintSettings(next);
  try {
    storage()?.setItem(PRINT_SETTINGS_KEY, JSON.stringify(s));
  } catch (err) {
    console.error('print settings write failed:', err);
  }
  if (typeof window !== 'undefined' && typeof window.dispatchEvent === 'function' && typeof CustomEvent === 'function') {
    window.dispatchEvent(new CustomEvent(PRINT_SETTINGS_EVENT, { detail: s }));
  }
  return s;
}

export function updatePrintSettings(patch: Partial<PrintSettings>): PrintSettings {
  return writePrintSettings({ ...readPrintSettings(), ...patch });
}

export function onPrintSettingsChange(fn: (s: PrintSettings) => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const h = (e: Event) => fn(normalizePrintSettings((e as CustomEvent).detail));
  window.addEventListener(PRINT_SETTINGS_EVENT, h);
  return () => window.removeEventListener(PRINT_SETTINGS_EVENT, h);
}

// ---------------------------------------------------------------- printers

export function chosenPrinter(s: PrintSettings): PrinterEntry | null {
  if (s.defaultPrinterId === null) return null;
  return s.printers.find((p) => p && p.id === s.defaultPrinterId) ?? null;
}

/**
 * The name handed to the printing system: the labels this program adds to
 * names in lists ("(সিস্টেম)", "(System)", "ডিফল্ট", "Default") removed, letter
 * case ignored; null when nothing is left.
 */
export function cleanPrinterName(name: unknown): string | null {
  if (typeof name !== 'string') return null;
  const cleaned = name
    .replace(/\(সিস্টেম\)/g, '')
    .replace(/\(\s*system\s*\)/gi, '')
    .replace(/ডিফল্ট/g, '')
    .replace(/\bdefault\b/gi, '')
    .trim();
  return cleaned || null;
}

export function newPrinterId(name: string, nowMs: number = Date.now()): string {
  const slug = name.trim().toLowerCase().replace(/\s+/g, '-').slice(0, 48);
  return `p-${slug}-${nowMs.toString(36)}`;
}

const sameName = (a: unknown, b: unknown) => typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();
const CONNECTED = 'কানেক্টেড';

/** Merges scanned printers into the stored list by name; answers the record and how many are new. */
export function mergeScannedPrinters(
  s: PrintSettings,
  scanned: DesktopPrinter[],
  nowMs: number = Date.now(),
): { settings: PrintSettings; added: number } {
  const printers = s.printers.slice();
  let added = 0;
  for (const sp of scanned) {
    if (!sp || typeof sp.name !== 'string' || !sp.name.trim()) continue;
    const fields: Partial<PrinterEntry> = {
      ...sp,
      isSystem: true,
      isOnline: sp.isOnline ?? true,
      isShared: sp.isShared ?? false,
      statusText: sp.statusText || CONNECTED,
    };
    const at = printers.findIndex((p) => p && sameName(p.name, sp.name));
    if (at >= 0) {
      printers[at] = { ...printers[at], ...fields, id: printers[at].id };
    } else {
      printers.push({ ...fields, id: newPrinterId(sp.name, nowMs), name: sp.name });
      added++;
    }
  }
  let defaultPrinterId = s.defaultPrinterId;
  if (!printers.some((p) => p && p.id === defaultPrinterId)) {
    const winDefault = printers.find((p) => p && p.isDefault === true && p.isSystem === true);
    defaultPrinterId = (winDefault ?? printers[0])?.id ?? null;
  }
  return { settings: { ...s, printers, defaultPrinterId }, added };
}

/** Adds a typed printer; null when the name is empty or already listed. */
export function addPrinterByName(s: PrintSettings, typed: string, nowMs: number = Date.now()): PrintSettings | null {
  const name = (typed ?? '').trim();
  if (!name || s.printers.some((p) => p && sameName(p.name, name))) return null;
  const entry: PrinterEntry = { id: newPrinterId(name, nowMs), name };
  return { ...s, printers: [...s.printers, entry], defaultPrinterId: chosenPrinter(s) ? s.defaultPrinterId : entry.id };
}

export function removePrinter(s: PrintSettings, id: string): PrintSettings {
  const printers = s.printers.filter((p) => p?.id !== id);
  const defaultPrinterId = s.defaultPrinterId === id ? (printers[0]?.id ?? null) : s.defaultPrinterId;
  return { ...s, printers, defaultPrinterId };
}

export function choosePrinter(s: PrintSettings, id: string): PrintSettings {
  return s.printers.some((p) => p?.id === id) ? { ...s, defaultPrinterId: id } : s;
}
