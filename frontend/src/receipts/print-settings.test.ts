import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addPrinterByName,
  choosePrinter,
  cleanPrinterName,
  DEFAULT_PRINT_SETTINGS,
  mergeScannedPrinters,
  newPrinterId,
  normalizePrintSettings,
  PRINT_SETTINGS_EVENT,
  PRINT_SETTINGS_KEY,
  readPrintSettings,
  removePrinter,
  writePrintSettings,
} from './print-settings';
import type { DesktopPrinter } from '../services/desktop-data';

describe('print settings normalisation', () => {
  it.each([
    [{ copies: 9 }, { copies: 5 }],
    [{ copies: 0 }, { copies: 1 }],
    [{ copies: 2.6 }, { copies: 3 }],
    [{ copies: '3' }, { copies: 1 }],
    [{ scalePercent: 150 }, { scalePercent: 120 }],
    [{ scalePercent: 50 }, { scalePercent: 70 }],
    [{ scalePercent: 89.5 }, { scalePercent: 90 }],
    [{ scalePercent: null }, { scalePercent: 100 }],
    [{ colorMode: 'Color' }, { colorMode: 'grayscale' }],
    [{ colorMode: 'color' }, { colorMode: 'color' }],
    [{ duplex: 'Two_Sided' }, { duplex: 'one_sided' }],
    [{ orientation: 'landscape' }, { orientation: 'landscape' }],
    [{ orientation: 'sideways' }, { orientation: 'portrait' }],
    [{ marginMm: '5' }, { marginMm: 3 }],
    [{ marginMm: 0 }, { marginMm: 0 }],
    [{ marginMm: Number.NaN }, { marginMm: 3 }],
    [{ autoCut: 'no' }, { autoCut: true }],
    [{ showCutLine: false }, { showCutLine: false }],
    [{ feedMarginMm: 20 }, { feedMarginMm: 20 }],
    [{ paperType: null }, { paperType: 'thermal_80' }],
    [{ paperType: 'A5' }, { paperType: 'A5' }], // kept as it is, prints like 80 mm
    [{ a4Format: 'slip' }, { a4Format: 'slip' }],
    [{ rotation: 90 }, { rotation: 90 }],
    [{ defaultPrinterId: 'p-x' }, { defaultPrinterId: 'p-x' }],
    [{ printers: 'POS-80' }, { printers: [] }],
  ])('%o reads as %o', (stored, want) => {
    expect(normalizePrintSettings(stored)).toMatchObject(want);
  });

  it('gives all defaults for nothing or junk', () => {
    for (const raw of [null, undefined, 'text', 42, [1, 2]]) expect(normalizePrintSettings(raw)).toEqual(DEFAULT_PRINT_SETTINGS);
  });
});

describe('print settings storage', () => {
  const store = new Map<string, string>();
  const events: CustomEvent[] = [];
  beforeEach(() => {
    store.clear();
    events.length = 0;
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    });
    vi.stubGlobal('window', { dispatchEvent: (e: CustomEvent) => events.push(e) });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('reads unreadable storage as defaults', () => {
    store.set(PRINT_SETTINGS_KEY, '{not json');
    expect(readPrintSettings()).toEqual(DEFAULT_PRINT_SETTINGS);
  });

  it('stores the normalised record and announces it', () => {
    const s = writePrintSettings({ copies: 9, colorMode: 'Color', paperType: 'thermal_58' });
    expect(JSON.parse(store.get(PRINT_SETTINGS_KEY)!)).toEqual(s);
    expect(s).toMatchObject({ copies: 5, colorMode: 'grayscale', paperType: 'thermal_58' });
    expect(events).toHaveLength(1);
    expect(events[0].type).toBe(PRINT_SETTINGS_EVENT);
    expect(events[0].detail).toEqual(s);
    expect(readPrintSettings()).toEqual(s);
  });
});

