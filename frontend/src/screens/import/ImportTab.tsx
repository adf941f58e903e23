// The import tab of the products screen: pick a workbook, preview it (the
// server online, the local rules offline), confirm duplicates, import with a
// progress bar, and show the result with the error report.
import { useEffect, useRef, useState } from 'react';
import { formatNumber, toBnDigits } from '../../lib/format';
import { friendlyErrorText } from '../../lib/friendly-error';
import { bustPosCatalogCache, executePosProductImport, fetchPosSettings, type ImportProgress, type Rec } from '../../services/pos-data';
import { IMPORT_COLUMNS } from '../../services/pos-data/import-rules';
import {
  downloadPosImportErrors,
  downloadPosImportTemplate,
  downloadPosProductsExport,
  previewPosProductImport,
  type ImportPreviewAnswer,
} from '../../services/pos-data/products';
import { updatePosSettings } from '../../services/pos-data/settings';
import { Banner, Button, Card } from '../../ui';
import './import.css';

type Step = 'upload' | 'importing' | 'done';
type Mode = 'skip' | 'update';

export const TEXT_PICK_FILE = 'Excel ফাইল বেছে নিন।';
export const TEXT_NOTHING_TO_IMPORT = 'ইমপোর্টযোগ্য কোনো সারি নেই — ভুল ঠিক করে আবার চেষ্টা করুন।';

export function importDoneMessage(r: { imported: number; skipped: number }): string {
  if (r.imported > 0) return `ইমপোর্ট সম্পন্ন — ${toBnDigits(r.imported)}টি পণ্য যোগ হয়েছে।`;
  if (r.skipped > 0) return `ইমপোর্ট সম্পন্ন — ${toBnDigits(r.skipped)}টি ডুপ্লিকেট এড়িয়ে গেছে। «ডুপ্লিকেট আপডেট» বেছে নিলে আপডেট হবে।`;
  return 'ইমপোর্ট সম্পন্ন হয়েছে।';
}

export function duplicateQuestion(n: number, mode: Mode): string {
  return `${toBnDigits(n)}টি ডুপ্লিকেট পাওয়া গেছে। ${mode === 'skip' ? 'এড়িয়ে যাবে' : 'আপডেট করা হবে'} — চালিয়ে যাবেন?`;
}

interface Props {
  onFeedback: (m: string) => void;
  onImported: () => void;
  /** Asks the owner; window.confirm unless a test gives another. */
  confirm?: (text: string) => boolean;
}

type Result = ImportProgress & { duration_seconds?: number; error_report_token?: string | null };

