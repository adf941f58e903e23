// The back office offline: a workbook of 30 products imported while the
// server is away, one of them sold at the counter by its barcode, another's
// price edited, a sheet of stickers printed to the test queue; then the
// server returns and everything reaches it once, with the local ids replaced.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER, POS } from '../devcloud.mjs';
import { cannotRun, withCloudAndProgram } from '../harness.mjs';
import { eventually, press, scan, screenshot, syncNow, typeInto, waitForChip, waitUntil } from '../pos.mjs';

const CUPS_DIR = process.env.NUVARK_TEST_CUPS_DIR;
const skip = cannotRun({ printer: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The workbook is written with the front end's own spreadsheet library.
const requireFrontend = createRequire(new URL('../../../frontend/package.json', import.meta.url));

// Names without conjuncts, so the printed text reads back letter by letter.
const NAMES = ['আম', 'জাম', 'কলা', 'লবণ', 'চিনি', 'আটা', 'ময়দা', 'সুজি', 'ডাল', 'তেল'];
const PRODUCTS = Array.from({ length: 30 }, (_, i) => ({
  name: `${NAMES[i % NAMES.length]} ই২ই ${i + 1}`,
  barcode: `77001${String(i + 1).padStart(4, '0')}`,
  purchase: 40 + i,
  price: 60 + i,
  stock: 20,
}));

async function workbookBase64() {
  const ExcelJS = requireFrontend('exceljs');
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('পণ্য');
  ws.addRow(['Product Name', 'Barcode', 'Category', 'Unit', 'Purchase Price', 'Selling Price', 'Current Stock']);
  for (const p of PRODUCTS) ws.addRow([p.name, p.barcode, 'ই২ই মুদি', 'pcs', p.purchase, `৳${p.price}`, String(p.stock)]);
  return Buffer.from(await wb.xlsx.writeBuffer()).toString('base64');
}

// The engine's network flag, as the page reads it. The program has no switch
// for it, so the test puts its own reading in front of the engine's.
async function setEngineOnline(driver, online) {
  await driver.executeScript(
    `if (!window.__nvNetPatched) {
       Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get() { return !window.__nvForcedOffline; } });
       window.__nvNetPatched = true;
     }
     window.__nvForcedOffline = !arguments[0];
     window.dispatchEvent(new Event(arguments[0] ? 'online' : 'offline'));`,
    online,
  );
}

// In-page route change (no reload, so the network reading above stays).
async function go(driver, route) {
  await driver.executeScript('location.hash = arguments[0]', route);
}

const button = (label) => By.xpath(`//button[normalize-space()='${label}']`);
const spooled = () =>
  readdirSync(join(CUPS_DIR, 'spool'))
    .filter((n) => n.startsWith('d'))
    .map((n) => join(CUPS_DIR, 'spool', n));

const ctx = withCloudAndProgram({ skip });

test(
  'offline import of 30 products, a sale by scan, a price edit and stickers all reach the server once',
  { skip, timeout: 420_000 },
  async () => {
    const { app, driver } = ctx;
    let { cloud } = ctx;
    await ctx.signIn(OWNER);

    // The test print queue is this machine's printer.
    await go(driver, '#/dashboard/pos/settings?tab=printer');
    await press(
      driver,
      By.xpath("//button[contains(@class,'ps-printer-name') and normalize-space()='NuvarkTestPrinter']"),
      20000,
      'the test printer in the printer list',
    );
    assert.match(await driver.executeScript('return localStorage.getItem("pos-printer-settings")'), /NuvarkTestPrinter/);

    // The server goes away and the engine says so.
    await ctx.stopCloud();
    await setEngineOnline(driver, false);

    // Import the workbook on the import tab.
    await go(driver, '#/dashboard/pos/products?tab=import');
    const fileInput = 'input[type=file][aria-label="Excel ফাইল"]';
    await driver.wait(until.elementLocated(By.css(fileInput)), 20000, "the import tab's file field");
    // The file is chosen on the field as it is at that moment (found in the page, not held from before).
    await driver.executeScript(
      `const input = document.querySelector(arguments[0]);
     const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
     const dt = new DataTransfer();
     dt.items.add(new File([bytes], 'ই২ই-পণ্য.xlsx', { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }));
     input.files = dt.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
      fileInput,
      await workbookBase64(),
    );
    await press(driver, button('ইমপোর্ট করুন'), 20000, 'the import button');
    const result = await driver.wait(until.elementLocated(By.css('[data-testid="import-result"]')), 60000, 'the import never finished');
    assert.match(await result.getText(), /যোগ হয়েছে: ৩০/);
    await screenshot(driver, 'products-imported');

    const localAll = (await app.invoke('db_get_products', {})).ok;
    const local = PRODUCTS.map((p) => localAll.find((x) => x.barcode === p.barcode));
    assert.ok(
      local.every((x) => x && x.id < 0),
      'every imported product is local with a negative id',
    );
    assert.equal(local[0].name, PRODUCTS[0].name);
    assert.equal(Number(local[0].price), PRODUCTS[0].price);

    // Sell the first one by scanning its barcode.
    const sold = local[0];
    await go(driver, '#/dashboard/pos/sell');
    await driver.wait(until.elementLocated(By.css('[data-testid="product-grid"] *')), 20000);
    await scan(driver, PRODUCTS[0].barcode);
    await driver.wait(
      until.elementLocated(By.css(`[data-testid="cart-line"][data-product-id="${sold.id}"]`)),
      15000,
      'the scanned product never reached the cart',
    );
    await driver.actions({ async: true }).sendKeys(Key.F4).perform();
    await driver.wait(until.elementLocated(By.css('[data-testid="amount"]')), 10000, "the payment panel's amount field");
    await driver.wait(
      async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'amount',
      5000,
      'the amount field to take the focus',
    );
    // Enter goes where the focus is, as the cashier's key does.
    await driver.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await driver.wait(
      async () => (await driver.findElements(By.css('[data-testid="cart-line"]'))).length === 0,
      15000,
      'the sale did not complete',
    );
    const receipt = await driver
      .wait(until.elementLocated(By.xpath("//*[@role='dialog'][.//*[contains(., 'রসিদ')]]")), 10000)
      .catch(() => null);
    if (receipt) {
      await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      await driver.wait(until.stalenessOf(receipt), 15000, 'the receipt stayed open');
    }
    assert.deepEqual(await app.invoke('db_get_pending_count', {}), { ok: 1 });

    // Edit the second one's price in the product form.
    const edited = local[1];
    const newPrice = PRODUCTS[1].price + 15;
    await go(driver, '#/dashboard/pos/products?tab=products');
    await typeInto(driver, '.pd-screen input[aria-label="পণ্য খুঁজুন"]', PRODUCTS[1].barcode, 20000);
    await driver.wait(until.elementLocated(By.css(`tr[data-product-id="${edited.id}"]`)), 15000, "the searched product's row");
    await driver.wait(
      async () => (await driver.findElements(By.css('tbody tr'))).length === 1,
      10000,
      'the search did not narrow the list',
    );
    await press(driver, By.css(`tr[data-product-id="${edited.id}"] [data-action="edit"]`), 10000, "the row's edit button");
    await typeInto(driver, '[role="dialog"] input[name="selling_price"]', String(newPrice));
    await press(driver, By.css('[role="dialog"] button[type="submit"]'), 10000, "the product form's save button");
    await driver.wait(until.elementLocated(By.xpath("//*[contains(text(), 'স্থানীয়ভাবে আপডেট — সিঙ্ক অপেক্ষায়।')]")), 15000);
    assert.equal(Number((await app.invoke('db_get_product_by_barcode', { code: PRODUCTS[1].barcode })).ok.price), newPrice);

    // Five stickers of the third one on an A4 sheet.
    const labelled = PRODUCTS[2];
    await go(driver, '#/dashboard/pos/barcode');
    await typeInto(driver, '.bc-screen input[aria-label="পণ্য খুঁজুন"]', labelled.barcode, 20000);
    await press(driver, By.css(`li[data-product-id="${local[2].id}"] [data-action="queue-add"]`), 15000, "the found product's add button");
    // 1, +5, −1: five stickers.
    const entry = `li[data-queue-id="${local[2].id}"]`;
    await press(driver, By.xpath(`//li[@data-queue-id="${local[2].id}"]//button[normalize-space()='+৫']`), 5000, "the queue entry's +5");
    await press(driver, By.xpath(`//li[@data-queue-id="${local[2].id}"]//button[normalize-space()='−']`), 5000, "the queue entry's −");
    await waitUntil(
      driver,
      async () => (await driver.findElement(By.css(`${entry} input[aria-label="স্টিকার সংখ্যা"]`)).getAttribute('value')) === '5',
      5000,
      'the sticker count to read 5',
    );
    await press(driver, By.css('button[data-layout="a4_24"]'));
    await typeInto(driver, '.bc-screen label.bc-tag input', 'E2E-TAG');
    const before = new Set(spooled());
    await press(driver, By.css('[data-action="print"]'));
    await driver.wait(
      until.elementLocated(By.xpath("//*[contains(text(), 'টি স্টিকার প্রিন্টে পাঠানো হয়েছে।')]")),
      60000,
      'the print never finished',
    );
    const pdf = await eventually(
      () => spooled().find((f) => !before.has(f) && readFileSync(f).subarray(0, 5).toString() === '%PDF-'),
      'the spooled sticker sheet',
    );
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.equal((text.match(/E2E-TAG/g) ?? []).length, 5, text);
    const shots = mkdtempSync(join(tmpdir(), 'nuvark-stickers-'));
    try {
      execFileSync('pdftoppm', ['-r', '300', '-gray', '-png', '-f', '1', '-l', '1', pdf, join(shots, 'page')]);
      const png = readdirSync(shots).find((n) => n.endsWith('.png'));
      const codes = execFileSync('zbarimg', ['-q', '--raw', '-Scode128.enable', join(shots, png)], { encoding: 'utf8' })
        .trim()
        .split('\n')
        .filter(Boolean);
      // The reader reports one symbol per distinct value; the count of stickers is the tag count above.
      assert.ok(codes.length >= 1, 'no barcode decoded from the printed sheet');
      assert.ok(
        codes.every((c) => c === labelled.barcode),
        `decoded: ${codes.join(', ')}`,
      );
    } finally {
      rmSync(shots, { recursive: true, force: true });
    }
    await screenshot(driver, 'stickers-printed');

    // The server is back and the engine says so: everything goes up.
    cloud = await ctx.restartCloud();
    await setEngineOnline(driver, true);
    // A sale pushed before its product's import was accepted is refused once and
    // sent again in a later cycle with the server's id: sync until the server has it.
    const token0 = await cloud.login(OWNER);
    const serverInvoicesOf = async (productId) => {
      const list = await cloud.call('GET', `${POS}/invoices?page=1&per_page=50`, undefined, token0);
      const out = [];
      for (const inv of list.body.data ?? []) {
        const full = await cloud.call('GET', `${POS}/invoices/${inv.id}`, undefined, token0);
        if ((full.body.data?.items ?? []).some((it) => Number(it.pos_product_id) === Number(productId))) out.push(inv.id);
      }
      return out;
    };
    await eventually(
      async () => {
        const sales = (await app.invoke('db_get_pending_count', {})).ok;
        const changes = (await app.invoke('db_get_pending_mutations', {})).ok ?? [];
        const mine = (await app.invoke('db_get_product_by_barcode', { code: PRODUCTS[0].barcode })).ok;
        if (sales === 0 && changes.length === 0 && mine?.id > 0 && (await serverInvoicesOf(mine.id)).length > 0) return true;
        await syncNow(driver).catch(() => undefined);
        await sleep(5000);
        return false;
      },
      'the queued sale and changes to reach the server',
      180000,
    );
    await waitForChip(driver, 'synced', 60000);
    assert.deepEqual(await app.invoke('db_retry_failed_sales', {}), { ok: 0 }, 'no sale is left failed');
    assert.deepEqual(await app.invoke('db_retry_failed_mutations', {}), { ok: 0 }, 'no change is left failed');

    const token = await cloud.login(OWNER);
    const server = [];
    for (const p of PRODUCTS) {
      const r = await cloud.call('GET', `${POS}/products?page=1&per_page=50&search=${p.barcode}`, undefined, token);
      const hits = (r.body.data ?? []).filter((x) => x.barcode === p.barcode);
      assert.equal(hits.length, 1, `${p.barcode} reached the server ${hits.length} times`);
      server.push(hits[0]);
    }
    assert.equal(server[0].name, PRODUCTS[0].name);
    assert.equal(Number(server[0].stock), PRODUCTS[0].stock - 1);
    assert.equal(Number(server[1].selling_price ?? server[1].price), newPrice);
    assert.equal(Number(server[2].stock), PRODUCTS[2].stock);

    const withProduct = await serverInvoicesOf(server[0].id);
    assert.equal(withProduct.length, 1, 'the sale reached the server once');

    // Locally, the negative ids are gone: the products carry the server's ids.
    const after = (await app.invoke('db_get_products', {})).ok;
    for (const [i, p] of PRODUCTS.entries()) {
      const mine = after.filter((x) => x.barcode === p.barcode);
      assert.equal(mine.length, 1, `${p.barcode} is on this machine once`);
      assert.equal(mine[0].id, server[i].id);
    }
    assert.equal(after.filter((x) => x.id < 0).length, 0);
  },
);
