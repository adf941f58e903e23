// The due book on the real program against devcloud: a sale on credit made at
// the counter shows as the customer's due in the due ledger and on the
// customers screen; a part of it is collected online and both lists show the
// rest at once; an item is returned from the invoice list; then, with the
// shop offline, the invoice list shows this machine's sales and the due
// ledger the pulled entries.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { OWNER, POS } from '../devcloud.mjs';
import { cannotRun, withCloudAndProgram } from '../harness.mjs';
import { bnNumber, inModule, openModule, press, screenshot, syncNow, typeInto, waitForChip } from '../pos.mjs';

const skip = cannotRun();

const ctx = withCloudAndProgram({ skip });

const rowDue = async (driver, customerId) => {
  const cell = await driver.wait(
    until.elementLocated(By.css(`[data-customer="${customerId}"] [data-testid="row-due"]`)),
    20000,
    `customer ${customerId} not listed`,
  );
  return bnNumber(await cell.getText());
};

async function waitForRowDue(driver, customerId, due, ms = 20000, { shot = true } = {}) {
  let last;
  await driver
    .wait(async () => {
      try {
        last = await rowDue(driver, customerId);
      } catch {
        return false;
      }
      return last === due;
    }, ms)
    .catch(async () => {
      const file = shot ? await screenshot(driver, `row-due-${customerId}`) : '';
      throw new Error(
        `the row never showed a due of ${due} (last ${last}${file ? `; see ${file}` : ''}); page: ${(await driver.findElement(By.css('body')).getText()).slice(0, 400)}`,
      );
    });
}

async function serverCustomer(token, id) {
  const r = await ctx.cloud.call('GET', `${POS}/customers/${id}`, undefined, token);
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.data;
}

let t0 = Date.now();
const step = (what) => console.log(`# ${((Date.now() - t0) / 1000).toFixed(0)} s: ${what}`);

