// A sale at the counter of the real program, its receipt printed silently to
// the test print queue (whose spool keeps the PDF the print engine made), and
// the return of one item of that sale against the stand-in cloud.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { click as clickOn, eventually } from './pos.mjs';

const CUPS_DIR = process.env.NUVARK_TEST_CUPS_DIR;
const DEVCLOUD_MAIN = process.env.NUVARK_DEVCLOUD_MAIN ?? new URL('../../devcloud/dist/src/main.js', import.meta.url).pathname;
const skip = !CUPS_DIR
  ? 'no test CUPS daemon (run inside scripts/with-test-env)'
  : !existsSync(DEVCLOUD_MAIN)
    ? `no devcloud at ${DEVCLOUD_MAIN}`
    : false;

const BN = '০১২৩৪৫৬৭৮৯';
const bnDigits = (n) => String(n).replace(/[0-9]/g, (d) => BN[Number(d)]);
// Text read back from a PDF loses the order of pre-base vowel signs and the
// parts of conjuncts (the glyphs are shaped; the extraction cannot rebuild
// the letters), so the receipt text is compared by its base letters, and the
// names compared are free of conjuncts.
const skeleton = (t) => t.replace(/[\u0981-\u0983\u09BC\u09BE-\u09CD\u09D7\u200C\u200D\s]/g, '');
const SHOP_NAME = 'নবীন বাজার দোকান';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function startDevcloud() {
  const port = await freePort();
  const proc = spawn(process.execPath, [DEVCLOUD_MAIN, '--port', String(port), '--fresh', '--quiet', '--db', ':memory:'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  proc.stderr.on('data', (d) => {
    err += d;
  });
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + 20000;
  for (;;) {
    try {
      if ((await fetch(`${base}/__devcloud/health`)).ok) break;
    } catch {
      /* not listening yet */
    }
    if (Date.now() > end || proc.exitCode !== null) {
      proc.kill('SIGKILL');
      throw new Error(`devcloud did not start in 20 s: ${err}`);
    }
    await sleep(100);
  }
  return {
    base,
    // Waits for the server to end, so that nothing of this file outlives it.
    stop: async () => {
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      const gone = new Promise((r) => proc.once('exit', r));
      proc.kill();
      const t = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(t);
    },
  };
}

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

let cloud;
let app;
before(async () => {
  if (skip) return;
  cloud = await startDevcloud();
  app = await startProgram();
});
after(async () => {
  await app?.stop();
  await cloud?.stop();
});

const button = (label) => By.xpath(`//button[normalize-space()='${label}']`);

const click = (locator) => clickOn(app.driver, locator);

async function localProduct(id) {
  const r = await app.invoke('db_get_products', {});
  return (r.ok ?? []).find((p) => p.id === id);
}

test('a sale prints its 80 mm receipt silently, and a return of one item restores the stock', { skip }, async () => {
  const { driver } = app;

  // The shop's name, as the receipt will print it.
  const login = await (
    await fetch(`${cloud.base}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'owner@nuvark.test', password: 'owner1234' }),
    })
  ).json();
  const auth = { authorization: `Bearer ${login.token}`, 'content-type': 'application/json' };
  const current = await (await fetch(`${cloud.base}/api/v1/softwares/pos/settings`, { headers: auth })).json();
  const put = await fetch(`${cloud.base}/api/v1/softwares/pos/settings`, {
    method: 'PUT',
    headers: auth,
    body: JSON.stringify({ ...(current.data ?? current), shop_name: SHOP_NAME }),
  });
  assert.equal(put.status, 200, await put.text());

  // Sign in against this devcloud.
  await driver.executeScript('localStorage.setItem("nuvark_desktop_api_url", arguments[0])', cloud.base);
  await driver.get('app://localhost/#/login');
  await driver.navigate().refresh();
  await (await driver.wait(until.elementLocated(By.id('signin-login')), 20000)).sendKeys('owner@nuvark.test');
  await driver.findElement(By.id('signin-password')).sendKeys('owner1234');
  await driver.findElement(By.css('.signin-submit')).click();
  await driver.wait(async () => (await driver.getCurrentUrl()).includes('/dashboard/pos'), 30000);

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
          const r = await (
            await fetch(`${cloud.base}/api/v1/softwares/pos/invoices?search=${encodeURIComponent(number.slice('LOCAL-'.length))}`, {
              headers: auth,
            })
          ).json();
          return (r.data ?? [])[0]?.invoice_number;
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