describe('printer names and the printer list', () => {
  it.each([
    ['POS-80 (System)', 'POS-80'],
    ['POS-80 (system)', 'POS-80'],
    ['EPSON L3110 (সিস্টেম)', 'EPSON L3110'],
    ['XP-80C ডিফল্ট', 'XP-80C'],
    ['Default POS-58', 'POS-58'],
    ['Default_Queue', 'Default_Queue'],
    ['  (System) ', null],
    ['', null],
    [null, null],
  ])('%s prints to %s', (name, want) => expect(cleanPrinterName(name)).toBe(want));

  it('makes an id from the name and the time', () => {
    expect(newPrinterId('  EPSON   L3110 Series ', 1700000000000)).toBe(`p-epson-l3110-series-${(1700000000000).toString(36)}`);
    expect(newPrinterId('x'.repeat(60), 1).length).toBe('p-'.length + 48 + '-1'.length);
  });

  const scanned = (name: string, extra: Partial<DesktopPrinter> = {}): DesktopPrinter => ({
    name,
    isDefault: false,
    isOnline: true,
    isShared: false,
    portName: null,
    driverName: null,
    statusText: 'কানেক্টেড',
    ...extra,
  });

  it('merges a scan by name: known printers keep their id, new ones are counted', () => {
    const before = normalizePrintSettings({ printers: [{ id: 'p-old', name: 'pos-80' }], defaultPrinterId: 'p-old' });
    const { settings, added } = mergeScannedPrinters(
      before,
      [scanned('POS-80', { driverName: 'raw' }), scanned('Office Laser', { isDefault: true })],
      36,
    );
    expect(added).toBe(1);
    expect(settings.printers[0]).toMatchObject({ id: 'p-old', name: 'POS-80', driverName: 'raw', isSystem: true });
    expect(settings.printers[1]).toMatchObject({ id: 'p-office-laser-10', isSystem: true, isDefault: true });
    expect(settings.defaultPrinterId).toBe('p-old');
  });

  it('moves a stale choice to the system default printer, else the first', () => {
    const stale = normalizePrintSettings({ defaultPrinterId: 'gone' });
    expect(mergeScannedPrinters(stale, [scanned('A'), scanned('B', { isDefault: true })], 1).settings.defaultPrinterId).toBe('p-b-1');
    expect(mergeScannedPrinters(stale, [scanned('A'), scanned('B')], 1).settings.defaultPrinterId).toBe('p-a-1');
    expect(mergeScannedPrinters(stale, [], 1).settings.defaultPrinterId).toBeNull();
  });

  it('adds a typed printer once and chooses it when none was chosen', () => {
    const s0 = normalizePrintSettings({});
    const s1 = addPrinterByName(s0, '  POS-58 ', 2)!;
    expect(s1.printers).toEqual([{ id: 'p-pos-58-2', name: 'POS-58' }]);
    expect(s1.defaultPrinterId).toBe('p-pos-58-2');
    expect(addPrinterByName(s1, 'pos-58')).toBeNull();
    expect(addPrinterByName(s1, '   ')).toBeNull();
    expect(addPrinterByName(s1, 'Other', 3)!.defaultPrinterId).toBe('p-pos-58-2');
  });

  it('removes a printer, moving the choice to the first remaining one', () => {
    const s = normalizePrintSettings({
      printers: [
        { id: 'a', name: 'A' },
        { id: 'b', name: 'B' },
        { id: 'c', name: 'C' },
      ],
      defaultPrinterId: 'b',
    });
    expect(removePrinter(s, 'b')).toMatchObject({ defaultPrinterId: 'a', printers: [{ id: 'a' }, { id: 'c' }] });
    expect(removePrinter(s, 'c').defaultPrinterId).toBe('b');
    expect(
      removePrinter(normalizePrintSettings({ printers: [{ id: 'a', name: 'A' }], defaultPrinterId: 'a' }), 'a').defaultPrinterId,
    ).toBeNull();
    expect(choosePrinter(s, 'c').defaultPrinterId).toBe('c');
    expect(choosePrinter(s, 'zzz').defaultPrinterId).toBe('b');
  });
});
