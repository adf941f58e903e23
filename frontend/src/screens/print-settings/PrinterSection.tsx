// The printer list with its actions (choose, system preferences, properties,
// system default, remove) and the field that adds a printer by name.

import { useState } from 'react';
import type { PrintSettings } from '../../receipts/print-settings';
import type { PrinterAction } from './logic';

export function PrinterSection({
  s,
  canList,
  hasService,
  scanning,
  busy,
  onScan,
  onAct,
  onChoose,
  onRemove,
  onAdd,
}: {
  s: PrintSettings;
  canList: boolean;
  hasService: boolean;
  scanning: boolean;
  busy: string | null;
  onScan: () => void;
  onAct: (action: PrinterAction, name: string) => void;
  onChoose: (id: string, name: string) => void;
  onRemove: (id: string) => void;
  onAdd: (typed: string) => boolean;
}) {
  const [typed, setTyped] = useState('');

  function add() {
    if (onAdd(typed)) setTyped('');
  }

  return (
    <section className="ps-card">
      <div className="ps-card-head">
        <h2>১. সংযুক্ত প্রিন্টার ও কানেকশন স্ট্যাটাস</h2>
        {canList && (
          <button type="button" className="ps-btn" disabled={scanning} onClick={onScan}>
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
                  <button type="button" className="ps-printer-name" onClick={() => onChoose(p.id, p.name)} title="এই প্রিন্টারে প্রিন্ট করুন">
                    {p.name}
                  </button>
                  <span className={`ps-chip ${p.isOnline === false ? 'off' : 'on'}`}>{p.isOnline === false ? 'অফলাইন' : 'অনলাইন'}</span>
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
                  {p.isSystem && hasService && (
                    <>
                      <button type="button" className="ps-btn small" disabled={busy !== null} onClick={() => onAct('preferences', p.name)}>
                        ⚙️ প্রিন্টিং প্রেফারেন্স
                      </button>
                      <button type="button" className="ps-btn small" disabled={busy !== null} onClick={() => onAct('properties', p.name)}>
                        🛠️ প্রপার্টিজ ও শেয়ারিং
                      </button>
                      {!p.isDefault && (
                        <button type="button" className="ps-btn small" disabled={busy !== null} onClick={() => onAct('default', p.name)}>
                          🖥️ Windows ডিফল্ট করুন
                        </button>
                      )}
                    </>
                  )}
                  <button type="button" className="ps-btn small danger" onClick={() => onRemove(p.id)}>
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
  );
}
