// A sale at the counter of the real program, its receipt printed silently to
// the test print queue (whose spool keeps the PDF the print engine made), and
// the return of one item of that sale against the stand-in cloud.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER, POS } from './devcloud.mjs';
import { cannotRun, withCloudAndProgram } from './harness.mjs';
import { click as clickOn, eventually } from './pos.mjs';

const CUPS_DIR = process.env.NUVARK_TEST_CUPS_DIR;
const skip = cannotRun({ printer: true });

const BN = '০১২৩৪৫৬৭৮৯';
const bnDigits = (n) => String(n).replace(/[0-9]/g, (d) => BN[Number(d)]);
// Text read back from a PDF loses the order of pre-base vowel signs and the
// parts of conjuncts (the glyphs are shaped; the extraction cannot rebuild
// the letters), so the receipt text is compared by its base letters, and the
// names compared are free of conjuncts.
const skeleton = (t) => t.replace(/[\u0981-\u0983\u09BC\u09BE-\u09CD\u09D7\u200C\u200D\s]/g, '');
const SHOP_NAME = 'নবীন বাজার দোকান';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const spooled = () =>
  readdirSync(join(CUPS_DIR, 'spool'))
    .filter((n) => n.startsWith('d'))
    .map((n) => join(CUPS_DIR, 'spool', n));
const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
function pageSizeMm(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const m = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  const pages = Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? NaN);
  return m ? { width: (Number(m[1]) * 25.4) / 72, height: (Number(m[2]) * 25.4) / 72, pages } : { width: NaN, height: NaN, pages };
}
const pageWidthMm = (file) => pageSizeMm(file).width;

const ctx = withCloudAndProgram({ skip });

const button = (label) => By.xpath(`//button[normalize-space()='${label}']`);

const click = (locator) => clickOn(ctx.driver, locator);

async function localProduct(id) {
  const r = await ctx.app.invoke('db_get_products', {});
  return (r.ok ?? []).find((p) => p.id === id);
}

