// The counter's keyboard: the wedge scanner, watched before any other
// handler wherever the focus is, and the shortcuts, which stand aside while
// any dialog (or the phone's cart sheet) is open.

import { useEffect, useRef, type RefObject } from 'react';
import { anyDialogOpen } from '../ui/Modal';
import { WedgeDetector } from './wedge';

export interface CounterKeyActions {
  scan: (code: string) => void;
  toggleHelp: () => void;
  focusSearch: () => void;
  toggleTier: () => void;
  openCheckout: () => void;
  holdCart: () => void;
  openHeld: () => void;
  focusDiscount: () => void;
  clearAll: () => void;
  openReturn: () => void;
}

export function isTextTarget(el: EventTarget | null): el is HTMLElement {
  if (!(el instanceof HTMLElement)) return false;
  if (el.isContentEditable || el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && ['text', 'search', 'tel', 'number', 'email', 'url', 'password', ''].includes(el.type);
}

/** Puts a value back into a field the way typing would, so React sees it. */
function restoreFieldValue(el: unknown, value: string) {
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    const proto = el instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
}

export function useCounterKeys(o: {
  /** The search box handles its own Enter (a typed or scanned code). */
  searchRef: RefObject<HTMLInputElement | null>;
  /** A dialog that takes typed text (checkout, held bills, return, camera) is open. */
  scannerPaused: boolean;
  /** The phone's cart sheet is open. */
  sheetOpen: boolean;
  actions: CounterKeyActions;
}) {
  const live = useRef(o);
  live.current = o;

  useEffect(() => {
    const det = new WedgeDetector();
    const onKey = (e: KeyboardEvent) => {
      if (live.current.scannerPaused || e.isComposing) return;
      const target = e.target;
      const now = e.timeStamp || performance.now();
      // The focus moved into a field in the middle of a scan: the keys stay the scan's.
      const carried = isTextTarget(target) && det.carriesOutsideBurst(now);
      if (target === live.current.searchRef.current && !carried) return;
      const inField = isTextTarget(target) && !carried;
      const field = inField ? { target, value: (target as HTMLInputElement).value ?? '' } : undefined;
      const r = det.feed({
        key: e.key,
        time: now,
        inField,
        composing: e.isComposing,
        ctrl: e.ctrlKey,
        alt: e.altKey,
        meta: e.metaKey,
        field,
      });
      if (r.type === 'scan') {
        e.preventDefault();
        e.stopPropagation();
        // A scan never changes a field: it gets back what it held before the burst.
        if (r.restoreField && r.field) restoreFieldValue(r.field.target, r.field.value);
        live.current.actions.scan(r.code);
      } else if (carried && e.key.length === 1) {
        e.preventDefault();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || e.defaultPrevented) return;
      const inField = isTextTarget(e.target);
      const a = live.current.actions;
      if (e.key === 'F1' || (e.key === '?' && !inField)) {
        e.preventDefault();
        a.toggleHelp();
        return;
      }
      if (anyDialogOpen() || live.current.sheetOpen) return;
      const k = e.key.toLowerCase();
      const alt = e.altKey && !e.ctrlKey && !e.metaKey;
      let handled = true;
      if (e.key === 'F2' || (e.key === '/' && !inField)) a.focusSearch();
      else if (e.key === 'F3' || (alt && k === 'w')) a.toggleTier();
      else if (e.key === 'F4' || (alt && k === 'p')) a.openCheckout();
      else if (e.key === 'F7') a.holdCart();
      else if (e.key === 'F8') a.openHeld();
      else if (e.key === 'F9') a.focusDiscount();
      else if (alt && k === 'c') a.clearAll();
      else if (alt && k === 'r') a.openReturn();
      else handled = false;
      if (handled) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
