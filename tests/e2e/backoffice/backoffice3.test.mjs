// The back office offline first: a supplier, a purchase of a product made
// offline with part paid, a payment to the supplier, a stock count, a partial
// return of the purchase and an expense, all saved on this machine without a network; then the network
// comes back and each change reaches the server once, with every local id
// replaced, and both sides agree on the stock and the supplier's due.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { OWNER, POS } from '../devcloud.mjs';
import { cannotRun, withCloudAndProgram } from '../harness.mjs';
import { bnNumber, openModule, screenshot, setNetworkFlag, press, typeInto, waitForChip, waitUntil } from '../pos.mjs';

const skip = cannotRun();

const ctx = withCloudAndProgram({ skip });

const OFFLINE = 'সিঙ্ক অপেক্ষায়।';

async function feedback(driver, text, ms = 10000) {
  await waitUntil(
    driver,
    async () => (await driver.findElement(By.css('.bk-page')).getText()).includes(text),
    ms,
    `the screen to show "${text}"`,
  );
}

const type = (driver, testId, value) => typeInto(driver, `[data-testid="${testId}"]`, value);

// Found and pressed in one step: a list redrawn as its data answers may
// replace the button between the two.
const click = (driver, css) => press(driver, By.css(css), 10000, `the button ${css}`);

// The list is redrawn as each search answers, so an option is found and
// clicked in one step, again until it holds.
async function pickProduct(driver, pickerId, name) {
  await type(driver, `${pickerId}-search`, name);
  await driver.wait(
    async () => {
      for (const el of await driver.findElements(By.css(`[data-testid="${pickerId}"] [data-testid="picker-option"]`))) {
        try {
          if (!(await el.getText()).startsWith(name)) continue;
          await el.click();
          return true;
        } catch {
          return false; // redrawn meanwhile
        }
      }
      return false;
    },
    10000,
    `the picker never offered ${name}`,
  );
  await driver.wait(until.elementLocated(By.css(`[data-testid="${pickerId}-chosen"]`)), 15000, `${name} was not chosen`);
}

async function blob(key) {
  const r = await ctx.app.invoke('db_get_catalog_blob', { key });
  assert.equal(r.error, undefined, r.error);
  return r.ok ? JSON.parse(r.ok) : [];
}

test('supplier, purchase, payment, stock count, return and expense made offline reach the server once each', { skip }, async () => {
  try {
    await offlineFirstFlow();
  } catch (err) {
    await screenshot(ctx.driver, 'bo3-failure').catch(() => undefined);
    throw err;
  }
});

let t0 = Date.now();
const step = (what) => console.log(`# ${((Date.now() - t0) / 1000).toFixed(0)} s: ${what}`);

