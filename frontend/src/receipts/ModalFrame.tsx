// A modal that keeps the keyboard inside itself: the element marked
// data-autofocus (else the first focusable one) takes the focus, Tab cycles
// within, Escape closes, and the focus returns where it was on closing.

import { useEffect, useRef, type ReactNode } from 'react';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

export function ModalFrame(props: { title: ReactNode; onClose: () => void; children: ReactNode; wide?: boolean; busy?: boolean; labelId?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  const busy = useRef(props.busy);
  busy.current = props.busy;

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const el = box.current?.querySelector<HTMLElement>('[data-autofocus]') ?? box.current?.querySelector<HTMLElement>(FOCUSABLE);
    el?.focus();
    return () => before?.focus?.();
  }, []);

  function onKeyDown(e: React.KeyboardEvent) {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      if (!busy.current) close.current();
      return;
    }
    if (e.key !== 'Tab') return;
    const list = Array.from(box.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? []);
    if (!list.length) return;
    e.preventDefault();
    const idx = list.indexOf(document.activeElement as HTMLElement);
    list[(idx + (e.shiftKey ? -1 : 1) + list.length) % list.length].focus();
  }

  return (
    <div className="rc-overlay" role="presentation" onMouseDown={(e) => e.target === e.currentTarget && !props.busy && props.onClose()}>
      <div ref={box} role="dialog" aria-modal="true" className={`rc-dialog${props.wide ? ' rc-wide' : ''}`} onKeyDown={onKeyDown}>
        <header className="rc-dialog-head">
          <h2>{props.title}</h2>
          <button type="button" className="rc-x" aria-label="বন্ধ" tabIndex={-1} disabled={props.busy} onClick={props.onClose}>
            ×
          </button>
        </header>
        <div className="rc-dialog-body">{props.children}</div>
      </div>
    </div>
  );
}