export function ImportTab({ onFeedback, onImported, confirm = (t) => window.confirm(t) }: Props) {
  const [file, setFile] = useState<File | null>(null);
  const [step, setStep] = useState<Step>('upload');
  const [mode, setMode] = useState<Mode>('skip');
  const [askFirst, setAskFirst] = useState(true);
  const [preview, setPreview] = useState<ImportPreviewAnswer | null>(null);
  const [progress, setProgress] = useState(0);
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState('');
  const [busyText, setBusyText] = useState('');
  const [options, setOptions] = useState<{ auto_create_category: boolean; auto_create_brand: boolean } | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    fetchPosSettings()
      .then((s: Rec) => {
        const imp = (s?.import ?? {}) as Rec;
        if (live)
          setOptions({ auto_create_category: imp.auto_create_category !== false, auto_create_brand: imp.auto_create_brand !== false });
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  function reset() {
    setFile(null);
    setPreview(null);
    setResult(null);
    setProgress(0);
    setError('');
    setStep('upload');
    if (inputRef.current) inputRef.current.value = '';
  }

  async function run() {
    setError('');
    if (!file) {
      setError(TEXT_PICK_FILE);
      return;
    }
    setStep('importing');
    setProgress(0);
    setBusyText('ফাইল যাচাই হচ্ছে…');
    const started = Date.now();
    try {
      const p = await previewPosProductImport({
        name: file.name,
        size: file.size,
        blob: file,
        bytes: async () => new Uint8Array(await file.arrayBuffer()),
      });
      setPreview(p);
      if (!p.summary?.valid) throw new Error(TEXT_NOTHING_TO_IMPORT);
      const dups = Number(p.summary.duplicates ?? 0);
      if (askFirst && dups > 0 && !confirm(duplicateQuestion(dups, mode))) {
        setStep('upload');
        setBusyText('');
        return;
      }
      setBusyText('ইমপোর্ট হচ্ছে…');
      const final = (await executePosProductImport(p.token, mode, (pr) => setProgress(pr.progress))) as Result;
      if (final.duration_seconds === undefined) final.duration_seconds = Math.max(1, Math.round((Date.now() - started) / 1000));
      setResult(final);
      setProgress(100);
      setStep('done');
      bustPosCatalogCache();
      onImported();
      onFeedback(importDoneMessage(final));
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
      setStep('upload');
    } finally {
      setBusyText('');
    }
  }

  async function saveOption(key: 'auto_create_category' | 'auto_create_brand', value: boolean) {
    const next = { ...(options ?? { auto_create_category: true, auto_create_brand: true }), [key]: value };
    setOptions(next);
    try {
      const current = await fetchPosSettings().catch(() => ({}) as Rec);
      await updatePosSettings({ ...current, import: { ...((current as Rec).import ?? {}), ...next } });
      onFeedback('সেটিংস সংরক্ষিত হয়েছে।');
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    }
  }

  async function downloadErrors() {
    const token = result?.error_report_token || preview?.error_report_token || preview?.token || '';
    try {
      await downloadPosImportErrors(token, preview?.local ? preview.error_rows : null);
      onFeedback('Error Report ডাউনলোড হয়েছে।');
    } catch (err) {
      setError(friendlyErrorText(err, 'network'));
    }
  }

  async function fetchFile(kind: 'template' | 'export') {
    try {
      if (kind === 'template') await downloadPosImportTemplate();
      else await downloadPosProductsExport();
      onFeedback(kind === 'template' ? 'টেমপ্লেট ডাউনলোড হয়েছে।' : 'বর্তমান পণ্য এক্সপোর্ট হয়েছে।');
    } catch (err) {
      setError(friendlyErrorText(err, 'network'));
    }
  }

  const showErrorReport = (result && result.failed > 0) || (preview && Number(preview.summary?.errors ?? 0) > 0);
  return (
    <div className="im-tab">
      <div className="im-cols">
        <Card title="কীভাবে ইমপোর্ট করবেন">
          <ol className="im-steps">
            <li>টেমপ্লেট ডাউনলোড করে পণ্যের তথ্য লিখুন।</li>
            <li>ফাইল বেছে নিন, ডুপ্লিকেট হলে কী হবে ঠিক করুন।</li>
            <li>«ইমপোর্ট করুন» চাপুন — ভুল সারি বাদ যাবে, রিপোর্টে দেখা যাবে।</li>
          </ol>
          <p className="im-limits">.xlsx বা .xls · সর্বোচ্চ ২০MB · ১০,০০০ পণ্য পর্যন্ত</p>
          <div className="im-row">
            <Button variant="subtle" onClick={() => void fetchFile('template')}>
              টেমপ্লেট ডাউনলোড
            </Button>
            <Button variant="subtle" onClick={() => void fetchFile('export')}>
              বর্তমান পণ্য এক্সপোর্ট
            </Button>
          </div>
          <h3>Excel ফাইলে যে কলাম থাকতে হবে</h3>
          <ul className="im-columns">
            {IMPORT_COLUMNS.map((c) => (
              <li key={c.header}>
                <code>{c.header}</code> — {c.bn}
                {c.required ? ' *' : ''}
              </li>
            ))}
          </ul>
        </Card>
        <Card title="ফাইল ইমপোর্ট">
          {error && (
            <Banner tone="error" onClose={() => setError('')}>
              {error}
            </Banner>
          )}
          {step !== 'done' && (
            <>
              <input
                ref={inputRef}
                type="file"
                aria-label="Excel ফাইল"
                accept=".xlsx,.xls,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,application/vnd.ms-excel"
                disabled={step === 'importing'}
                onChange={(e) => {
                  setFile(e.target.files?.[0] ?? null);
                  setPreview(null);
                  setResult(null);
                  setError('');
                }}
              />
              <fieldset className="im-mode" disabled={step === 'importing'}>
                <label>
                  <input type="radio" name="duplicate_mode" checked={mode === 'skip'} onChange={() => setMode('skip')} />
                  <b>ডুপ্লিকেট এড়িয়ে যান</b> <small>আগে থেকে থাকা বারকোড/SKU — নতুন যোগ হবে না</small>
                </label>
                <label>
                  <input type="radio" name="duplicate_mode" checked={mode === 'update'} onChange={() => setMode('update')} />
                  <b>ডুপ্লিকেট আপডেট করুন</b> <small>দাম, স্টক, ক্যাটাগরি, ব্র্যান্ড আপডেট</small>
                </label>
                <label>
                  <input type="checkbox" checked={askFirst} onChange={(e) => setAskFirst(e.target.checked)} />
                  ডুপ্লিকেট থাকলে আগে জিজ্ঞেস করুন
                </label>
                <label>
                  <input
                    type="checkbox"
                    checked={options?.auto_create_category ?? true}
                    onChange={(e) => void saveOption('auto_create_category', e.target.checked)}
                  />
                  ক্যাটাগরি না থাকলে অটো তৈরি
                </label>
                <label>
                  <input
                    type="checkbox"
                    checked={options?.auto_create_brand ?? true}
                    onChange={(e) => void saveOption('auto_create_brand', e.target.checked)}
                  />
                  ব্র্যান্ড না থাকলে অটো তৈরি
                </label>
              </fieldset>
              <Button onClick={() => void run()} disabled={step === 'importing'} data-action="import">
                {step === 'importing' ? busyText || 'ইমপোর্ট হচ্ছে…' : 'ইমপোর্ট করুন'}
              </Button>
            </>
          )}
          {step !== 'upload' && (
            <div className="im-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
              <div className="im-bar" style={{ width: `${progress}%` }} />
              <span>{toBnDigits(progress)}%</span>
            </div>
          )}
          {step === 'done' && result && (
            <div className="im-result" data-testid="import-result">
              <h3>✅ ইমপোর্ট সম্পন্ন হয়েছে</h3>
              <p>যোগ হয়েছে: {formatNumber(result.imported)}</p>
              <p>এড়িয়ে গেছে: {formatNumber(result.skipped)}</p>
              {result.failed > 0 && <p>ব্যর্থ: {formatNumber(result.failed)}</p>}
              <p>সময়: {formatNumber(result.duration_seconds ?? 1)} সেকেন্ড</p>
            </div>
          )}
          {showErrorReport && (
            <Button variant="subtle" onClick={() => void downloadErrors()}>
              Error Report ডাউনলোড
            </Button>
          )}
          {step === 'done' && (
            <Button variant="ghost" onClick={reset}>
              আরেকটি ফাইল ইমপোর্ট
            </Button>
          )}
          {preview && (
            <div className="im-preview">
              <p>
                মোট {formatNumber(preview.summary.total)} · বৈধ {formatNumber(preview.summary.valid)} · ভুল{' '}
                {formatNumber(preview.summary.errors)} · ডুপ্লিকেট {formatNumber(preview.summary.duplicates)}
              </p>
              <table className="pd-table">
                <thead>
                  <tr>
                    <th>সারি</th>
                    <th>নাম</th>
                    <th>বারকোড</th>
                    <th className="num">দাম</th>
                    <th>অবস্থা</th>
                  </tr>
                </thead>
                <tbody>
                  {(preview.preview ?? []).map((l) => (
                    <tr key={l.row} className={l.status === 'Valid' ? '' : 'im-bad'}>
                      <td>{toBnDigits(l.row)}</td>
                      <td>{String(l.name ?? '')}</td>
                      <td>{String(l.barcode ?? '')}</td>
                      <td className="num">
                        {l.selling_price === null || l.selling_price === undefined ? '' : formatNumber(l.selling_price)}
                      </td>
                      <td>{String(l.status ?? '')}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </Card>
      </div>
    </div>
  );
}
