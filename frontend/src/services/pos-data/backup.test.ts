// Recognising a backup file, naming and sizing, and a cloud backup taken from
// one shop and restored into a fresh one through the program's own calls.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../../test/devcloud';
import { installPage, type Page } from '../../test/stdio-core';
import { updateSession } from '../session';
import {
  TEXT_BACKUP_TOO_LARGE,
  TEXT_JSON_UNREADABLE,
  TEXT_NOT_A_BACKUP,
  TEXT_NOT_JSON_NAME,
  TEXT_OLD_BACKUP,
  backupFileName,
  checkBackupName,
  exportPosBackup,
  formatFileSize,
  readBackupText,
  restorePosBackup,
} from './backup';

describe('backup files', () => {
  it.each([
    ['backup.JSON', 10, TEXT_NOT_JSON_NAME],
    ['backup.json.txt', 10, TEXT_NOT_JSON_NAME],
    ['backup.json', 600 * 1024 * 1024, TEXT_BACKUP_TOO_LARGE],
    ['nuvark-pos-backup-01-01-2026-0930.json', 10, null],
  ])('name %s (%d bytes) → %s', (name, size, expected) => {
    expect(checkBackupName({ name, size })).toBe(expected);
  });

  const doc = (o: unknown) => JSON.stringify(o);
  it.each([
    [doc({ format: 'nuvark-pos-backup', version: 2, ciphertext: 'abc' }), null],
    [doc({ format: 'nuvark-pos-backup', version: '2', ciphertext: 'abc' }), null],
    [doc({ format: 'nuvark-pos-backup', version: 1, ciphertext: 'abc' }), TEXT_OLD_BACKUP],
    [doc({ version: 1, products: [] }), TEXT_OLD_BACKUP],
    [doc({ format: 'nuvark-pos-backup', version: 3, ciphertext: 'abc' }), TEXT_NOT_A_BACKUP],
    [doc({ format: 'nuvark-pos-backup', version: 2, ciphertext: '' }), TEXT_NOT_A_BACKUP],
    [doc({ format: 'other', version: 2, ciphertext: 'abc' }), TEXT_NOT_A_BACKUP],
    [doc([1, 2]), TEXT_NOT_A_BACKUP],
    ['{"format": "nuvark-pos-backup", ', TEXT_JSON_UNREADABLE],
  ])('%s → %s', (text, expected) => {
    const r = readBackupText(text);
    expect(r.ok ? null : r.error).toBe(expected);
  });

  it.each([
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1024 * 1024 * 3.25, '3.3 MB'],
  ])('%d bytes read as %s', (n, s) => expect(formatFileSize(n)).toBe(s));

  it("names the file by Dhaka's date and the machine's time", () => {
    // 20:30 UTC on 31 December is already 1 January in Dhaka.
    const at = new Date(Date.UTC(2025, 11, 31, 20, 30));
    const hhmm = `${String(at.getHours()).padStart(2, '0')}${String(at.getMinutes()).padStart(2, '0')}`;
    expect(backupFileName(at)).toBe(`nuvark-pos-backup-01-01-2026-${hhmm}.json`);
  });
});

describe.skipIf(!devcloudAvailable())('a cloud backup restored into a fresh shop', () => {
  let from: Devcloud;
  let to: Devcloud;
  let page: Page;
  beforeAll(async () => {
    [from, to] = await Promise.all([startDevcloud(), startDevcloud()]);
    page = installPage();
  }, 60_000);
  afterAll(async () => {
    page?.restore();
    await Promise.all([from?.stop(), to?.stop()]);
  });

  it('brings the products and customers back, and the summary counts them', async () => {
    const a = await from.login();
    const made = await from.call(
      'POST',
      `${POS}/products`,
      { name: 'ব্যাকআপের পণ্য', barcode: '8900000099991', selling_price: 55, purchase_price: 40, stock: 7 },
      a.token,
    );
    expect(made.status).toBeLessThan(300);
    await from.call('POST', `${POS}/customers`, { name: 'ব্যাকআপ গ্রাহক', phone: '01799999991' }, a.token);

    page.localStorage.setItem('nuvark_desktop_api_url', from.url);
    await updateSession({ token: a.token, user: a.user });
    const file = await exportPosBackup();
    // What the screen writes to disk and later reads back.
    const read = readBackupText(JSON.stringify(file, null, 2));
    expect(read.ok).toBe(true);

    const b = await to.login();
    page.localStorage.setItem('nuvark_desktop_api_url', to.url);
    await updateSession({ token: b.token, user: b.user });
    const r = await restorePosBackup(read.ok ? read.backup : file, false);
    expect(r.data.products_created).toBeGreaterThanOrEqual(1);
    expect(r.data.customers_created).toBeGreaterThanOrEqual(1);
    expect(page.events.some((e) => e.type === 'nuvark:desktop-sync-request')).toBe(true);

    const list = await to.call('GET', `${POS}/products?search=${encodeURIComponent('ব্যাকআপের')}`, undefined, b.token);
    const rows = (list.body?.data ?? []) as Array<{ barcode: string; stock: number }>;
    expect(rows.map((p) => p.barcode)).toContain('8900000099991');
  }, 60_000);
});
