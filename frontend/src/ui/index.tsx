// Small building blocks shared by every screen, in the product's look: a
// dark navy frame, calm white cards, blue accents. The one set: the base
// pieces here, the button (Button.tsx), the modal (Modal, ModalFrame), the
// back-office controls (widgets.tsx) and their hooks (hooks.ts).
import { useEffect, useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import './ui.css';

export { Modal, anyDialogOpen, openDialogCount, type ModalClasses } from './Modal';
export { ModalFrame } from './ModalFrame';
export { errorText, useDebounced, useFeedback, useLatest, useWide, FEEDBACK_MS, SEARCH_DELAY_MS, WIDE_PX, type Feedback } from './hooks';
export { Button } from './Button';
export { AmountInput, Chip, FeedbackLine, Field, FormFooter, Pager, Tabs } from './widgets';

export function Card({
  title,
  action,
  children,
  className = '',
}: {
  title?: ReactNode;
  action?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <section className={`nv-card ${className}`}>
      {(title || action) && (
        <header className="nv-card-head">
          {title && <h2 className="nv-card-title">{title}</h2>}
          {action}
        </header>
      )}
      {children}
    </section>
  );
}

export function Spinner({ label }: { label?: string }) {
  return (
    <div className="nv-spinner-wrap" role="status" aria-live="polite">
      <span className="nv-spinner" aria-hidden="true" />
      {label && <span>{label}</span>}
    </div>
  );
}

export function Badge({
  children,
  tone = 'blue',
  title,
}: {
  children: ReactNode;
  tone?: 'blue' | 'red' | 'amber' | 'green' | 'grey';
  title?: string;
}) {
  return (
    <span className={`nv-badge nv-badge-${tone}`} title={title}>
      {children}
    </span>
  );
}

export function Banner({
  tone = 'info',
  children,
  onClose,
}: {
  tone?: 'info' | 'warn' | 'error' | 'ok';
  children: ReactNode;
  onClose?: () => void;
}) {
  return (
    <div className={`nv-banner nv-banner-${tone}`} role={tone === 'error' ? 'alert' : 'status'}>
      <div className="nv-banner-body">{children}</div>
      {onClose && (
        <button type="button" className="nv-banner-close" onClick={onClose} aria-label="বন্ধ করুন">
          ×
        </button>
      )}
    </div>
  );
}

export function EmptyState({ icon = '📭', title, hint }: { icon?: string; title: string; hint?: string }) {
  return (
    <div className="nv-empty">
      <div className="nv-empty-icon" aria-hidden="true">
        {icon}
      </div>
      <div className="nv-empty-title">{title}</div>
      {hint && <div className="nv-empty-hint">{hint}</div>}
    </div>
  );
}

export function StatCard({
  label,
  value,
  hint,
  tone = 'blue',
  icon,
}: {
  label: string;
  value: ReactNode;
  hint?: ReactNode;
  tone?: 'blue' | 'green' | 'red' | 'amber' | 'violet';
  icon?: string;
}) {
  return (
    <div className={`nv-stat nv-stat-${tone}`}>
      <div className="nv-stat-top">
        <span className="nv-stat-label">{label}</span>
        {icon && (
          <span className="nv-stat-icon" aria-hidden="true">
            {icon}
          </span>
        )}
      </div>
      <div className="nv-stat-value">{value}</div>
      {hint && <div className="nv-stat-hint">{hint}</div>}
    </div>
  );
}

/** Closes a pop-up on a click outside the given elements and on Escape. */
export function useDismiss(open: boolean, refs: RefObject<HTMLElement | null>[], onClose: () => void) {
  // Callers pass a fresh array and often a fresh callback each render; the
  // listeners read the latest of both instead of being added again each time.
  const latest = useRef({ refs, onClose });
  useLayoutEffect(() => {
    latest.current = { refs, onClose };
  });
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (latest.current.refs.some((r) => r.current && t && r.current.contains(t))) return;
      latest.current.onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current.onClose();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);
}

/** A bottom sheet (phones) or centred panel with a dimmed backdrop. */
export function Sheet({ open, title, onClose, children }: { open: boolean; title: string; onClose: () => void; children: ReactNode }) {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, onClose]);
  if (!open) return null;
  return (
    <div className="nv-sheet-backdrop" onMouseDown={onClose}>
      <div className="nv-sheet" role="dialog" aria-label={title} onMouseDown={(e) => e.stopPropagation()}>
        <div className="nv-sheet-head">
          <span>{title}</span>
          <button type="button" className="nv-banner-close" onClick={onClose} aria-label="বন্ধ করুন">
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
