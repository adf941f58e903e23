// The machine's print settings: the printer list with its actions, the print
// preferences, paper, margins and cutting, the two after-sale switches of the
// shop settings, a live preview and a test print.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { readWholeNumber, toBnDigits } from '../../lib/format';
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
  clampFeed,
  clampMargin,
  failureText,
  receiptSwitches,
  scanMessage,
  TEXT_TEST_PRINT_FAILED,
  testPrintSuccess,
  withReceiptSwitch,
  type PrinterAction,
} from './logic';
import './print-settings.css';

type Msg = { text: string; kind: 'ok' | 'error' } | null;
type Rec = Record<string, unknown>;

function Choice<T extends string | number>({
  value,
  options,
  onChange,
  label,
}: {
  value: T;
  options: Array<[T, string]>;
  onChange: (v: T) => void;
  label: string;
}) {
  return (
    <div className="ps-choice" role="radiogroup" aria-label={label}>
      <span className="ps-label">{label}</span>
      <div className="ps-seg">
        {options.map(([v, text]) => (
          <button
            key={String(v)}
            type="button"
            role="radio"
            aria-checked={value === v}
            className={value === v ? 'on' : ''}
            onClick={() => onChange(v)}
          >
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function Switch({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange: (v: boolean) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <label className="ps-switch">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="ps-knob" aria-hidden="true" />
      <span>{label}</span>
    </label>
  );
}

export function PrintSettingsScreen() {
  const [s, setS] = useState<PrintSettings>(() => readPrintSettings());
  const [msg, setMsg] = useState<Msg>(null);
  const [scanning, setScanning] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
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

  function add() {
    const next = addPrinterByName(readPrintSettings(), typed);
    if (!next) return;
    save(next);
    setMsg({ text: `✅ প্রিন্টার যোগ হয়েছে: "${typed.trim()}"`, kind: 'ok' });
    setTyped('');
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
          <section className="ps-card">
            <div className="ps-card-head">
              <h2>১. সংযুক্ত প্রিন্টার ও কানেকশন স্ট্যাটাস</h2>
              {canList && (
                <button type="button" className="ps-btn" disabled={scanning} onClick={() => void scan()}>
                  {s.printers.length ? '🔄 রিফ্রেশ' : '🔄 প্রিন্টার স্ক্যান'}
                </button>
              )}
            </div>
            {s.printers.length === 0 ? (
              <p className="ps-empty">কোনো প্রিন্টার পাওয়া যায়নি। প্রিন্টারের ক্যাবল বা নেটওয়ার্ক চেক করুন অথবা “প্রিন্টার স্ক্যান” চাপুন।</p>
            ) : (
              <ul className="ps-printers">
                {s.printers.map((p) => {
                  const active = p.id === s.defaultPrinterId;
                  return (
                    <li key={p.id} className={active ? 'active' : ''}>
                      <div className="ps-printer-head">
                        <button
                          type="button"
                          className="ps-printer-name"
                          onClick={() => choose(p.id, p.name)}
                          title="এই প্রিন্টারে প্রিন্ট করুন"
                        >
                          {p.name}
                        </button>
                        <span className={`ps-chip ${p.isOnline === false ? 'off' : 'on'}`}>
                          {p.isOnline === false ? 'অফলাইন' : 'অনলাইন'}
                        </span>
                        {p.isShared && <span className="ps-chip">🌐 শেয়ার্ড</span>}
                        {p.isDefault && <span className="ps-chip">🖥️ Windows ডিফল্ট</span>}
                        {active && <span className="ps-chip active">⚡ POS অ্যাক্টিভ</span>}
                      </div>
                      {(p.driverName || p.portName) && (
                        <div className="ps-printer-meta">
                          {p.driverName && <span>ড্রাইভার: {p.driverName}</span>}
                          {p.portName && <span>পোর্ট: {p.portName}</span>}
                        </div>
                      )}
                      <div className="ps-printer-actions">
                        {p.isSystem && service && (
                          <>
                            <button
                              type="button"
                              className="ps-btn small"
                              disabled={busy !== null}
                              onClick={() => void act('preferences', p.name)}
                            >
                              ⚙️ প্রিন্টিং প্রেফারেন্স
                            </button>
                            <button
                              type="button"
                              className="ps-btn small"
                              disabled={busy !== null}
                              onClick={() => void act('properties', p.name)}
                            >
                              🛠️ প্রপার্টিজ ও শেয়ারিং
                            </button>
                            {!p.isDefault && (
                              <button
                                type="button"
                                className="ps-btn small"
                                disabled={busy !== null}
                                onClick={() => void act('default', p.name)}
                              >
                                🖥️ Windows ডিফল্ট করুন
                              </button>
                            )}
                          </>
                        )}
                        <button
                          type="button"
                          className="ps-btn small danger"
                          onClick={() => save(removePrinter(readPrintSettings(), p.id))}
                        >
                          মুছুন
                        </button>
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
            <div className="ps-add">
              <input
                value={typed}
                onChange={(e) => setTyped(e.target.value)}
                onKeyDown={(e) => e.key === 'Enter' && !e.nativeEvent.isComposing && add()}
                placeholder="ম্যানুয়াল প্রিন্টার নাম লিখুন (যেমন: EPSON L3110 / POS-80 / XP-80C)"
              />
              <button type="button" className="ps-btn primary" disabled={!typed.trim()} onClick={add}>
                + যোগ করুন
              </button>
            </div>
          </section>

          <section className="ps-card">
            <h2>২. POS প্রিন্ট প্রেফারেন্স</h2>
            <Switch checked={s.silentPrint} onChange={(v) => patch({ silentPrint: v })} label="সাইলেন্ট প্রিন্ট (ডায়ালগ ছাড়া)" />
            <Choice
              label="রং"
              value={s.colorMode}
              onChange={(v) => patch({ colorMode: v })}
              options={[
                ['grayscale', 'সাদা-কালো'],
                ['color', 'রঙিন'],
              ]}
            />
            <Choice
              label="দিক"
              value={s.orientation}
              onChange={(v) => patch({ orientation: v })}
              options={[
                ['portrait', 'লম্বালম্বি (Portrait)'],
                ['landscape', 'আড়াআড়ি (Landscape)'],
              ]}
            />
            <Choice
              label="স্কেল"
              value={s.scalePercent}
              onChange={(v) => patch({ scalePercent: v })}
              options={[85, 90, 100, 110].map((n) => [n, `${toBnDigits(n)}%`] as [number, string])}
            />
            <Choice
              label="কপি"
              value={s.copies}
              onChange={(v) => patch({ copies: v })}
              options={[1, 2, 3].map((n) => [n, toBnDigits(n)] as [number, string])}
            />
            {a4 && (
              <Choice
                label="ডুপ্লেক্স"
                value={s.duplex}
                onChange={(v) => patch({ duplex: v })}
                options={[
                  ['one_sided', 'একপাশে'],
                  ['two_sided', 'দুইপাশে (Two-sided)'],
                ]}
              />
            )}
          </section>

          <section className="ps-card">
            <h2>৩. কাগজের মাপ, মার্জিন ও অটো-কাট</h2>
            <Choice
              label="কাগজ"
              value={s.paperType as string}
              onChange={(v) => patch({ paperType: v })}
              options={[
                ['thermal_58', 'থার্মাল ৫৮mm'],
                ['thermal_80', 'থার্মাল ৮০mm'],
                ['a4', 'A4 পেজ'],
              ]}
            />
            {a4 && (
              <Choice
                label="ফরম্যাট"
                value={s.a4Format as string}
                onChange={(v) => patch({ a4Format: v })}
                options={[
                  ['full', '📄 পূর্ণাঙ্গ A4 ইনভয়েস'],
                  ['slip', '🧾 A4 স্লিপ রসিদ (৮০mm)'],
                ]}
              />
            )}
            {a4 && s.a4Format === 'slip' && (
              <Choice
                label="অবস্থান"
                value={s.a4Position as string}
                onChange={(v) => patch({ a4Position: v })}
                options={[
                  ['top-center', 'উপরে মাঝে'],
                  ['top-left', 'উপরে বামে'],
                  ['landscape-left', 'ল্যান্ডস্কেপ বাম'],
                ]}
              />
            )}
            <label className="ps-num">
              <span className="ps-label">মার্জিন (mm)</span>
              <input
                inputMode="numeric"
                value={toBnDigits(s.marginMm)}
                onChange={(e) => patch({ marginMm: clampMargin(readWholeNumber(e.target.value)) })}
                aria-describedby="ps-margin-range"
              />
              <small id="ps-margin-range">০–২০</small>
            </label>
            <Choice
              label="রোটেশন"
              value={s.rotation}
              onChange={(v) => patch({ rotation: v })}
              options={[0, 90, 180, 270].map((n) => [n, `${toBnDigits(n)}°`] as [number, string])}
            />
            <Switch checked={s.autoCut} onChange={(v) => patch({ autoCut: v })} label="অটো-কাট ফিড" />
            <Switch checked={s.showCutLine} onChange={(v) => patch({ showCutLine: v })} label="কাট লাইন দেখান" />
            <label className="ps-num">
              <span className="ps-label">ফিড স্পেস (mm)</span>
              <input
                type="range"
                min={4}
                max={30}
                value={Math.max(4, s.feedMarginMm)}
                onChange={(e) => patch({ feedMarginMm: clampFeed(Number(e.target.value)) })}
              />
              <input
                inputMode="numeric"
                value={toBnDigits(s.feedMarginMm)}
                onChange={(e) => patch({ feedMarginMm: clampFeed(readWholeNumber(e.target.value)) })}
              />
            </label>
          </section>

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
