// Pieces the due ledger, customers and invoice screens share: the debounced
// search, the feedback line that hides itself, the wide/narrow switch, the
// pager, the modal frame and the money field.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { digitsOnly, formatCount, toBnDigits } from '../../lib/format';
import { ModalFrame } from '../../receipts/ModalFrame';
import './backoffice.css';

export const SEARCH_DELAY_MS = 300;
export const FEEDBACK_MS = 3_000;
export const WIDE_PX = 1024;

export const errText = (err: unknown, fallback = 'সমস্যা হয়েছে'): string =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

/** `value` once it has stayed unchanged for `ms`. */
export function useDebounced<T>(value: T, ms = SEARCH_DELAY_MS): T {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export interface Feedback {
  text: string;
  tone: 'ok' | 'error';
}

/** A message that hides itself after three seconds. */
export function useFeedback(): [Feedback | null, (text: string, tone?: 'ok' | 'error') => void] {
  const [fb, setFb] = useState<Feedback | null>(null);
  useEffect(() => {
    if (!fb) return;
    const t = setTimeout(() => setFb(null), FEEDBACK_MS);
    return () => clearTimeout(t);
  }, [fb]);
  const show = useCallback((text: string, tone: 'ok' | 'error' = 'ok') => setFb({ text, tone }), []);
  return [fb, show];
}

export function FeedbackLine({ fb }: { fb: Feedback | null }) {
  if (!fb) return null;
  return (
    <div className={`bo-feedback bo-feedback-${fb.tone}`} role={fb.tone === 'error' ? 'alert' : 'status'}>
      {fb.text}
    </div>
  );
}

/** Whether the window is wide enough for tables. */
export function useWide(): boolean {
  const read = () => (typeof window === 'undefined' || typeof window.innerWidth !== 'number' ? true : window.innerWidth >= WIDE_PX);
  const [wide, setWide] = useState(read);
  useEffect(() => {
    const on = () => setWide(read());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return wide;
}

/** Keeps the latest value of a callback for handlers installed once. */
export function useLatest<T>(value: T) {
  const r = useRef(value);
  r.current = value;
  return r;
}

export function Pager(props: { page: number; lastPage: number; total: number; unit: string; onPage: (p: number) => void }) {
  const { page, lastPage, total, unit, onPage } = props;
  return (
    <div className="bo-pager">
      <span className="bo-muted">
        মোট {formatCount(total)} {unit}
      </span>
      {lastPage > 1 && (
        <span className="bo-pager-nav">
          <button type="button" className="nv-btn nv-btn-subtle" disabled={page <= 1} onClick={() => onPage(page - 1)} aria-label="আগের পাতা">
            ‹
          </button>
          <span>
            {toBnDigits(page)} / {toBnDigits(lastPage)}
          </span>
          <button type="button" className="nv-btn nv-btn-subtle" disabled={page >= lastPage} onClick={() => onPage(page + 1)} aria-label="পরের পাতা">
            ›
          </button>
        </span>
      )}
    </div>
  );
}

/** The program's modal frame: focus kept inside, Escape closes. */
export function Modal(props: { title: ReactNode; onClose: () => void; children: ReactNode; wide?: boolean; busy?: boolean }) {
  return <ModalFrame {...props} />;
}

/** A whole-taka field: keeps digits only, shows Bengali digits. */
export function AmountInput(props: { value: string; onChange: (digits: string) => void; label: string; autoFocus?: boolean; placeholder?: string; onEnter?: () => void }) {
  return (
    <label className="bo-field">
      <span>{props.label}</span>
      <input
        inputMode="numeric"
        value={toBnDigits(props.value)}
        placeholder={props.placeholder}
        data-autofocus={props.autoFocus ? true : undefined}
        onChange={(e) => props.onChange(digitsOnly(e.target.value).slice(0, 13))}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing && props.onEnter) {
            e.preventDefault();
            props.onEnter();
          }
        }}
      />
    </label>
  );
}

export function Chip(props: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={`bo-chip${props.active ? ' bo-chip-on' : ''}`} aria-pressed={props.active} onClick={props.onClick}>
      {props.children}
    </button>
  );
}
