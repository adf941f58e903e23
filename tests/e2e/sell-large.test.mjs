// The counter of a large shop on the real program: the store holds the
// catalogue and the page asks it for the rows it shows. The line between a
// small and a large shop is lowered for the demo shop, so a search, a scan and
// a sale run through the store's paged list.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER } from './devcloud.mjs';
import { cannotRun, withCloudAndProgram } from './harness.mjs';
import { bnNumber, openModule, scan, screenshot, waitUntil } from './pos.mjs';

const skip = cannotRun();

const ctx = withCloudAndProgram({ skip });

const GRID = '[data-testid="product-grid"]';
const tileIds = (driver) =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('${GRID} .sell-tile[data-product-id]')).map((t) => Number(t.dataset.productId))`,
  );

// Whether the page shows `css`, asked by a script: right after a scan that went
// to the store, the driver's own element search was seen to hang for its full
// minute on this machine while the page answered scripts at once.
const present = (driver, css) => driver.executeScript('return !!document.querySelector(arguments[0])', css);

test('a large shop searches, scans and sells through the store', { skip }, async () => {
  const { app, driver } = ctx;
  await ctx.signIn(OWNER);
  const count = (await app.invoke('db_get_product_count', {})).ok;
  assert.ok(count > 20, `the demo shop has ${count} products`);
  // Any shop above ten products counts as large from here on.
  await driver.executeScript("localStorage.setItem('nuvark_counter_store_above', '10')");

  await openModule(driver, 'sell');
  await driver.wait(
    until.elementLocated(By.css(`${GRID}[data-source="store"] .sell-tile[data-product-id]`)),
    15000,
    'the grid drawn from the store',
  );
  // The page holds only the rows in view: fewer tiles than the shop has products.
  const shown = await tileIds(driver);
  assert.ok(shown.length > 0 && shown.length < count, `${shown.length} tiles for ${count} products`);

  // A product with a barcode and stock, as the store holds it.
  const page = (await app.invoke('db_counter_products', { offset: 0, limit: 200 })).ok;
  assert.equal(page.total, count);
  const product = page.products.find((p) => p.barcode && Number(p.stock) >= 3 && p.name.trim().length >= 3);
  assert.ok(product, 'no product with a barcode and stock');

  // A search shows what the store finds for it.
  const term = product.name.slice(0, Math.min(product.name.length, 8));
  const found = (await app.invoke('db_counter_products', { search: term.toLowerCase(), offset: 0, limit: 200 })).ok;
  const search = await driver.findElement(By.css('[data-testid="sell-search"]'));
  await search.sendKeys(term);
  await waitUntil(
    driver,
    async () => {
      const ids = await tileIds(driver);
      return ids.length > 0 && ids.every((id, i) => id === found.products[i]?.id);
    },
    15000,
    `the grid to list the store's ${found.total} products for "${term}"`,
  );
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
  await waitUntil(driver, async () => (await search.getAttribute('value')) === '', 10000, 'the search box to empty');

  // A scan finds the product in the store; the sale takes one off its stock.
  await scan(driver, product.barcode);
  await waitUntil(driver, () => present(driver, `[data-testid="cart-line"][data-product-id="${product.id}"]`), 10000, 'the scanned line');
  await driver.actions({ async: true }).sendKeys(Key.F4).perform();
  const amount = await driver.wait(until.elementLocated(By.css('[data-testid="amount"]')), 10000, 'the payment dialog');
  await driver.wait(
    async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'amount',
    5000,
    'the amount field to take the focus',
  );
  await amount.sendKeys(Key.ENTER);
  await waitUntil(driver, async () => !(await present(driver, '[data-testid="cart-line"]')), 10000, 'the cart to empty');
  await screenshot(driver, 'sell-large-sold');
  await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
  await waitUntil(driver, async () => !(await present(driver, '[role="dialog"]')), 15000, 'the receipt to close');

  const after = (await app.invoke('db_get_product_by_barcode', { code: product.barcode })).ok;
  assert.equal(Number(after.stock), Number(product.stock) - 1);
  // The tile shows the stock the sale left, read back from the store.
  await search.sendKeys(product.barcode);
  await waitUntil(
    driver,
    async () => {
      const text = await driver.executeScript(
        `return document.querySelector('${GRID} .sell-tile[data-product-id="${product.id}"] .sell-tile-stock')?.textContent ?? ''`,
      );
      return bnNumber(text) === Number(after.stock);
    },
    15000,
    `the tile to show the stock left (${after.stock})`,
  );
});
