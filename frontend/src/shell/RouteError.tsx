// What a screen that failed shows, and the one-time banner when a screen's
// code could not be loaded.
import { useEffect, useState } from 'react';
import { isRouteErrorResponse, useNavigate, useRouteError } from 'react-router-dom';
import { POS_BASE } from './modules';

export function RouteErrorPage() {
  const error = useRouteError();
  const navigate = useNavigate();
  let detail = '';
  if (isRouteErrorResponse(error)) detail = `ত্রুটি ${error.status} ${error.statusText ?? ''}`.trim();
  else if (error instanceof Error) detail = error.message;
  else if (typeof error === 'string') detail = error;
  useEffect(() => {
    if (error) console.error('route failed:', error);
  }, [error]);
  return (
    <div className="nv-route-error" role="alert">
      <div className="nv-route-error-card">
        <div className="nv-route-error-icon" aria-hidden="true">
          ⚠️
        </div>
        <h2>পেজ লোড হয়নি</h2>
        <p>অন্য মেনু থেকে আবার চেষ্টা করুন।</p>
        {detail && <p className="nv-route-error-detail">{detail}</p>}
        <div className="nv-row-gap nv-center">
          <button type="button" className="nv-btn nv-btn-primary" onClick={() => navigate(`${POS_BASE}/sell`, { replace: true })}>
            বিক্রয়ে ফিরে যান
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={() => navigate(-1)}>
            পিছনে
          </button>
        </div>
      </div>
    </div>
  );
}

export const EVENT_CHUNK_FAILED = 'nuvark:screen-load-failed';
let bannerShown = false;

/** Shown once per window when a screen's code failed to load. */
export function ChunkFailureBanner() {
  const [show, setShow] = useState(false);
  useEffect(() => {
    const on = () => {
      if (bannerShown) return;
      bannerShown = true;
      setShow(true);
    };
    window.addEventListener(EVENT_CHUNK_FAILED, on);
    return () => window.removeEventListener(EVENT_CHUNK_FAILED, on);
  }, []);
  if (!show) return null;
  return (
    <div className="nv-chunk-banner" role="alert">
      <strong>পেজ লোড হয়নি।</strong> <span>অ্যাপ রিস্টার্ট করুন।</span>
      <button type="button" className="nv-btn nv-btn-primary" onClick={() => window.location.reload()}>
        রিস্টার্ট
      </button>
    </div>
  );
}