test('a sale prints its 80 mm receipt silently, and a return of one item restores the stock', { skip }, async () => {
  const { app, cloud, driver } = ctx;

  // The shop's name, as the receipt will print it.
  const token = await cloud.login(OWNER);
  const current = await cloud.call('GET', `${POS}/settings`, undefined, token);
  const put = await cloud.call('PUT', `${POS}/settings`, { ...(current.body.data ?? current.body), shop_name: SHOP_NAME }, token);
  assert.equal(put.status, 200, JSON.stringify(put.body));

  await ctx.signIn(OWNER);

  // The sign-in pull fills the local store; take a product with a barcode and stock.
  const product = await eventually(async () => {
    const r = await app.invoke('db_get_products', {});
    return (r.ok ?? []).find(
      (p) => p.barcode && !/\u09CD/.test(p.name) && Number(p.stock) >= 5 && Number.isInteger(Number(p.price)) && Number(p.price) > 0,
    );
  }, 'the catalogue pull');
  const stockBefore = Number(product.stock);

  // The printer tab of the settings screen lists the test queue; choose it.
  await driver.get('app://localhost/#/dashboard/pos/settings?tab=printer');
  await click(By.xpath("//button[contains(@class,'ps-printer-name') and normalize-space()='NuvarkTestPrinter']"));
  const chosen = await driver.executeScript('return localStorage.getItem("pos-printer-settings")');
  assert.match(chosen, /NuvarkTestPrinter/);

  // Two of the product by its barcode, paid in cash.
  await driver.get('app://localhost/#/dashboard/pos/sell');
  const search = await driver.wait(until.elementLocated(By.css('[data-testid=sell-search]')), 20000);
  await driver.wait(
    async () =>
      (await localProduct(product.id)) !== undefined && (await driver.findElements(By.css('[data-testid=product-grid] *'))).length > 0,
    20000,
  );
  for (let i = 0; i < 2; i++) {
    await search.sendKeys(product.barcode, Key.ENTER);
    await sleep(300);
  }
  await driver.wait(async () => (await driver.findElement(By.css('[data-testid=line-qty]')).getText()) === bnDigits(2), 10000);
  await click(By.css('[data-testid=pay]'));
  await click(By.css('[data-testid=confirm]'));

  // The receipt dialog; its print goes silently to the chosen queue.
  const printBtn = await driver.wait(until.elementLocated(button('প্রিন্ট')), 30000);
  const dialogText = await driver.findElement(By.xpath("//*[@role='dialog']")).getText();
  const number = /[A-Z]{2,}[A-Z0-9]*-[A-Z0-9-]+/.exec(dialogText)?.[0];
  assert.ok(number, `no invoice number in the dialog: ${dialogText}`);
  const before = new Set(spooled());
  await printBtn.click();
  const receiptPdf = await eventually(() => spooled().find((f) => !before.has(f) && pdfText(f).includes(number)), 'the spooled receipt');

  const txt = pdfText(receiptPdf);
  assert.ok(Math.abs(pageWidthMm(receiptPdf) - 80) < 0.5, `page width ${pageWidthMm(receiptPdf)} mm`);
  // Roll paper is cut to the content: one page, far shorter than a sheet's 297 mm.
  const size = pageSizeMm(receiptPdf);
  assert.equal(size.pages, 1, `the receipt took ${size.pages} pages`);
  assert.ok(size.height > 60 && size.height < 250, `page height ${size.height} mm`);
  const plain = txt.replace(/[\s,]+/g, '');
  const price = Number(product.price);
  for (const word of SHOP_NAME.split(' ')) assert.ok(skeleton(txt).includes(skeleton(word)), `shop name word ${word} missing:\n${txt}`);
  for (const word of String(product.name).split(/\s+/))
    assert.ok(skeleton(txt).includes(skeleton(word)), `product word ${word} missing:\n${txt}`);
  assert.ok(plain.includes(`৳${bnDigits(price * 2)}`), `total ৳${bnDigits(price * 2)} missing:\n${txt}`);
  assert.ok(txt.includes(number));
  assert.equal(Number((await localProduct(product.id)).stock), stockBefore - 2);

  // The receipt carries the number the sale got on this machine (it never waits
  // for the push); the cloud numbers it anew once the sale arrives.
  const cloudNumber = !number.startsWith('LOCAL-')
    ? number
    : await eventually(
        async () => {
          const r = await cloud.call(
            'GET',
            `${POS}/invoices?search=${encodeURIComponent(number.slice('LOCAL-'.length))}`,
            undefined,
            token,
          );
          return (r.body.data ?? [])[0]?.invoice_number;
        },
        'the sale in the cloud',
        60000,
      );

  // Return one of the two: the return list opens the invoice once the sale reached the cloud.
  const row = By.xpath(`//button[contains(@class,'rc-inv-row')][.//span[normalize-space()='${cloudNumber}']]`);
  await eventually(
    async () => {
      await click(button('রিটার্ন'));
      try {
        await driver.wait(until.elementLocated(row), 3000);
        return true;
      } catch {
        await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
        return false;
      }
    },
    'the invoice in the return list',
    60000,
  );
  await click(row);
  await click(By.xpath("//*[@role='dialog']//button[@aria-label='বাড়ান']"));
  await click(button('রিটার্ন নিশ্চিত'));
  await driver.wait(until.elementLocated(By.css('[data-testid=sell-feedback]')), 20000);
  await driver.wait(async () => (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0, 10000);

  // The list now shows the invoice as partly returned.
  await click(button('রিটার্ন'));
  const status = await driver.wait(
    until.elementLocated(
      By.xpath(`//button[contains(@class,'rc-inv-row')][.//span[normalize-space()='${cloudNumber}']]//span[contains(@class,'rc-status')]`),
    ),
    20000,
  );
  assert.equal(await status.getText(), 'আংশিক ফেরত');
  await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);

  // The pull after the return brings the restored stock to this machine.
  await eventually(async () => Number((await localProduct(product.id))?.stock) === stockBefore - 1, 'the restored local stock');
});
