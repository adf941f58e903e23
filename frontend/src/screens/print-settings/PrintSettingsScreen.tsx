// The machine's print settings: the printer list with its actions, the print
// preferences, paper, margins and cutting, the two after-sale switches of the
// shop settings, a live preview and a test print.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toBnDigits } from '../../lib/format';
import { isDesktopShell } from '../../lib/shell-bridge';
import { apiRequest } from '../../services/api-client';
import { getDesktopData } from '../../services/desktop-data';
import { fetchPosSettings, POS } from '../../services/pos-data';
import { setCache } from '../../services/screen-cache';
import { sampleInvoice } from '../../receipts/documents';
import { cachedShopSettings, printTestReceipt } from '../../receipts/print';
import {
  addPrinterByName,
  choosePrinter,
  chosenPrinter,
  cleanPrinterName,
  mergeScannedPrinters,
  onPrintSettingsChange,
  readPrintSettings,
  removePrinter,
  writePrintSettings,
  type PrintSettings,
} from '../../receipts/print-settings';
import { ReceiptPreview } from '../../receipts/ReceiptPreview';
import {
  ACTION_FALLBACK,
  failureText,
  receiptSwitches,
  scanMessage,
  TEXT_TEST_PRINT_FAILED,
  testPrintSuccess,
  withReceiptSwitch,
  type PrinterAction,
} from './logic';
import { PaperSection, PreferenceSection } from './PaperSections';
import { PrinterSection } from './PrinterSection';
import { Switch } from './controls';
import './print-settings.css';

type Msg = { text: string; kind: 'ok' | 'error' } | null;
type Rec = Record<string, unknown>;