// Many steps, each bounded; on a loaded machine the whole takes minutes.
test(
  'a due sale shows in the due ledger and the customer list, is collected online and returned from the invoice list; offline the local sales and ledger',
  { skip, timeout: 540_000 },
  async () => {
    t0 = Date.now();
    const { app, cloud, driver } = ctx;
    await ctx.signIn(OWNER);

    const token = await cloud.login(OWNER);
    const made = await cloud.call(
      'POST',
      `${POS}/customers`,
      { name: 'বাকি পরীক্ষা ক্রেতা', phone: '01711000111', credit_limit: null },
      token,
    );
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const customer = made.body.data;
    const list = await cloud.call('GET', `${POS}/products?page=1&per_page=50`, undefined, token);
    const product = list.body.data.find(
      (p) => Number(p.stock) >= 5 && Number.isInteger(Number(p.selling_price)) && Number(p.selling_price) >= 2,
    );
    assert.ok(product, 'no demo product with stock');
    const price = Number(product.selling_price);
    await syncNow(driver);
    await waitForChip(driver, 'synced', 60000);

    step('signed in and synced');
    // The sale on credit, queued on this machine as the counter's checkout does.
    const queued = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
     window.__NUVARK_DESKTOP__.queueSale(arguments[0]).then((r) => done({ ok: r.data }), (e) => done({ error: String(e) }));`,
      {
        status: 'completed',
        payment_method: 'due',
        paid_amount: 0,
        pos_customer_id: customer.id,
        discount: 0,
        tax_rate: 0,
        items: [{ pos_product_id: product.id, quantity: 3, unit_price: price, discount: 0 }],
      },
    );
    assert.ok(queued.ok, JSON.stringify(queued));
    const due = 3 * price;
    await syncNow(driver);
    await waitForChip(driver, 'synced', 60000);
    await driver.wait(
      async () => Number((await serverCustomer(token, customer.id)).due_balance) === due,
      30000,
      'the server never saw the due',
    );
    // A second pull brings the new due into the local store.
    await syncNow(driver);
    await waitForChip(driver, 'synced', 60000);
    await driver.wait(
      async () => {
        const local = (await app.invoke('db_get_customers')).ok ?? [];
        return local.some((c) => c.id === customer.id && c.due_balance === due);
      },
      30000,
      'the local store never got the due',
    );

    step('due sale synced and pulled');
    // The due ledger lists the customer with the due.
    await openModule(driver, 'halkhata');
    await waitForRowDue(driver, customer.id, due);
    // So does the customer list (searched by name).
    await openModule(driver, 'customers');
    await typeInto(driver, inModule('customers', 'input[aria-label="নাম বা ফোন খুঁজুন"]'), 'বাকি পরীক্ষা', 15000);
    await waitForRowDue(driver, customer.id, due);
    await screenshot(driver, 'customers-due');

    step('due shown in both lists');
    // Collecting part of it online: the rest shows at once, before any pull.
    await openModule(driver, 'halkhata');
    await waitForRowDue(driver, customer.id, due);
    await press(
      driver,
      By.xpath(`//*[@data-customer="${customer.id}"]//button[normalize-space()="জমা"]`),
      10000,
      "the row's collect button",
    );
    const paid = Math.floor(due / 2);
    await typeInto(driver, '[data-testid="collect-form"] input', String(paid));
    await press(
      driver,
      By.xpath('//*[@data-testid="collect-form"]//button[normalize-space()="জমা নিন"]'),
      10000,
      "the collect form's button",
    );
    await waitForRowDue(driver, customer.id, due - paid, 10000);
    assert.equal(Number((await serverCustomer(token, customer.id)).due_balance), due - paid);
    const local = (await app.invoke('db_get_customers')).ok.find((c) => c.id === customer.id);
    assert.equal(local.due_balance, due - paid);
    await screenshot(driver, 'halkhata-collected');

    step('collected');
    // A return from the invoice list: one of the three items back.
    await openModule(driver, 'invoices');
    const invoices = await cloud.call('GET', `${POS}/invoices?page=1&per_page=15`, undefined, token);
    const sale = invoices.body.data.find((r) => r.local_id === queued.ok.local_id);
    assert.ok(sale, 'the sale is not on the server');
    await press(
      driver,
      By.xpath(`//*[@data-invoice="${sale.invoice_number}"]//button[normalize-space()="ফেরত"]`),
      20000,
      "the invoice row's return button",
    );
    const qty = await driver.wait(until.elementLocated(By.css('input[aria-label="রিটার্ন পরিমাণ"]')), 20000);
    await press(driver, By.css('button[aria-label="বাড়ান"]'));
    assert.equal(bnNumber(await qty.getAttribute('value')), 1);
    await press(driver, By.css('.rc-dialog .rc-primary'));
    await driver.wait(
      async () => (await cloud.call('GET', `${POS}/invoices/${sale.id}`, undefined, token)).body.data.status === 'partial_return',
      20000,
      'the return never reached the server',
    );
    await driver.wait(
      async () => {
        const r = await driver.findElements(By.xpath(`//*[@data-invoice="${sale.invoice_number}"]//*[normalize-space()="আংশিক ফেরত"]`));
        return r.length > 0;
      },
      20000,
      'the list never showed the partial return',
    );
    await screenshot(driver, 'invoices-returned');

    step('returned');
    // Offline: the engine's network flag down and the server gone. A return on
    // credit lowers the due; the last pull brings that in first.
    const dueNow = Number((await serverCustomer(token, customer.id)).due_balance);
    await syncNow(driver);
    await waitForChip(driver, 'synced', 60000);
    await driver.wait(
      async () => ((await app.invoke('db_get_customers')).ok ?? []).some((c) => c.id === customer.id && c.due_balance === dueNow),
      30000,
      'the local store never got the due after the return',
    );
    await ctx.stopCloud();
    await driver.executeScript(
      `Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => false }); window.dispatchEvent(new Event('offline'));`,
    );
    await openModule(driver, 'dashboard');
    await openModule(driver, 'invoices');
    await driver.wait(
      until.elementLocated(By.css(`[data-invoice="${sale.invoice_number}"]`)),
      20000,
      "offline, the list does not show this machine's sale",
    );
    await screenshot(driver, 'invoices-offline');
    // The due ledger reads the local list and the pulled ledger. (No screenshots
    // from here: taking one of this screen offline has stalled the driver.)
    await openModule(driver, 'halkhata');
    await waitForRowDue(driver, customer.id, dueNow, 20000, { shot: false });
    await press(
      driver,
      By.xpath(`//*[@data-customer="${customer.id}"]//button[normalize-space()="খাতা"]`),
      10000,
      "the row's ledger button",
    );
    const ledger = await driver.wait(until.elementLocated(By.css('[data-testid="ledger-dialog"]')), 10000);
    await driver.wait(
      async () => (await ledger.findElements(By.css('tbody tr'))).length >= 2,
      20000,
      'offline, the ledger shows no entries',
    );
    const text = await ledger.getText();
    assert.ok(text.includes(sale.invoice_number), text);
    assert.match(text, /বাকি আদায়/);
  },
);
