// Keys taken before any screen sees them: refresh means a data refresh, not
// a page reload, and the browser's own save/print/find shortcuts do nothing.
import { EV_REFRESH, emit } from '../services/events';

export const EVENT_REFRESH = EV_REFRESH;

export function emitRefresh(): void {
  emit(EV_REFRESH);
}

export type KeyAction = 'refresh' | 'block' | null;

export function globalKeyAction(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): KeyAction {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'F5') return 'refresh';
  if ((e.ctrlKey || e.metaKey) && key === 'r') return 'refresh';
  if ((e.ctrlKey || e.metaKey) && ['s', 'p', 'f', 'g', 'h', 'j'].includes(key)) return 'block';
  if (e.altKey && (key === 'ArrowLeft' || key === 'ArrowRight')) return 'block';
  return null;
}

/** Installs the key capture and the drop guard; answers the uninstall. */
export function installGlobalKeys(): () => void {
  const onKey = (e: KeyboardEvent) => {
    const action = globalKeyAction(e);
    if (!action) return;
    e.preventDefault();
    if (action === 'refresh') emitRefresh();
  };
  // Files dropped outside a drop zone must not replace the page.
  const onDrag = (e: DragEvent) => {
    const zone = (e.target as Element | null)?.closest?.('[data-drop-zone]');
    if (!zone) {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
    }
  };
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('dragover', onDrag);
  window.addEventListener('drop', onDrag);
  return () => {
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('dragover', onDrag);
    window.removeEventListener('drop', onDrag);
  };
}
