// Tells the user a newer desktop version exists; "পরে" shrinks the card to a
// pill for the rest of this session.
import { useEffect, useState } from 'react';
import { readDesktopVersion, type DesktopVersionInfo } from './cloud';
import { classifyServerLink, openExternal } from './links';
import { isNewerVersion } from './modules';

export const RUNNING_VERSION = '0.1.0';
export const UPDATE_CHECK_MS = 2_700_000;
export const DEFAULT_DOWNLOAD_URL = 'https://nuvark.app/download/pos';
const DEFAULT_TITLE = 'Nuvark POS — নতুন ডেস্কটপ আপডেট উপলব্ধ!';
const DEFAULT_CHANGELOG = 'পারফরম্যান্স উন্নয়ন, অফলাইন সিঙ্ক অপটিমাইজেশন ও আপডেট নোটিফিকেশন সিস্টেম যুক্ত করা হয়েছে।';

const dismissKey = (v: string) => `nuvark_dismissed_v_${v}`;
function postponed(v: string): boolean {
  try {
    return sessionStorage.getItem(dismissKey(v)) === '1';
  } catch {
    return false;
  }
}

export function UpdateNotice() {
  const [info, setInfo] = useState<DesktopVersionInfo | null>(null);
  const [small, setSmall] = useState(false);

  useEffect(() => {
    const check = () =>
      readDesktopVersion().then(
        (v) => {
          if (!v || !isNewerVersion(v.latest_version, RUNNING_VERSION)) return;
          setInfo((old) => {
            if (old?.latest_version !== v.latest_version) setSmall(postponed(v.latest_version) && !v.is_mandatory);
            return v;
          });
        },
        () => undefined,
      );
    void check();
    const t = setInterval(check, UPDATE_CHECK_MS);
    return () => clearInterval(t);
  }, []);

  if (!info) return null;
  const latest = info.latest_version;
  if (small) {
    return (
      <button type="button" className="nv-update-pill" onClick={() => setSmall(false)}>
        নতুন আপডেট প্রস্তুত (v{latest})
      </button>
    );
  }
  // Only a web address leaves the program; anything else falls back to ours.
  const target = classifyServerLink(info.download_url);
  const download = target.kind === 'external' ? target.url : DEFAULT_DOWNLOAD_URL;
  return (
    <div className="nv-update-card" role="dialog" aria-label="Update Available">
      <div className="nv-row-between">
        <strong>Update Available</strong>
        {!info.is_mandatory && (
          <button type="button" className="nv-link-btn" title="মিনিমাইজ করুন" aria-label="মিনিমাইজ করুন" onClick={() => setSmall(true)}>
            —
          </button>
        )}
      </div>
      <div className="nv-update-versions">
        v{RUNNING_VERSION} → v{latest}
      </div>
      <div className="nv-update-title">{info.title_bn?.trim() || DEFAULT_TITLE}</div>
      <p className="nv-update-log">{info.changelog_bn?.trim() || DEFAULT_CHANGELOG}</p>
      <div className="nv-row-gap">
        <button
          type="button"
          className="nv-btn nv-btn-primary"
          onClick={() => void openExternal(download).catch((e) => window.alert(e instanceof Error ? e.message : String(e)))}
        >
          ডাউনলোড ও আপডেট
        </button>
        {!info.is_mandatory && (
          <button
            type="button"
            className="nv-btn nv-btn-subtle"
            onClick={() => {
              try {
                sessionStorage.setItem(dismissKey(latest), '1');
              } catch {
                // postponed for this view only
              }
              setSmall(true);
            }}
          >
            পরে
          </button>
        )}
      </div>
    </div>
  );
}
