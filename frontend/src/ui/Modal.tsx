// The one modal dialog of the program. While any is open the page's own
// shortcuts stand aside (`anyDialogOpen()`), the page behind does not scroll,
// and the keyboard stays inside the top-most dialog: the element marked
// data-autofocus (else the first focusable one) takes the focus, Tab (and the
// arrow keys, where they do not move a caret or a selection) cycle within,
// Escape closes, focus that wanders out (a click or a late focus() call on the
// page behind) is brought back, and on closing the focus returns where it was.

import { useEffect, useRef, type ReactNode } from 'react';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

/** Open dialogs, the top-most last. */
const stack: HTMLElement[] = [];

/** Whether any modal dialog is open (page shortcuts and the scanner stand aside). */
export function anyDialogOpen(): boolean {
  return stack.length > 0;
}

/** The number of open modal dialogs. */
export function openDialogCount(): number {
  return stack.length;
}

function focusables(box: HTMLElement): HTMLElement[] {
  const all = Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.tabIndex >= 0 && !el.closest('[hidden]'));
  // Only what is shown can take the focus; a document without layout shows nothing, so keep all there.
  const shown = all.filter((el) => el.offsetParent !== null || el === document.activeElement);
  return shown.length ? shown : all;
}

function focusFirst(box: HTMLElement) {
  const el = box.querySelector<HTMLElement>('[data-autofocus]') ?? focusables(box)[0] ?? box;
  el.focus();
}

// Focus moving outside the top dialog is pulled back in.
function onFocusIn(e: FocusEvent) {
  const top = stack[stack.length - 1];
  const t = e.target as Node | null;
  if (!top || !t || top.contains(t)) return;
  // A dialog opened above this one (or a pop-up it owns) may take the focus.
  if (t instanceof Element && t.closest('[data-modal-allow-focus]')) return;
  focusFirst(top);
}

export interface ModalClasses {
  overlay: string;
  dialog: string;
  wide: string;
  head: string;
  close: string;
  body: string;
}

const DEFAULT_CLASSES: ModalClasses = {
  overlay: 'nv-modal-overlay',
  dialog: 'nv-modal',
  wide: 'nv-modal-wide',
  head: 'nv-modal-head',
  close: 'nv-modal-x',
  body: 'nv-modal-body',
};

export function Modal(props: {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  /** While set, Escape, the backdrop and × do not close (a save is running). */
  closeDisabled?: boolean;
  className?: string;
  /** Focus the first element only on windows at least this wide (touch screens keep the keyboard hidden). */
  autofocusMinWidth?: number;
  classes?: Partial<ModalClasses>;
  /** Extra attributes on the dialog element (test ids, markers). */
  dataAttrs?: Record<string, string>;
}) {
  const cls = { ...DEFAULT_CLASSES, ...props.classes };
  const box = useRef<HTMLDivElement>(null);
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;
  const closeDisabled = useRef(props.closeDisabled);
  closeDisabled.current = props.closeDisabled;
  const minWidth = props.autofocusMinWidth ?? 0;

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const before = document.activeElement as HTMLElement | null;
    stack.push(el);
    if (stack.length === 1) {
      document.body.style.overflow = 'hidden';
      document.addEventListener('focusin', onFocusIn);
    }
    if (window.innerWidth >= minWidth) focusFirst(el);
    return () => {
      const i = stack.lastIndexOf(el);
      if (i >= 0) stack.splice(i, 1);
      if (stack.length === 0) {
        document.body.style.overflow = '';
        document.removeEventListener('focusin', onFocusIn);
      }
      const top = stack[stack.length - 1];
      if (before && before.isConnected && (!top || top.contains(before))) before.focus?.();
      else if (top) focusFirst(top);
    };
  }, [minWidth]);

  function onKeyDown(e: React.KeyboardEvent) {
    if (e.nativeEvent.isComposing) return;
    // Only the top-most dialog answers keys.
    if (stack[stack.length - 1] !== box.current) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      if (!closeDisabled.current) onClose.current();
      return;
    }
    const target = e.target as HTMLElement;
    const inText = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
    const ownsArrows = target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
    let step = 0;
    if (e.key === 'Tab') step = e.shiftKey ? -1 : 1;
    else if (e.key === 'ArrowDown' && !ownsArrows) step = 1;
    else if (e.key === 'ArrowUp' && !ownsArrows) step = -1;
    else if (e.key === 'ArrowRight' && !inText && !ownsArrows) step = 1;
    else if (e.key === 'ArrowLeft' && !inText && !ownsArrows) step = -1;
    if (!step || !box.current) return;
    const list = focusables(box.current);
    e.preventDefault();
    if (!list.length) return;
    const idx = list.indexOf(document.activeElement as HTMLElement);
    const next = idx < 0 ? (step > 0 ? list[0] : list[list.length - 1]) : list[(idx + step + list.length) % list.length];
    next.focus();
  }

  return (
    <div
      className={cls.overlay}
      role="presentation"
      onMouseDown={(e) => e.target === e.currentTarget && !props.closeDisabled && props.onClose()}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        className={`${cls.dialog}${props.wide ? ` ${cls.wide}` : ''}${props.className ? ` ${props.className}` : ''}`}
        onKeyDown={onKeyDown}
        data-modal
        {...props.dataAttrs}
      >
        <header className={cls.head}>
          <h2>{props.title}</h2>
          <button type="button" className={cls.close} aria-label="বন্ধ" tabIndex={-1} disabled={props.closeDisabled} onClick={props.onClose}>
            ×
          </button>
        </header>
        <div className={cls.body}>{props.children}</div>
      </div>
    </div>
  );
}
