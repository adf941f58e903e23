// The tabs kept on this machine: the colour theme, the start page and the
// export folders (PDF, Excel; the backup folder has its own screen).
import { useEffect, useState } from 'react';
import { Link } from 'react-router-dom';
import { THEMES, readTheme, saveTheme } from '../../lib/theme';
import { readStartPage, saveStartPage, type ExportFolder, type StartPage } from '../../services/desktop-objects';
import { Button, Card } from '../../ui';

export function ThemeTab() {
  const [current, setCurrent] = useState(() => readTheme().key);
  return (
    <Card title="থিম">
      <p className="st-hint">রঙ শুধু এই কম্পিউটারে বদলায়।</p>
      <div className="st-choices" role="radiogroup" aria-label="থিম">
        {THEMES.map((t) => (
          <label key={t.key} className={`st-choice ${current === t.key ? 'on' : ''}`}>
            <input type="radio" name="theme" checked={current === t.key} onChange={() => setCurrent(saveTheme(t.key).key)} />
            <span className="st-swatch" style={{ background: t.accent }} aria-hidden="true" />
            {t.label}
          </label>
        ))}
      </div>
    </Card>
  );
}

const START_PAGES: Array<{ key: StartPage; label: string; hint: string }> = [
  { key: 'dashboard', label: 'ড্যাশবোর্ড', hint: 'আজকের বিক্রয় · বাকি · স্টক — ওভারভিউ' },
  { key: 'sell', label: 'বিক্রয়', hint: 'সরাসরি POS কাউন্টার — দ্রুত বিক্রয়' },
];

function StartPageCard() {
  const [page, setPage] = useState<StartPage | null>(null);
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void readStartPage().then((p) => live && setPage(p));
    const onChange = (e: Event) => setPage(((e as CustomEvent).detail as StartPage) ?? null);
    window.addEventListener('nuvark-pos-startup-page-change', onChange);
    return () => {
      live = false;
      window.removeEventListener('nuvark-pos-startup-page-change', onChange);
    };
  }, []);
  const choose = async (p: StartPage) => {
    try {
      setPage(await saveStartPage(p));
      setNote('খোলার পেজ সংরক্ষিত হয়েছে।');
    } catch (err) {
      setNote(String(err instanceof Error ? err.message : err));
    }
  };
  return (
    <Card title="অ্যাপ খুললে প্রথমে">
      <div className="st-choices" role="radiogroup" aria-label="খোলার পেজ">
        {START_PAGES.map((p) => (
          <label key={p.key} className={`st-choice ${page === p.key ? 'on' : ''}`}>
            <input type="radio" name="start-page" checked={page === p.key} onChange={() => void choose(p.key)} />
            <span>
              <b>{p.label}</b>
              <small className="st-hint">{p.hint}</small>
            </span>
          </label>
        ))}
      </div>
      {note && (
        <p className="st-hint" role="status">
          {note}
        </p>
      )}
    </Card>
  );
}

interface FolderOps {
  get(): Promise<ExportFolder>;
  pick(): Promise<ExportFolder | null>;
  reset(): Promise<ExportFolder>;
  open(path: string): Promise<void>;
}

/** One export-folder card: the folder in effect and pick / default / open. */
export function FolderCard({
  title,
  hint,
  ops,
  savedText,
  resetText,
}: {
  title: string;
  hint: string;
  ops: FolderOps;
  savedText: string;
  resetText: string;
}) {
  const [folder, setFolder] = useState<ExportFolder | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const run = async (fn: () => Promise<void>) => {
    setError(null);
    setNote(null);
    try {
      await fn();
    } catch (err) {
      setError(String(err instanceof Error ? err.message : err));
    }
  };
  // The card is given a fresh `ops` each render; its reader is the bridge's own, stable one.
  const get = ops.get;
  useEffect(() => {
    let live = true;
    get().then(
      (f) => live && setFolder(f),
      (err) => live && setError(String(err instanceof Error ? err.message : err)),
    );
    return () => {
      live = false;
    };
  }, [get]);
  return (
    <Card title={title}>
      <p className="st-hint">{hint}</p>
      <p className="st-folder">
        {folder ? folder.folderPath : '…'}
        {folder && !folder.isCustom ? ' (ডিফল্ট)' : ''}
      </p>
      {error && (
        <p className="st-error" role="alert">
          {error}
        </p>
      )}
      {note && (
        <p className="st-ok" role="status">
          {note}
        </p>
      )}
      <div className="st-row">
        <Button
          variant="ghost"
          onClick={() =>
            void run(async () => {
              const f = await ops.pick();
              if (!f) return;
              setFolder(f);
              setNote(savedText);
            })
          }
        >
          ফোল্ডার বেছে নিন
        </Button>
        <Button
          variant="ghost"
          disabled={!folder?.isCustom}
          onClick={() =>
            void run(async () => {
              setFolder(await ops.reset());
              setNote(resetText);
            })
          }
        >
          ডিফল্ট
        </Button>
        <Button variant="subtle" disabled={!folder} onClick={() => folder && void run(() => ops.open(folder.folderPath))}>
          ফোল্ডার খুলুন
        </Button>
      </div>
    </Card>
  );
}

function ExportFolders() {
  const pdf = typeof window !== 'undefined' ? window.__nuvarkPdf : undefined;
  if (!pdf) return null;
  return (
    <>
      <FolderCard
        title="PDF সংরক্ষণ ফোল্ডার"
        hint="রসিদ ও রিপোর্ট PDF এখানে সেভ হবে — প্রতিবার জিজ্ঞেস করবে না।"
        ops={{ get: pdf.getDir, pick: pdf.pickFolder, reset: pdf.resetDir, open: pdf.openFolder }}
        savedText="PDF ফোল্ডার সংরক্ষণ হয়েছে।"
        resetText="ডিফল্ট PDF ফোল্ডারে ফিরে এসেছে।"
      />
      <FolderCard
        title="Excel সংরক্ষণ ফোল্ডার"
        hint="রিপোর্ট Excel শীট এখানে সেভ হবে — ডাউনলোডের পর ফোল্ডারে ফাইল নির্বাচিত হবে।"
        ops={{ get: pdf.getExcelDir, pick: pdf.pickExcelFolder, reset: pdf.resetExcelDir, open: pdf.openFolder }}
        savedText="Excel ফোল্ডার সংরক্ষণ হয়েছে।"
        resetText="ডিফল্ট Excel ফোল্ডারে ফিরে এসেছে।"
      />
      <p className="st-hint">
        ব্যাকআপ ফোল্ডার আলাদা — <Link to="/dashboard/pos/backup">ব্যাকআপ সেটিংস</Link>
      </p>
    </>
  );
}

export function AppTab() {
  return (
    <div className="st-panel">
      <StartPageCard />
      <ExportFolders />
    </div>
  );
}
