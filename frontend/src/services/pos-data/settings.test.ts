// The settings record as written, the logo check, and a save that is used at
// once by the cached copy and the offline blob.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../../test/stdio-core';
import { initDesktopData } from '../desktop-data';
import { peekCache, clearScreenCache } from '../screen-cache';
import { updateSession } from '../session';
import {
  TEXT_LOGO_NOT_IMAGE,
  TEXT_LOGO_TOO_LARGE,
  TEXT_SETTINGS_SAVE_OFFLINE,
  checkLogoFile,
  lowStockThreshold,
  riskDays,
  settingsForWrite,
  updatePosSettings,
} from './settings';

describe('the record as written', () => {
  it('keeps the receipt dialog off when both switches are off', () => {
    const w = settingsForWrite({ shop_name: 'দোকান', receipt: { auto_print_enabled: false, show_modal_after_sale: false } });
    expect(w.receipt).toMatchObject({ auto_print_enabled: false, show_modal_after_sale: false, print_style: 'color', theme: 'premium' });
  });

  it('fills what the server relies on', () => {
    const w = settingsForWrite({ shop_name: 'দোকান', receipt: { auto_print_enabled: true }, sms: { receipt_enabled: true } });
    expect(w).toMatchObject({
      sell_fullscreen: true,
      receipt: { auto_print_enabled: true, show_modal_after_sale: false },
      sms: { receipt_enabled: true, email_enabled: false, owner_email: '' },
      bd_gateway: { auto_verify_enabled: false },
      credit_policy: { enabled: true, default_limit: 5000, enforcement: 'warning', halkhata_risk_days: 30 },
    });
  });

  it.each([
    [0, 30],
    ['', 30],
    ['abc', 30],
    [-4, 1],
    ['45', 45],
    [900, 365],
  ])('risk days %j → %d', (given, days) => expect(riskDays(given)).toBe(days));

  it.each([
    ['', 1],
    [0, 1],
    ['7', 7],
  ])('low-stock threshold %j → %d', (given, n) => expect(lowStockThreshold(given)).toBe(n));

  it.each([
    [{ name: 'logo.png', type: 'image/png', size: 1000 }, null],
    [{ name: 'logo.svg', type: 'image/svg+xml', size: 1000 }, null],
    [{ name: 'logo.pdf', type: 'application/pdf', size: 1000 }, TEXT_LOGO_NOT_IMAGE],
    [{ name: 'logo.exe', type: 'application/octet-stream', size: 10 }, TEXT_LOGO_NOT_IMAGE],
    [{ name: 'big.jpg', type: 'image/jpeg', size: 2 * 1024 * 1024 + 1 }, TEXT_LOGO_TOO_LARGE],
  ])('logo %o → %s', (file, expected) => expect(checkLogoFile(file)).toBe(expected));
});

const ready = devcloudAvailable() && missingCommands(['db_get_catalog_blob', 'db_set_catalog_blob']).length === 0;

describe.skipIf(!ready)('saving the settings', () => {
  let dc: Devcloud;
  let core: StdioCore;
  let page: Page;
  beforeAll(async () => {
    dc = await startDevcloud();
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    initDesktopData();
    await core.invoke('db_init');
    const owner = await dc.login();
    await updateSession({ token: owner.token, user: owner.user });
  }, 60_000);
  afterAll(async () => {
    page?.restore();
    await core?.close();
    await dc?.stop();
  });

  it('puts the saved record in the cache, the offline blob and the sign-in branding at once', async () => {
    clearScreenCache();
    const r = await updatePosSettings({ shop_name: 'নতুন দোকান', receipt: { auto_print_enabled: true } });
    expect(r.data.shop_name).toBe('নতুন দোকান');
    expect((peekCache('pos-settings') as any).shop_name).toBe('নতুন দোকান');
    const blob = JSON.parse((await core.invoke('db_get_catalog_blob', { key: 'settings' })) as string);
    expect(blob.shop_name).toBe('নতুন দোকান');
    expect(blob.receipt.show_modal_after_sale).toBe(false);
    expect(JSON.parse(page.localStorage.getItem('nuvark_desktop_auth_branding')!)).toMatchObject({ shopName: 'নতুন দোকান' });
    const server = await dc.call('GET', `${POS}/settings`, undefined, (await dc.login()).token);
    expect(server.body.data.shop_name).toBe('নতুন দোকান');
  });

  it('refuses to save offline and says why', async () => {
    page.setOnline(false);
    try {
      await expect(updatePosSettings({ shop_name: 'অফলাইন' })).rejects.toThrow(TEXT_SETTINGS_SAVE_OFFLINE);
    } finally {
      page.setOnline(true);
    }
  });
});
