// The program's own right-click menu; the browser's menu never shows.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { emitRefresh } from './global-keys';
import { POS_BASE } from './modules';

interface MenuState {
  x: number;
  y: number;
  pos: boolean;
  target: Element | null;
  editable: HTMLInputElement | HTMLTextAreaElement | HTMLElement | null;
  selectedText: string;
  fieldSelection: boolean;
}

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number', '']);

function editableOf(el: Element | null): HTMLInputElement | HTMLTextAreaElement | HTMLElement | null {
  if (!el) return null;
  if (el instanceof HTMLTextAreaElement) return el.readOnly || el.disabled ? null : el;
  if (el instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(el.type) && !el.readOnly && !el.disabled ? el : null;
  const host = (el as HTMLElement).closest?.('[contenteditable=""],[contenteditable="true"]');
  return (host as HTMLElement | null) ?? null;
}

function fieldHasSelection(el: MenuState['editable']): boolean {
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    try {
      return el.selectionStart !== null && el.selectionEnd !== null && el.selectionEnd > el.selectionStart;
    } catch {
      return false; // some input types have no selection
    }
  }
  return false;
}

// Inserts text at the field's selection and tells the screen the value changed.
function insertText(el: MenuState['editable'], text: string) {
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    el.focus();
    const start = el.selectionStart ?? el.value.length;
    const end = el.selectionEnd ?? start;
    el.setRangeText(text, start, end, 'end');
    el.dispatchEvent(new Event('input', { bubbles: true }));
  } else if (el) {
    el.focus();
    document.execCommand('insertText', false, text);
  }
}

export function ContextMenu() {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const location = useLocation();
  const navigate = useNavigate();
  const inPos = location.pathname === POS_BASE || location.pathname.startsWith(`${POS_BASE}/`);

  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      e.preventDefault();
      const target = e.target as Element | null;
      const active = document.activeElement;
      const editable = editableOf(target) ?? editableOf(active);
      setMenu({
        x: e.clientX,
        y: e.clientY,
        pos: inPos,
        target,
        editable,
        selectedText: window.getSelection()?.toString() ?? '',
        fieldSelection: fieldHasSelection(editable),
      });
      setPos(null);
    };
    document.addEventListener('contextmenu', onMenu);
    return () => document.removeEventListener('contextmenu', onMenu);
  }, [inPos]);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onDown = (e: MouseEvent) => {
      if (ref.current && ref.current.contains(e.target as Node)) return;
      close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, [menu]);

  useEffect(() => setMenu(null), [location.pathname]);

  // Keep the menu at least 8 px inside the window.
  useLayoutEffect(() => {
    if (!menu || !ref.current) return;
    const r = ref.current.getBoundingClientRect();
    const left = Math.max(8, Math.min(menu.x, window.innerWidth - r.width - 8));
    const top = Math.max(8, Math.min(menu.y, window.innerHeight - r.height - 8));
    setPos({ left, top });
  }, [menu]);

  if (!menu) return null;
  const hasText = menu.selectedText.length > 0 || menu.fieldSelection;
  const showEdit = hasText || menu.editable !== null;
  const run = (fn: () => void) => () => {
    setMenu(null);
    fn();
  };
  const copy = () => {
    if (menu.editable) menu.editable.focus();
    if (!document.execCommand('copy') && menu.selectedText) void navigator.clipboard?.writeText(menu.selectedText).catch(() => undefined);
  };
  const cut = () => {
    menu.editable?.focus();
    document.execCommand('cut');
  };
  const paste = () => {
    const el = menu.editable;
    const read = navigator.clipboard?.readText?.();
    if (read)
      void read.then(
        (text) => insertText(el, text),
        () => undefined,
      );
  };
  const selectAll = () => {
    const el = menu.editable;
    if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
      el.focus();
      el.select();
    } else if (el) {
      el.focus();
      document.execCommand('selectAll');
    } else {
      document.execCommand('selectAll');
    }
  };
  const go = (path: string) => navigate(path);

  return (
    <div
      ref={ref}
      className="nv-ctx"
      role="menu"
      style={{ left: pos?.left ?? menu.x, top: pos?.top ?? menu.y, visibility: pos ? 'visible' : 'hidden' }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {menu.pos && <div className="nv-ctx-head">Nuvark POS সফটওয়্যার মেনু</div>}
      {(showEdit || !menu.pos) && (
        <>
          <Item label={menu.pos ? 'কপি (Copy)' : 'কপি'} hint="Ctrl+C" disabled={!hasText} onClick={run(copy)} />
          <Item
            label={menu.pos ? 'কাটুন (Cut)' : 'কাটুন'}
            hint="Ctrl+X"
            disabled={!(menu.editable && menu.fieldSelection)}
            onClick={run(cut)}
          />
          <Item label={menu.pos ? 'পেস্ট (Paste)' : 'পেস্ট'} hint="Ctrl+V" disabled={!menu.editable} onClick={run(paste)} />
          <Item
            label={menu.pos ? 'সব নির্বাচন (Select All)' : 'সব নির্বাচন'}
            hint="Ctrl+A"
            disabled={!(menu.editable || menu.selectedText)}
            onClick={run(selectAll)}
          />
        </>
      )}
      {menu.pos ? (
        <>
          {showEdit && <div className="nv-ctx-sep" />}
          <Item label="দ্রুত বিক্রয় স্ক্রিন (Sell)" hint="F2" onClick={run(() => go(`${POS_BASE}/sell`))} />
          <Item label="ইনভয়েস ও রসিদ (Invoices)" onClick={run(() => go(`${POS_BASE}/invoices`))} />
          <Item label="পণ্য স্টক ও মূল্য (Products)" onClick={run(() => go(`${POS_BASE}/products`))} />
          <Item label="গ্রাহক খাতা (Customers)" onClick={run(() => go(`${POS_BASE}/customers`))} />
          <Item label="বাকির হালখাতা (Halkhata)" onClick={run(() => go(`${POS_BASE}/halkhata`))} />
          <div className="nv-ctx-sep" />
          <Item label="রিফ্রেশ / রিলোড (Refresh)" hint="F5" onClick={run(() => window.location.reload())} />
        </>
      ) : (
        <Item label="রিফ্রেশ (ডাটা সিঙ্ক)" hint="F5" onClick={run(emitRefresh)} />
      )}
    </div>
  );
}

function Item({ label, hint, disabled, onClick }: { label: string; hint?: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="nv-ctx-item"
      disabled={disabled}
      // Keep the focus (and the selection) in the field the menu acts on.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      <span>{label}</span>
      {hint && <kbd>{hint}</kbd>}
    </button>
  );
}