export function PrintSettingsScreen() {
  const [s, setS] = useState<PrintSettings>(() => readPrintSettings());
  const [msg, setMsg] = useState<Msg>(null);
  const [scanning, setScanning] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [shop, setShop] = useState<Rec | null>(() => cachedShopSettings() as Rec | null);
  const [savingShop, setSavingShop] = useState(false);
  const live = useRef(true);
  // Read once: the printer list is scanned once on opening, with this service.
  const [service] = useState(getDesktopData);
  const canList = isDesktopShell() && !!service && typeof service.listPrinters === 'function';
  const silentAvailable = !!service && typeof service.silentPrintHtml === 'function';

  useEffect(() => {
    live.current = true;
    const off = onPrintSettingsChange((next) => live.current && setS(next));
    fetchPosSettings().then(
      (r) => live.current && r && setShop(r as Rec),
      () => undefined,
    );
    return () => {
      live.current = false;
      off();
    };
  }, []);

  const save = (next: PrintSettings) => setS(writePrintSettings(next));
  const patch = (p: Partial<PrintSettings>) => save({ ...readPrintSettings(), ...p });

  const scan = useCallback(async () => {
    if (!service) return;
    setScanning(true);
    let list: Awaited<ReturnType<typeof service.listPrinters>>;
    try {
      list = await service.listPrinters();
    } catch {
      list = [];
    }
    const { settings, added } = mergeScannedPrinters(readPrintSettings(), list);
    writePrintSettings(settings);
    if (!live.current) return;
    setS(settings);
    setScanning(false);
    setMsg({ text: scanMessage(added), kind: 'ok' });
  }, [service]);

  useEffect(() => {
    if (canList) void scan();
  }, [canList, scan]);

  async function act(action: PrinterAction, name: string) {
    if (!service) return;
    const printerName = cleanPrinterName(name) ?? name;
    setBusy(`${action}:${name}`);
    try {
      if (action === 'preferences') await service.openPrinterPreferences(printerName);
      else if (action === 'properties') await service.openPrinterProperties(printerName);
      else {
        await service.setDefaultPrinter(printerName);
        await scan();
      }
    } catch (err) {
      if (live.current) setMsg({ text: failureText(err, ACTION_FALLBACK[action]), kind: 'error' });
    } finally {
      if (live.current) setBusy(null);
    }
  }

  function add(typed: string): boolean {
    const next = addPrinterByName(readPrintSettings(), typed);
    if (!next) return false;
    save(next);
    setMsg({ text: `✅ প্রিন্টার যোগ হয়েছে: "${typed.trim()}"`, kind: 'ok' });
    return true;
  }

  function choose(id: string, name: string) {
    save(choosePrinter(readPrintSettings(), id));
    setMsg({ text: `✅ Nuvark POS-এর ডিফল্ট প্রিন্টার: "${name}"`, kind: 'ok' });
  }

  async function testPrint() {
    setBusy('test');
    const current = readPrintSettings();
    try {
      await printTestReceipt(shop, current);
      if (live.current)
        setMsg({ text: testPrintSuccess(chosenPrinter(current)?.name ?? null, current.silentPrint && silentAvailable), kind: 'ok' });
    } catch (err) {
      if (live.current) setMsg({ text: failureText(err, TEXT_TEST_PRINT_FAILED), kind: 'error' });
    } finally {
      if (live.current) setBusy(null);
    }
  }

  async function setSwitch(which: 'auto_print_enabled' | 'show_modal_after_sale', on: boolean) {
    const base = shop ?? {};
    const next = withReceiptSwitch(base, which, on);
    setShop(next);
    setSavingShop(true);
    try {
      const r = await apiRequest<Rec>(`${POS}/settings`, { method: 'PUT', body: next });
      const saved = r?.data && typeof r.data === 'object' ? (r.data as Rec) : next;
      setCache('pos-settings', saved);
      const d = getDesktopData();
      if (d) await d.setCatalogBlob('settings', saved).catch(() => undefined);
      if (live.current) {
        setShop(saved);
        setMsg({ text: typeof r?.message === 'string' && r.message ? r.message : 'সেটিংস সংরক্ষিত হয়েছে।', kind: 'ok' });
      }
    } catch (err) {
      if (live.current) {
        setShop(base);
        setMsg({ text: failureText(err, 'সেটিংস সংরক্ষণ করা যায়নি।'), kind: 'error' });
      }
    } finally {
      if (live.current) setSavingShop(false);
    }
  }

  const sample = useMemo(() => sampleInvoice(), []);
  const chosen = chosenPrinter(s);
  const a4 = s.paperType === 'a4';
  const switches = receiptSwitches(shop);
  const paperMm = s.paperType === 'thermal_58' ? 58 : a4 ? 210 : 80;
  const blockMm = s.paperType === 'thermal_58' ? 58 : 80;

  return (
    <div className="ps-screen">
      <header className="ps-top">
        <h1>প্রিন্টার সেটিংস</h1>
        <span className={`ps-mode${s.silentPrint && silentAvailable ? ' on' : ''}`}>
          {s.silentPrint && silentAvailable ? '⚡ সাইলেন্ট প্রিন্ট চালু (ডায়ালগ ছাড়া)' : 'প্রিন্ট ডায়ালগ মোড'}
        </span>
      </header>
      {msg && (
        <div className={`ps-msg ps-msg-${msg.kind}`} role={msg.kind === 'error' ? 'alert' : 'status'}>
          {msg.text}
          <button type="button" aria-label="বন্ধ" onClick={() => setMsg(null)}>
            ×
          </button>
        </div>
      )}
      <div className="ps-grid">
        <div className="ps-main">
          <PrinterSection
            s={s}
            canList={canList}
            hasService={!!service}
            scanning={scanning}
            busy={busy}
            onScan={() => void scan()}
            onAct={(action, name) => void act(action, name)}
            onChoose={choose}
            onRemove={(id) => save(removePrinter(readPrintSettings(), id))}
            onAdd={add}
          />

          <PreferenceSection s={s} patch={patch} />

          <PaperSection s={s} patch={patch} />

          <section className="ps-card">
            <h2>৪. বিক্রয় পরবর্তী আচরণ ও রসিদ পপআপ নিয়ন্ত্রণ</h2>
            <Switch
              checked={switches.autoPrint}
              disabled={savingShop}
              onChange={(v) => void setSwitch('auto_print_enabled', v)}
              label="বিক্রয়ের পর স্বয়ংক্রিয় প্রিন্ট (Auto-Print on Sale)"
            />
            <Switch
              checked={switches.showModal}
              disabled={savingShop}
              onChange={(v) => void setSwitch('show_modal_after_sale', v)}
              label="বিক্রয়ের পর রসিদ পপআপ উইন্ডো দেখান (Show Popup Window)"
            />
          </section>
        </div>

        <aside className="ps-side">
          <div className="ps-card">
            <h2>লাইভ প্রিভিউ</h2>
            <p className="ps-hint">
              {a4 ? 'A4' : `${toBnDigits(paperMm)}mm`} · {chosen ? chosen.name : 'ডিফল্ট প্রিন্টার'}
            </p>
            <div
              className={`ps-paper${a4 ? ' a4' : ''}${a4 && s.a4Position === 'landscape-left' ? ' landscape' : ''}`}
              style={{ ['--paper-mm' as string]: paperMm, ['--block-mm' as string]: blockMm }}
            >
              <div
                className={`ps-paper-inner${a4 && (s.a4Position === 'top-left' || s.a4Position === 'landscape-left') ? ' left' : ''}`}
                style={{ transform: s.rotation ? `rotate(${s.rotation}deg)` : undefined }}
              >
                <ReceiptPreview invoice={sample} shop={shop} />
              </div>
            </div>
            <button type="button" className="ps-btn primary wide" disabled={busy === 'test'} onClick={() => void testPrint()}>
              {busy === 'test' ? 'প্রিন্ট হচ্ছে…' : '🖨️ টেস্ট প্রিন্ট'}
            </button>
          </div>
        </aside>
      </div>
    </div>
  );
}
