// The window objects over the real core: the start page is normalised the
// same way on both sides and copied to local storage; the folder objects
// answer the core's folders.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { EV_STARTUP_PAGE_CHANGE, STARTUP_PAGE_KEY, installDesktopObjects, readStartPage } from './desktop-objects';

const ready = missingCommands(['desktop_get_startup_page', 'desktop_set_startup_page', 'backup_get_dir', 'pdf_get_dir']).length === 0;

describe.skipIf(!ready)('desktop window objects', () => {
  let core: StdioCore;
  let page: Page;
  beforeAll(() => {
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    installDesktopObjects();
  });
  afterAll(async () => {
    page?.restore();
    await core?.close();
  });

  it.each([
    ['sell', 'sell'],
    ['  sell ', 'sell'],
    ['Sell', 'dashboard'],
    ['dashboard', 'dashboard'],
    ['', 'dashboard'],
  ])('setStartupPage(%j) stores %s in the core and in local storage', async (given, stored) => {
    const api = (globalThis as any).window.__nuvarkAppSettings;
    expect(await api.setStartupPage(given)).toBe(stored);
    expect(await core.invoke('desktop_get_startup_page')).toBe(stored);
    expect(page.localStorage.getItem(STARTUP_PAGE_KEY)).toBe(stored);
    expect(page.eventsOf(EV_STARTUP_PAGE_CHANGE).at(-1)).toBe(stored);
    expect(await readStartPage()).toBe(stored);
  });

  it('falls back to local storage when the core cannot answer', async () => {
    const w = (globalThis as any).window;
    const real = w.__nuvarkAppSettings;
    w.__nuvarkAppSettings = { getStartupPage: () => Promise.reject('no core'), setStartupPage: real.setStartupPage };
    page.localStorage.setItem(STARTUP_PAGE_KEY, 'sell');
    try {
      expect(await readStartPage()).toBe('sell');
    } finally {
      w.__nuvarkAppSettings = real;
    }
  });

  it('answers the default export folders', async () => {
    const w = (globalThis as any).window;
    const backup = await w.__nuvarkBackup.getDir();
    const pdf = await w.__nuvarkPdf.getDir();
    expect(backup).toEqual({ folderPath: expect.stringMatching(/backups$/i), isCustom: false });
    expect(pdf.isCustom).toBe(false);
    expect(await w.__nuvarkPdf.pickFolder().catch((e: unknown) => String(e))).toMatch(/.+/);
  });
});
