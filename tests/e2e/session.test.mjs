// A shop's day begins: the cashier and the owner sign in through the real
// sign-in screen against a fresh demo shop, the first sync fills the local
// store, the dashboard shows the server's figures; without the server the
// dashboard comes from the local store, also after a restart.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { CASHIER, OWNER, POS, devcloudAvailable, pointProgramAt, startDevcloud } from './devcloud.mjs';
import {
  chipHistory,
  dashSource,
  click,
  figure,
  hash,
  menuLabels,
  recordChip,
  refreshDashboard,
  screenshot,
  signIn,
  syncNow,
  waitForChip,
  waitForDashboard,
} from './pos.mjs';

const skip = !devcloudAvailable() && 'devcloud is not built (set NUVARK_DEVCLOUD_MAIN)';

let cloud;
const apps = [];
async function program(opts) {
  const app = await startProgram(opts);
  apps.push(app);
  return app;
}

before(async () => {
  if (!skip) cloud = await startDevcloud();
});
after(async () => {
  for (const app of apps) await app.stop();
  await cloud?.stop();
});

test("the cashier signs in and sees only the counter's part of the menu", { skip }, async () => {
  const app = await program();
  const { driver } = app;
  await pointProgramAt(app, cloud.url);
  await signIn(driver, CASHIER);
  await waitForDashboard(driver);
  const menu = await menuLabels(driver);
  assert.deepEqual(menu, ['ড্যাশবোর্ড', 'বিক্রয়', 'বিক্রয় তালিকা', 'কোটেশন', 'গ্রাহক', 'হালখাতা']);

  // Signing out asks first, then leaves the stored session empty.
  await click(driver, By.xpath("//button[normalize-space()='লগআউট']"), 'the sign-out button');
  await driver.wait(until.alertIsPresent(), 15000, 'no alert appeared');
  await (await driver.switchTo().alert()).accept();
  await driver.wait(async () => (await hash(driver)) === '#/login', 15000);
  assert.deepEqual(await app.invoke('vault_load_session', {}), { ok: null });
});

test(
  "the owner signs in, the first sync finishes, the dashboard shows the server's figures, and offline the local ones",
  { skip },
  async () => {
    const app = await program();
    const { driver } = app;
    await pointProgramAt(app, cloud.url);
    await driver.wait(until.elementLocated(By.id('signin-login')), 20000);
    await screenshot(driver, 'sign-in');

    await signIn(driver, OWNER);
    await waitForDashboard(driver);
    // The first sync pulls the whole shop and ends.
    await waitForChip(driver, 'synced', 90000);
    assert.equal(Number((await app.invoke('db_get_product_count')).ok) > 0, true);

    const menu = await menuLabels(driver);
    for (const label of ['ড্যাশবোর্ড', 'বিক্রয়', 'পণ্য', 'ক্রয়', 'রিপোর্ট', 'সেটিংস', 'ব্যাকআপ'])
      assert.ok(menu.includes(label), `${label} missing from ${menu}`);

    // A sync asked for by hand shows on the chip while it runs.
    await recordChip(driver);
    await syncNow(driver);
    await driver.wait(
      async () => {
        const seen = await chipHistory(driver);
        return seen.includes('syncing') && seen[seen.length - 1] === 'synced';
      },
      60000,
      'the chip never went from syncing to synced',
    );

    // The figures are the server's.
    const token = await cloud.login(OWNER);
    const server = (await cloud.call('GET', `${POS}/dashboard`, undefined, token)).body;
    const s = server.data && server.today_sales === undefined ? server.data : server;
    await driver.wait(async () => (await dashSource(driver)) === 'server', 20000);
    for (const name of ['today_sales', 'today_profit', 'total_customer_due', 'total_supplier_due', 'low_stock_count']) {
      assert.equal(await figure(driver, name), Math.round(Number(s[name])), name);
    }
    assert.ok(s.total_products > 0 && s.low_stock_count > 0, JSON.stringify(s).slice(0, 300));
    await screenshot(driver, 'dashboard');

    // Without the server a forced refresh ends on the local store's figures.
    await cloud.stop({ keepData: true });
    await refreshDashboard(driver);
    assert.equal(await dashSource(driver), 'local');
    const badge = await driver.findElement(By.css('.nv-dash-bar')).getText();
    assert.match(badge, /লোকাল ডেটা থেকে দেখানো হচ্ছে/);
    // The local store holds the shop's products and customers' dues.
    assert.equal(await figure(driver, 'total_customer_due'), Math.round(Number(s.total_customer_due)));
    assert.equal(await figure(driver, 'low_stock_count'), Number(s.low_stock_count));
    assert.equal(await figure(driver, 'pending_sync_count'), 0);

    // A restart without the server opens signed in, on the local figures.
    await app.stop({ keepData: true });
    const again = await program({ dataDir: app.dataDir });
    try {
      await waitForDashboard(again.driver);
      await again.driver.wait(async () => (await dashSource(again.driver)) === 'local', 20000);
      assert.equal(await figure(again.driver, 'low_stock_count'), Number(s.low_stock_count));
      assert.notEqual(await hash(again.driver), '#/login');
      const menuAgain = await menuLabels(again.driver);
      assert.deepEqual(menuAgain, menu);
    } finally {
      await again.stop();
      rmSync(app.dataDir, { recursive: true, force: true });
    }
  },
);
