// The backup screen: the server's encrypted cloud backup (saved into the
// backup folder inside the desktop program, downloaded in a browser), restore
// of such a file, the copy of the local SQLite store and the backup folder.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { friendlyErrorText } from '../../lib/friendly-error';
import { toBnDigits } from '../../lib/format';
import type { ExportFolder } from '../../services/desktop-objects';
import {
  backupCounts,
  backupFileName,
  checkBackupName,
  exportPosBackup,
  formatFileSize,
  readBackupText,
  restorePosBackup,
  type BackupFile,
  type RestoreResult,
} from '../../services/pos-data/backup';
import { Badge, Banner, Button, Card } from '../../ui';
import { BusyOverlay, RestoreSummary, type BusyMode } from './BackupParts';
import { FolderCard } from './FolderCard';
import './backup.css';
import { browserDownload } from '../../lib/browser-download';

export { BUSY_STEP_MS } from './BackupParts';
export const NOTICE_MS = 5_000;

const errText = (err: unknown) => friendlyErrorText(err, 'api');

export function BackupScreen() {
  const backupApi = typeof window !== 'undefined' ? window.__nuvarkBackup : undefined;
  const [busy, setBusy] = useState<BusyMode | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<{ backup: BackupFile; name: string } | null>(null);
  const [includeTx, setIncludeTx] = useState(true);
  const [confirmed, setConfirmed] = useState(false);
  const [result, setResult] = useState<{ data: RestoreResult; includeTx: boolean } | null>(null);
  const [meta, setMeta] = useState<unknown>(null);
  const [folder, setFolder] = useState<ExportFolder | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [sqlite, setSqlite] = useState<{ filePath: string; sizeBytes: number } | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const say = (t: string) => {
    setNotice(t);
    clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  };
  const readFolder = useCallback(async () => {
    if (!backupApi) return;
    try {
      setFolder(await backupApi.getDir());
    } catch (err) {
      setError(errText(err));
    }
  }, [backupApi]);
  useEffect(() => {
    void readFolder();
  }, [readFolder]);
  useEffect(() => () => clearTimeout(noticeTimer.current), []);

  const folderAction = async (fn: () => Promise<void>) => {
    setError(null);
    try {
      await fn();
    } catch (err) {
      setError(errText(err));
    }
  };

  const cloudBackup = async () => {
    setBusy('export');
    setError(null);
    setSavedPath(null);
    try {
      const file = await exportPosBackup();
      setMeta(file.meta ?? null);
      const name = backupFileName();
      const text = JSON.stringify(file, null, 2);
      if (backupApi) {
        setSavedPath(await backupApi.saveBackup(name, text));
        await readFolder();
        say('ব্যাকআপ সংরক্ষিত — সম্পূর্ণ ডেটা এনক্রিপ্টেড ফাইলে।');
      } else {
        browserDownload(new Blob([text], { type: 'application/json' }), name);
        say('ব্যাকআপ ডাউনলোড হয়েছে — ব্রাউজারের Downloads ফোল্ডারে দেখুন।');
      }
    } catch (err) {
      setError(errText(err));
    } finally {
      setBusy(null);
    }
  };

  const choose = async (file: File | undefined) => {
    setError(null);
    setResult(null);
    setConfirmed(false);
    setChosen(null);
    if (!file) return;
    const problem = checkBackupName(file);
    if (problem) {
      setError(problem);
      return;
    }
    const read = readBackupText(await file.text());
    if (!read.ok) {
      setError(read.error);
      return;
    }
    setChosen({ backup: read.backup, name: file.name });
  };

  const restore = async () => {
    if (!chosen || !confirmed) return;
    setBusy('restore');
    setError(null);
    try {
      const r = await restorePosBackup(chosen.backup, includeTx);
      setResult({ data: r.data, includeTx });
      say(r.message);
      setChosen(null);
      setConfirmed(false);
      if (fileRef.current) fileRef.current.value = '';
    } catch (err) {
      setError(errText(err));
    } finally {
      setBusy(null);
    }
  };

  const localCopy = async () => {
    if (!backupApi) return;
    setBusy('export');
    setError(null);
    try {
      const copy = await backupApi.exportLocalSqlite();
      setSqlite(copy);
      await readFolder();
      say(`লোকাল SQLite ব্যাকআপ সংরক্ষিত (${formatFileSize(copy.sizeBytes)})।`);
    } catch (err) {
      setError(errText(err));
    } finally {
      setBusy(null);
    }
  };

  const counts = backupCounts(meta);
  return (
    <div className="bk-screen">
      <header className="bk-head">
        <h1>ব্যাকআপ ও ডেটা নিরাপত্তা</h1>
        <Badge tone="green">AES-256 এনক্রিপ্টেড</Badge>
        {counts && (
          <span className="bk-last">
            সর্বশেষ স্ন্যাপশট: {toBnDigits(counts.products)} পণ্য · {toBnDigits(counts.invoices)} রসিদ
          </span>
        )}
      </header>
      {notice && (
        <Banner tone="ok" onClose={() => setNotice(null)}>
          {notice}
        </Banner>
      )}
      {error && (
        <Banner tone="error" onClose={() => setError(null)}>
          {error}
        </Banner>
      )}

      <div className="bk-cards" aria-label="ব্যাকআপে যা থাকে">
        {['পণ্য ও ক্যাটালগ', 'কাস্টমার ও খাতা', 'রসিদ ও লেনদেন', 'দোকান সেটিংস'].map((t) => (
          <div key={t} className="bk-card-mini">
            {t}
          </div>
        ))}
      </div>

      <Card title="ক্লাউড ব্যাকআপ তৈরি">
        <Button disabled={!!busy} onClick={() => void cloudBackup()}>
          {busy === 'export' ? 'প্রস্তুত হচ্ছে...' : backupApi ? 'ব্যাকআপ ফাইলে সেভ করুন' : 'ব্যাকআপ ডাউনলোড করুন'}
        </Button>
        {savedPath && backupApi && (
          <div className="bk-saved">
            <b>✓ ব্যাকআপ ফাইল সংরক্ষিত হয়েছে</b>
            <code>{savedPath}</code>
            <div className="bk-row">
              <Button variant="ghost" onClick={() => void folderAction(() => backupApi.revealFile(savedPath))}>
                ফাইল দেখান
              </Button>
              {folder && (
                <Button variant="ghost" onClick={() => void folderAction(() => backupApi.openFolder(folder.folderPath))}>
                  ফোল্ডার খুলুন
                </Button>
              )}
            </div>
          </div>
        )}
      </Card>

      <Card title="ব্যাকআপ রিস্টোর">
        <div
          className={`bk-drop ${chosen ? 'ready' : ''}`}
          role="button"
          tabIndex={0}
          onClick={() => fileRef.current?.click()}
          onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && fileRef.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void choose(e.dataTransfer.files?.[0]);
          }}
        >
          {chosen ? (
            <>
              <b>{chosen.name}</b>
              <span>✓ ফাইলটি রিস্টোরের জন্য প্রস্তুত</span>
              <span className="bk-link">বদলান</span>
            </>
          ) : (
            <>
              <span>
                ক্লিক করে ফাইল সিলেক্ট করুন<span className="bk-muted"> অথবা ড্রপ করুন</span>
              </span>
              <small>শুধুমাত্র Nuvark v2 এনক্রিপ্টেড (.json) ফাইল</small>
            </>
          )}
        </div>
        <input
          ref={fileRef}
          type="file"
          accept=".json,application/json"
          hidden
          data-testid="backup-file"
          onChange={(e) => void choose(e.target.files?.[0])}
        />
        <label className="bk-check">
          <input type="checkbox" checked={includeTx} onChange={(e) => setIncludeTx(e.target.checked)} />
          <span>
            ক্রয় ও বিক্রয় লেনদেন রিস্টোর করুন
            <small>ইনভয়েস, চালান ও খরচের রেকর্ড ফিরিয়ে আনা হবে।</small>
          </span>
        </label>
        <label className="bk-check">
          <input type="checkbox" checked={confirmed} disabled={!chosen} onChange={(e) => setConfirmed(e.target.checked)} />
          <span>
            আমি নিশ্চিত — ডেটা মার্জ করে রিস্টোর করতে চাই
            <small>বিদ্যমান ডেটার সাথে ব্যাকআপ ফাইল মার্জ হবে।</small>
          </span>
        </label>
        <Button variant="danger" disabled={!!busy || !chosen || !confirmed} onClick={() => void restore()}>
          {busy === 'restore' ? 'রিস্টোর হচ্ছে...' : 'রিস্টোর শুরু করুন'}
        </Button>
      </Card>

      {result && <RestoreSummary result={result.data} includeTransactions={result.includeTx} onClose={() => setResult(null)} />}

      {backupApi && (
        <Card title="ডেস্কটপ অফলাইন লোকাল ব্যাকআপ (SQLite)">
          <Button disabled={!!busy} onClick={() => void localCopy()}>
            {busy === 'export' ? 'ব্যাকআপ হচ্ছে...' : 'SQLite ব্যাকআপ নিন'}
          </Button>
          {sqlite && (
            <div className="bk-saved">
              <b>✓ লোকাল SQLite ব্যাকআপ সংরক্ষিত</b>
              <span>{formatFileSize(sqlite.sizeBytes)}</span>
              <code>{sqlite.filePath}</code>
              <div className="bk-row">
                <Button variant="ghost" onClick={() => void folderAction(() => backupApi.revealFile(sqlite.filePath))}>
                  ফাইল দেখান
                </Button>
                {folder && (
                  <Button variant="ghost" onClick={() => void folderAction(() => backupApi.openFolder(folder.folderPath))}>
                    ফোল্ডার খুলুন
                  </Button>
                )}
              </div>
            </div>
          )}
        </Card>
      )}

      {backupApi && <FolderCard backupApi={backupApi} folder={folder} setFolder={setFolder} folderAction={folderAction} say={say} />}

      <footer className="bk-foot">
        Nuvark সিকিউরিটি গ্যারান্টি: ব্যাকআপ ফাইলটি আপনার অ্যাকাউন্টের কী দ্বারা এনক্রিপ্ট থাকে। অন্য কারো কাছে ফাইল গেলেও ডিক্রিপ্ট করা অসম্ভব।{' '}
        <Link to="/dashboard/pos/team">টিম পারমিশন দেখুন →</Link>
      </footer>
      {busy && <BusyOverlay mode={busy} />}
    </div>
  );
}

export default BackupScreen;
