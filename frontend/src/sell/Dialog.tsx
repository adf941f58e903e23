// A modal dialog that keeps the keyboard inside itself: the default element
// (marked data-autofocus) or the first focusable one takes the focus on wide
// windows, Tab and the arrow keys move within it, Escape closes it, and the
// focus goes back where it was when it closes. The page behind does not scroll.

import { useEffect, useRef, type ReactNode } from 'react';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), a[href]';

let openCount = 0;

export function Dialog(props: {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  closeDisabled?: boolean;
  className?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;
  const closeDisabled = useRef(props.closeDisabled);
  closeDisabled.current = props.closeDisabled;

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    openCount++;
    document.body.style.overflow = 'hidden';
    if (window.innerWidth >= 1024) {
      const el = box.current?.querySelector<HTMLElement>('[data-autofocus]') ?? box.current?.querySelector<HTMLElement>(FOCUSABLE);
      el?.focus();
    }
    return () => {
      openCount--;
      if (openCount === 0) document.body.style.overflow = '';
      before?.focus?.();
    };
  }, []);

  function onKeyDown(e: React.KeyboardEvent) {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      if (!closeDisabled.current) onClose.current();
      return;
    }
    const list = Array.from(box.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? []).filter((el) => el.offsetParent !== null || el === document.activeElement);
    if (!list.length) return;
    const idx = list.indexOf(document.activeElement as HTMLElement);
    const target = e.target as HTMLElement;
    const inText = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
    let step = 0;
    if (e.key === 'Tab') step = e.shiftKey ? -1 : 1;
    else if (e.key === 'ArrowDown' && !(target instanceof HTMLTextAreaElement) && !(target instanceof HTMLSelectElement)) step = 1;
    else if (e.key === 'ArrowUp' && !(target instanceof HTMLTextAreaElement) && !(target instanceof HTMLSelectElement)) step = -1;
    else if (e.key === 'ArrowRight' && !inText) step = 1;
    else if (e.key === 'ArrowLeft' && !inText) step = -1;
    if (!step) return;
    e.preventDefault();
    const next = list[(idx + step + list.length) % list.length];
    next.focus();
  }

  return (
    <div className="sell-overlay" role="presentation" onMouseDown={(e) => e.target === e.currentTarget && !props.closeDisabled && props.onClose()}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        className={`sell-dialog${props.wide ? ' sell-dialog-wide' : ''} ${props.className ?? ''}`}
        onKeyDown={onKeyDown}
        data-sell-dialog
      >
        <header className="sell-dialog-head">
          <h2>{props.title}</h2>
          <button type="button" className="sell-x" aria-label="বন্ধ" disabled={props.closeDisabled} onClick={props.onClose} tabIndex={-1}>
            ×
          </button>
        </header>
        <div className="sell-dialog-body">{props.children}</div>
      </div>
    </div>
  );
}

/** Whether any sell dialog is open (shortcuts and the scanner stand aside). */
export function anyDialogOpen(): boolean {
  return openCount > 0;
}