async function offlineFirstFlow() {
  t0 = Date.now();
  const { app, driver } = ctx;
  let { cloud } = ctx;
  await ctx.signIn(OWNER);
  step('signed in and synced');

  // The network goes away.
  await ctx.stopCloud();
  await setNetworkFlag(driver, false);

  const tag = String(Date.now()).slice(-6);
  const productName = `E2E চাল ${tag}`;
  const supplierName = `E2E মহাজন ${tag}`;
  const expenseNote = `E2E চা ${tag}`;

  // A product made offline (what the products screen queues).
  const made = await app.invoke('db_queue_mutation', {
    mutationType: 'product_create',
    payload: { name: productName, sku: `E2E-${tag}`, selling_price: 80, purchase_price: 50, stock: 0, unit: 'kg' },
  });
  assert.equal(made.error, undefined, made.error);
  const localProductId = made.ok.entity.id;
  assert.ok(localProductId < 0, JSON.stringify(made.ok));
  await driver.executeScript("window.dispatchEvent(new CustomEvent('nuvark:desktop-catalog-updated'))");

  // A new supplier.
  await openModule(driver, 'suppliers');
  await click(driver, '[data-testid="supplier-new"]');
  await type(driver, 'supplier-name', supplierName);
  await type(driver, 'supplier-phone', '01711223344');
  await click(driver, '[data-testid="supplier-save"]');
  await feedback(driver, OFFLINE);
  const localSupplier = (await blob('suppliers')).find((s) => s.name === supplierName);
  assert.ok(localSupplier && localSupplier.id < 0, JSON.stringify(localSupplier));

  // A purchase of 10 at 50 from that supplier, 200 paid now: 300 due.
  await openModule(driver, 'purchases');
  await click(driver, '[data-testid="purchase-new"]');
  await driver.wait(until.elementLocated(By.css(`[data-testid="purchase-supplier"] option[value="${localSupplier.id}"]`)), 10000);
  await driver.findElement(By.css(`[data-testid="purchase-supplier"] option[value="${localSupplier.id}"]`)).click();
  await pickProduct(driver, 'line-product-0', productName);
  await type(driver, 'line-qty', '10');
  await type(driver, 'line-rate', '50');
  await type(driver, 'purchase-paid', '200');
  assert.equal(bnNumber(await driver.findElement(By.css('[data-testid="purchase-due-preview"]')).getText()), 300);
  await screenshot(driver, 'bo3-purchase');
  await click(driver, '[data-testid="purchase-save"]');
  await feedback(driver, 'স্থানীয় ক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।');

  // 100 paid to the supplier: 200 still due.
  await openModule(driver, 'suppliers');
  await click(driver, `[data-testid="supplier-row"][data-supplier-id="${localSupplier.id}"] [data-testid="supplier-view"]`);
  await waitUntil(
    driver,
    async () => bnNumber(await driver.findElement(By.css('[data-testid="supplier-detail-due"]')).getText()) === 300,
    10000,
    'the supplier detail to show 300 due',
  );
  await click(driver, '[data-testid="supplier-pay"]');
  await type(driver, 'supplier-pay-amount', '100');
  await click(driver, '[data-testid="supplier-pay-save"]');
  await feedback(driver, 'স্থানীয়ভাবে বাকি আদায় — সিঙ্ক অপেক্ষায়।');
  // The detail is drawn again after a payment (it reads the supplier afresh).
  await waitUntil(
    driver,
    async () => bnNumber(await driver.findElement(By.css('[data-testid="supplier-detail-due"]')).getText()) === 200,
    10000,
    'the supplier detail to show 200 due',
  );
  await click(driver, '.nv-sheet .nv-banner-close');

  // A stock count: 10 on the shelf, 7 counted.
  await openModule(driver, 'inventory');
  await click(driver, '[data-tab="adjustment"]');
  await pickProduct(driver, 'movement-product', productName);
  await waitUntil(
    driver,
    async () => (await driver.findElement(By.css('[data-testid="movement-current"]')).getText()).includes('১০'),
    10000,
    'the purchase did not raise the stock to 10',
  );
  await type(driver, 'movement-quantity', '7');
  await click(driver, '[data-testid="movement-save"]');
  await feedback(driver, 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।');

  // Two of the ten go back: 100 refunded (500 × 2 ÷ 10), all of it off the 200 still owed.
  await openModule(driver, 'purchases');
  const localPurchase = (await blob('purchases')).find((p) => p.pos_supplier_id === localSupplier.id);
  assert.ok(localPurchase && localPurchase.id < 0, JSON.stringify(localPurchase));
  await click(driver, `[data-testid="purchase-row"][data-purchase-id="${localPurchase.id}"] [data-testid="purchase-return"]`);
  await type(driver, 'return-qty', '2');
  await waitUntil(
    driver,
    async () => bnNumber(await driver.findElement(By.css('[data-testid="return-refund"]')).getText()) === 100,
    10000,
    'the refund is not 100',
  );
  await waitUntil(
    driver,
    async () => bnNumber(await driver.findElement(By.css('[data-testid="return-credit"]')).getText()) === 100,
    10000,
    'the credit is not 100',
  );
  assert.equal((await driver.findElements(By.css('[data-testid="return-cash"]'))).length, 0);
  await click(driver, '[data-testid="return-confirm"]');
  await feedback(driver, 'স্থানীয় ক্রয় ফেরত — সিঙ্ক অপেক্ষায়।');

  // An expense.
  await openModule(driver, 'expenses');
  await click(driver, '[data-testid="expense-new"]');
  await type(driver, 'expense-amount-input', '250');
  await type(driver, 'expense-description', expenseNote);
  await click(driver, '[data-testid="expense-save"]');
  await feedback(driver, 'স্থানীয় খরচ সংরক্ষিত — সিঙ্ক অপেক্ষায়।');
  await screenshot(driver, 'bo3-expense');

  const waiting = (await app.invoke('db_get_pending_mutations', {})).ok;
  assert.deepEqual(
    waiting.map((m) => m.type),
    ['product_create', 'supplier_create', 'purchase_create', 'supplier_pay_due', 'stock_movement', 'purchase_return', 'expense_create'],
  );

  // The network comes back.
  step('saved offline');
  cloud = await ctx.restartCloud();
  await setNetworkFlag(driver, true);
  await driver.wait(
    async () => (await app.invoke('db_get_pending_mutations', {})).ok.length === 0,
    120000,
    'the changes never all went up',
  );
  step('changes sent');
  await waitForChip(driver, 'synced', 60000);
  // One more cycle: nothing may go up twice.
  await driver.executeScript("window.dispatchEvent(new CustomEvent('nuvark:desktop-sync-request', { detail: { reason: 'manual' } }))");
  await waitForChip(driver, 'synced', 60000);

  const token = await cloud.login(OWNER);
  const get = async (path) => {
    const r = await cloud.call('GET', `${POS}${path}`, undefined, token);
    assert.equal(r.status, 200, JSON.stringify(r.body));
    return r.body.data ?? r.body;
  };
  const products = (await get('/inventory/stock')).filter((p) => p.name === productName);
  assert.equal(products.length, 1, 'the product reached the server once');
  const product = products[0];
  assert.equal(Number(product.stock), 5);
  const suppliers = (await get('/suppliers')).filter((s) => s.name === supplierName);
  assert.equal(suppliers.length, 1, 'the supplier reached the server once');
  const supplier = suppliers[0];
  assert.equal(Number(supplier.due_balance), 100);
  const purchases = (await get(`/purchases?search=${encodeURIComponent(supplierName)}`)).filter((p) => p.pos_supplier_id === supplier.id);
  assert.equal(purchases.length, 1, 'the purchase reached the server once');
  assert.deepEqual(
    purchases[0].items.map((i) => [i.pos_product_id, i.quantity, i.unit_price]),
    [[product.id, 10, 50]],
  );
  assert.deepEqual([purchases[0].status, Number(purchases[0].paid_amount), Number(purchases[0].due_amount)], ['partial_return', 200, 200]);
  assert.deepEqual(
    purchases[0].items.map((i) => i.returned_quantity),
    [2],
  );
  const ledger = await get(`/suppliers/${supplier.id}/ledger`);
  assert.deepEqual(ledger.map((e) => e.entry_type).sort(), ['payment_paid', 'purchase_baki', 'return_credit']);
  const counts = await get(`/inventory/adjustments?product_id=${product.id}`);
  assert.equal(counts.length, 1, 'the stock count reached the server once');
  assert.equal(Number(counts[0].stock_after), 7);
  const expenses = (await get('/expenses')).filter((e) => e.description === expenseNote);
  assert.equal(expenses.length, 1, 'the expense reached the server once');
  assert.equal(Number(expenses[0].amount), 250);

  // The local store names the server's ids and agrees on stock and due.
  const localProducts = (await app.invoke('db_get_products', {})).ok.filter((p) => p.name === productName);
  assert.deepEqual(
    localProducts.map((p) => [p.id, p.stock]),
    [[product.id, 5]],
  );
  const localSuppliers = (await blob('suppliers')).filter((s) => s.name === supplierName);
  assert.deepEqual(
    localSuppliers.map((s) => [s.id, Number(s.due_balance)]),
    [[supplier.id, 100]],
  );
  const localPurchases = (await blob('purchases')).filter((p) => p.pos_supplier_id === supplier.id || p.supplier?.name === supplierName);
  assert.ok(localPurchases.length === 1 && localPurchases[0].id > 0, JSON.stringify(localPurchases));
  assert.ok(
    localPurchases[0].items.every((i) => i.pos_product_id === product.id),
    JSON.stringify(localPurchases[0].items),
  );
  const localExpenses = (await blob('expenses')).filter((e) => e.description === expenseNote);
  assert.deepEqual(
    localExpenses.map((e) => e.id > 0),
    [true],
  );
}
