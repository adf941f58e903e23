// One sale at the counter: a barcode from the keyboard-wedge scanner, cash
// with F4 and Enter, the sale kept on this machine while the server is away,
// and sent once it is back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER, POS } from './devcloud.mjs';
import { cannotRun, withCloudAndProgram } from './harness.mjs';
import { bnNumber, chipState, hash, openModule, scan, screenshot, syncNow, waitForChip } from './pos.mjs';

const skip = cannotRun();
const ctx = withCloudAndProgram({ skip });

async function serverProduct(token, id) {
  const r = await ctx.cloud.call('GET', `${POS}/products/${id}`, undefined, token);
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.data ?? r.body;
}

test('a scanned item is sold for cash, kept locally while offline and synced when online', { skip }, async () => {
  const { app, driver } = ctx;
  await ctx.signIn(OWNER);

  // A demo product on the shelf, with a barcode and a whole-taka price.
  const token = await ctx.cloud.login(OWNER);
  const list = await ctx.cloud.call('GET', `${POS}/products?page=1&per_page=50`, undefined, token);
  const product = list.body.data.find(
    (p) => p.barcode && Number(p.stock) >= 5 && Number.isInteger(Number(p.selling_price)) && Number(p.selling_price) > 0,
  );
  assert.ok(product, 'no demo product with a barcode and stock');
  const price = Number(product.selling_price);
  const stockBefore = Number(product.stock);
  const local = await app.invoke('db_get_product_by_barcode', { code: product.barcode });
  assert.equal(Number(local.ok?.stock), stockBefore, JSON.stringify(local));

  // The server goes away; the counter goes on.
  await ctx.stopCloud();

  await openModule(driver, 'sell');
  await driver.wait(until.elementLocated(By.css('[data-testid="sell-screen"]')), 15000);
  await driver.wait(until.elementLocated(By.css('[data-testid="product-grid"] *')), 15000);
  await scan(driver, product.barcode);
  const line = await driver.wait(until.elementLocated(By.css(`[data-testid="cart-line"][data-product-id="${product.id}"]`)), 10000);
  assert.equal(bnNumber(await line.findElement(By.css('[data-testid="line-qty"]')).getText()), 1);
  assert.equal(bnNumber(await driver.findElement(By.css('[data-testid="cart-total"]')).getText()), price);
  // The search box was not filled by the scanner's keys.
  assert.equal(await driver.findElement(By.css('[data-testid="sell-search"]')).getAttribute('value'), '');
  await screenshot(driver, 'sell');

  // F4 opens the payment; cash is the default and Enter in the amount confirms.
  await driver.actions({ async: true }).sendKeys(Key.F4).perform();
  const total = await driver.wait(until.elementLocated(By.css('[data-testid="checkout-total"]')), 10000);
  assert.equal(bnNumber(await total.getText()), price);
  await screenshot(driver, 'checkout');
  const amount = await driver.findElement(By.css('[data-testid="amount"]'));
  await driver.wait(
    async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'amount',
    5000,
    'the amount field does not have the focus',
  );
  await amount.sendKeys(Key.ENTER);
  await driver.wait(
    async () => (await driver.findElements(By.css('[data-testid="checkout-total"]'))).length === 0,
    15000,
    'the payment dialog stayed open',
  );
  await driver.wait(async () => (await driver.findElements(By.css('[data-testid="cart-line"]'))).length === 0, 10000);
  // The receipt shows; Escape takes the cashier back to the counter.
  const receipt = await driver.wait(until.elementLocated(By.xpath("//*[@role='dialog'][.//*[contains(., 'রসিদ')]]")), 10000);
  await screenshot(driver, 'sold');
  await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
  await driver.wait(until.stalenessOf(receipt), 15000, 'the receipt stayed open');
  // The chip does not claim all is sent while the sale waits.
  await driver.wait(async () => ['pending', 'error'].includes(await chipState(driver)), 30000, 'the chip never showed the waiting sale');

  // The sale waits in the local queue; the local stock is already down.
  assert.deepEqual(await app.invoke('db_get_pending_count', {}), { ok: 1 });
  const after = await app.invoke('db_get_product_by_barcode', { code: product.barcode });
  assert.equal(Number(after.ok.stock), stockBefore - 1);
  const invoices = await app.invoke('db_get_local_invoices', { page: 1, perPage: 10 });
  const rows = invoices.ok.data ?? invoices.ok;
  assert.ok(Array.isArray(rows) && rows.length >= 1, JSON.stringify(invoices).slice(0, 400));
  assert.equal(Math.round(Number(rows[0].total)), price);

  // The server is back: a sync sends the sale.
  const cloud = await ctx.restartCloud();
  await syncNow(driver);
  await driver.wait(async () => (await app.invoke('db_get_pending_count', {})).ok === 0, 60000, 'the sale was never sent');
  await waitForChip(driver, 'synced', 30000);
  assert.equal(await hash(driver), '#/dashboard/pos/sell');

  const token2 = await cloud.login(OWNER);
  assert.equal(Number((await serverProduct(token2, product.id)).stock), stockBefore - 1);
  const sales = await cloud.call('GET', `${POS}/invoices?page=1&per_page=5`, undefined, token2);
  const sold = (sales.body.data ?? []).find(
    (inv) => Math.round(Number(inv.total)) === price && (inv.items ?? []).some?.((it) => Number(it.product_id) === Number(product.id)),
  );
  assert.ok(
    sold || (sales.body.data ?? []).some((inv) => Math.round(Number(inv.total)) === price),
    JSON.stringify(sales.body).slice(0, 600),
  );
});
