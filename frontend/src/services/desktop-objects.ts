// The three objects the desktop shell's screens reach the export folders and
// the start page through: `__nuvarkBackup` (backup folder and files),
// `__nuvarkPdf` (PDF and Excel folders) and `__nuvarkAppSettings` (the page
// the program opens on). Installed at boot, only inside the desktop shell;
// outside it the screens see them missing and hide what needs them.
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { emit, type AppEventName } from './events';

export interface ExportFolder {
  folderPath: string;
  isCustom: boolean;
}

export interface LocalSqliteCopy {
  filePath: string;
  sizeBytes: number;
}

export interface BackupObject {
  getDir(): Promise<ExportFolder>;
  setDir(folderPath: string): Promise<ExportFolder>;
  pickFolder(): Promise<ExportFolder | null>;
  resetDir(): Promise<ExportFolder>;
  saveBackup(fileName: string, text: string): Promise<string>;
  exportLocalSqlite(): Promise<LocalSqliteCopy>;
  openFolder(folderPath: string): Promise<void>;
  revealFile(path: string): Promise<void>;
}

export interface PdfObject {
  getDir(): Promise<ExportFolder>;
  pickFolder(): Promise<ExportFolder | null>;
  resetDir(): Promise<ExportFolder>;
  getExcelDir(): Promise<ExportFolder>;
  pickExcelFolder(): Promise<ExportFolder | null>;
  resetExcelDir(): Promise<ExportFolder>;
  openFolder(folderPath: string): Promise<void>;
}

export type StartPage = 'sell' | 'dashboard';

export interface AppSettingsObject {
  getStartupPage(): Promise<StartPage>;
  setStartupPage(page: string): Promise<StartPage>;
}

declare global {
  interface Window {
    __nuvarkBackup?: BackupObject;
    __nuvarkPdf?: PdfObject;
    __nuvarkAppSettings?: AppSettingsObject;
  }
}

export const STARTUP_PAGE_KEY = 'nuvark-pos-startup-page';
export const EV_STARTUP_PAGE_CHANGE = 'nuvark-pos-startup-page-change' satisfies AppEventName;

/** Anything but exactly "sell" opens the dashboard. */
export function normaliseStartPage(value: unknown): StartPage {
  return typeof value === 'string' && value.trim() === 'sell' ? 'sell' : 'dashboard';
}

function folder(v: unknown): ExportFolder {
  const o = (v ?? {}) as Record<string, unknown>;
  return { folderPath: typeof o.folderPath === 'string' ? o.folderPath : '', isCustom: o.isCustom === true };
}

const maybeFolder = (v: unknown): ExportFolder | null => (v == null ? null : folder(v));

function remember(page: StartPage): StartPage {
  try {
    localStorage.setItem(STARTUP_PAGE_KEY, page);
  } catch {
    // storage full or blocked: the native settings file still holds the choice
  }
  return page;
}

export function makeBackupObject(call: typeof invoke = invoke): BackupObject {
  return {
    getDir: async () => folder(await call('backup_get_dir')),
    setDir: async (folderPath) => folder(await call('backup_set_dir', { folderPath })),
    pickFolder: async () => maybeFolder(await call('backup_pick_folder')),
    resetDir: async () => folder(await call('backup_reset_dir')),
    saveBackup: async (fileName, text) => String(await call('backup_write_file', { filename: fileName, content: text })),
    async exportLocalSqlite() {
      const r = ((await call('backup_export_local_sqlite')) ?? {}) as Record<string, unknown>;
      return { filePath: String(r.filePath ?? ''), sizeBytes: Number(r.sizeBytes) || 0 };
    },
    openFolder: async (folderPath) => void (await call('backup_open_folder', { folderPath })),
    revealFile: async (path) => void (await call('backup_reveal_file', { filePath: path })),
  };
}

export function makePdfObject(call: typeof invoke = invoke): PdfObject {
  return {
    getDir: async () => folder(await call('pdf_get_dir')),
    pickFolder: async () => maybeFolder(await call('pdf_pick_folder')),
    resetDir: async () => folder(await call('pdf_reset_dir')),
    getExcelDir: async () => folder(await call('excel_get_dir')),
    pickExcelFolder: async () => maybeFolder(await call('excel_pick_folder')),
    resetExcelDir: async () => folder(await call('excel_reset_dir')),
    openFolder: async (folderPath) => void (await call('backup_open_folder', { folderPath })),
  };
}

export function makeAppSettingsObject(call: typeof invoke = invoke): AppSettingsObject {
  // The boot step and the first route both ask; the settings file is read once
  // and every change goes through this object.
  let known: StartPage | null = null;
  return {
    async getStartupPage() {
      known ??= remember(normaliseStartPage(await call('desktop_get_startup_page')));
      return known;
    },
    async setStartupPage(page) {
      const stored = remember(normaliseStartPage(await call('desktop_set_startup_page', { page: normaliseStartPage(page) })));
      known = stored;
      emit(EV_STARTUP_PAGE_CHANGE, stored);
      return stored;
    },
  };
}

/** Puts the three objects on the window; does nothing outside the desktop shell. */
export function installDesktopObjects(): void {
  if (typeof window === 'undefined' || !isDesktopShell()) return;
  window.__nuvarkBackup = makeBackupObject();
  window.__nuvarkPdf = makePdfObject();
  window.__nuvarkAppSettings = makeAppSettingsObject();
}

/**
 * The start page: from the native settings through `__nuvarkAppSettings`, else the
 * copy in local storage (a browser, or a failed call).
 */
export async function readStartPage(): Promise<StartPage> {
  const api = typeof window !== 'undefined' ? window.__nuvarkAppSettings : undefined;
  if (api && typeof api.getStartupPage === 'function') {
    try {
      return normaliseStartPage(await api.getStartupPage());
    } catch {
      // fall back to the copy in local storage
    }
  }
  try {
    return normaliseStartPage(localStorage.getItem(STARTUP_PAGE_KEY));
  } catch {
    return 'dashboard';
  }
}

/** Saves the start page where the program reads it: the native settings inside the shell, local storage outside. */
export async function saveStartPage(page: StartPage): Promise<StartPage> {
  const api = typeof window !== 'undefined' ? window.__nuvarkAppSettings : undefined;
  if (api) return api.setStartupPage(page);
  const stored = remember(normaliseStartPage(page));
  emit(EV_STARTUP_PAGE_CHANGE, stored);
  return stored;
}
