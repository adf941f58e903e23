// The camera reader: the engine's own BarcodeDetector where it has one, the
// JavaScript reader otherwise. It stays open and adds every code it reads;
// the same code again within 650 ms is the same scan.

import { useEffect, useRef, useState } from 'react';
import { Dialog } from './Dialog';
import { unlockAudio } from './sounds';

const FORMATS = ['code_128', 'code_39', 'code_93', 'ean_13', 'ean_8', 'upc_a', 'upc_e', 'itf', 'codabar', 'qr_code'];
const FRAME_MS = 1000 / 24;
export const REPEAT_MS = 650;

interface Detector {
  detect(source: HTMLVideoElement): Promise<{ rawValue: string }[]>;
}

export function cameraErrorText(err: unknown): string {
  const name = (err as { name?: string })?.name ?? '';
  if (name === 'InsecureError') return 'নিরাপদ পেজ ছাড়া ক্যামেরা চালু করা যায় না।';
  if (name === 'NotAllowedError' || name === 'SecurityError') return 'ক্যামেরার অনুমতি দেওয়া হয়নি — অনুমতি দিয়ে আবার চেষ্টা করুন।';
  if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError') return 'কোনো ক্যামেরা পাওয়া যায়নি।';
  if (name === 'NotReadableError' || name === 'TrackStartError' || name === 'AbortError') return 'ক্যামেরা অন্য কোনো প্রোগ্রাম ব্যবহার করছে।';
  return 'ক্যামেরা চালু করা যায়নি।';
}

/** Drops a code read again within the repeat window. */
export function makeRepeatFilter(windowMs = REPEAT_MS) {
  let last = '';
  let at = -Infinity;
  return (code: string, now: number): boolean => {
    if (code === last && now - at < windowMs) return false;
    last = code;
    at = now;
    return true;
  };
}

async function openCamera(): Promise<MediaStream> {
  if (typeof window !== 'undefined' && window.isSecureContext === false)
    throw Object.assign(new Error('insecure'), { name: 'InsecureError' });
  const md = navigator.mediaDevices;
  if (!md?.getUserMedia) throw Object.assign(new Error('no camera'), { name: 'NotFoundError' });
  let lastErr: unknown;
  try {
    return await md.getUserMedia({ video: { facingMode: 'environment' }, audio: false });
  } catch (e) {
    lastErr = e;
    if ((e as { name?: string }).name === 'NotAllowedError') throw e;
  }
  const devices = (await md.enumerateDevices().catch(() => [])).filter((d) => d.kind === 'videoinput');
  for (const d of devices) {
    try {
      return await md.getUserMedia({ video: { deviceId: { exact: d.deviceId } }, audio: false });
    } catch (e) {
      lastErr = e;
    }
  }
  throw lastErr ?? Object.assign(new Error('no camera'), { name: 'NotFoundError' });
}

export function CameraSheet(props: { onCode: (code: string) => void; onClose: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const [error, setError] = useState('');
  const [attempt, setAttempt] = useState(0);
  const [manual, setManual] = useState('');
  const onCode = useRef(props.onCode);
  onCode.current = props.onCode;

  useEffect(() => {
    unlockAudio();
    let stopped = false;
    let stream: MediaStream | null = null;
    let stopReader: (() => void) | null = null;
    let frameTimer: ReturnType<typeof setTimeout> | undefined;
    const accept = makeRepeatFilter();
    const emit = (code: string) => {
      const c = code.trim();
      if (c && accept(c, performance.now())) onCode.current(c);
    };

    const start = setTimeout(async () => {
      try {
        stream = await openCamera();
        if (stopped) return;
        const v = video.current!;
        v.srcObject = stream;
        await v.play().catch(() => undefined);
        const Native = (globalThis as unknown as { BarcodeDetector?: new (o: { formats: string[] }) => Detector }).BarcodeDetector;
        if (Native) {
          const det = new Native({ formats: FORMATS });
          const tick = async () => {
            if (stopped) return;
            try {
              if (v.readyState >= 2) for (const r of await det.detect(v)) emit(r.rawValue);
            } catch {
              /* a frame that cannot be read */
            }
            frameTimer = setTimeout(tick, FRAME_MS);
          };
          void tick();
        } else {
          const { BrowserMultiFormatReader } = await import('@zxing/browser');
          if (stopped) return;
          const reader = new BrowserMultiFormatReader(undefined, { delayBetweenScanAttempts: FRAME_MS, delayBetweenScanSuccess: FRAME_MS });
          const controls = await reader.decodeFromStream(stream, v, (result) => {
            if (result) emit(result.getText());
          });
          stopReader = () => controls.stop();
        }
      } catch (e) {
        if (!stopped) setError(cameraErrorText(e));
      }
    }, 180);

    return () => {
      stopped = true;
      clearTimeout(start);
      clearTimeout(frameTimer);
      stopReader?.();
      stream?.getTracks().forEach((t) => t.stop());
    };
  }, [attempt]);

  return (
    <Dialog title="পণ্য স্ক্যান" onClose={props.onClose}>
      <p className="sell-muted">পণ্যের বারকোড ক্যামেরায় ধরুন</p>
      <video ref={video} className="sell-camera" muted playsInline />
      {error && (
        <div className="sell-error">
          {error}{' '}
          <button
            type="button"
            className="sell-btn"
            onClick={() => {
              setError('');
              setAttempt((a) => a + 1);
            }}
          >
            ক্যামেরা আবার চেষ্টা
          </button>
        </div>
      )}
      <div className="sell-amount">
        <input
          data-autofocus
          value={manual}
          placeholder="বারকোড টাইপ বা স্ক্যান করুন..."
          onChange={(e) => setManual(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && manual.trim()) {
              e.preventDefault();
              props.onCode(manual.trim());
              setManual('');
            }
          }}
        />
        <button
          type="button"
          className="sell-btn"
          onClick={() => {
            if (manual.trim()) {
              props.onCode(manual.trim());
              setManual('');
            }
          }}
        >
          যোগ
        </button>
      </div>
      <small className="sell-muted">USB স্ক্যানার হলে সার্চ বক্সে স্ক্যান করুন</small>
    </Dialog>
  );
}
