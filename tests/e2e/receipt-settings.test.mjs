// A receipt setting changed on the shop settings screen is used by the very
// next sale: with automatic printing on and the black-and-white style, the
// receipt goes to the test print queue without its dialog, and the printed
// page has no colour left (the default style prints a green header and a gold
// badge). The spooled PDF is what the print engine made; its text names the
// sale and its pixels show the style. Neither sale's sounds make an audio
// element (see COUNT_MEDIA).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER, POS } from './devcloud.mjs';
import { cannotRun, withCloudAndProgram } from './harness.mjs';
import { click, eventually, screenshot } from './pos.mjs';

const CUPS_DIR = process.env.NUVARK_TEST_CUPS_DIR;
const skip = cannotRun({ printer: true });
// Text read back from a PDF loses the order of pre-base vowel signs (the
// glyphs are shaped), so Bengali words are compared by their base letters.
const skeleton = (t) => t.replace(/[\u0981-\u0983\u09BC\u09BE-\u09CD\u09D7\u200C\u200D\s]/g, '');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const ctx = withCloudAndProgram({ skip });

const spooled = () =>
  readdirSync(join(CUPS_DIR, 'spool'))
    .filter((n) => n.startsWith('d'))
    .map((n) => join(CUPS_DIR, 'spool', n));
const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8', timeout: 20000 });

// The spooled PDF that names `number`; a file still being written is read again on the next poll.
const receiptFor = (number, before) =>
  eventually(
    () =>
      spooled().find((f) => {
        try {
          return !before.has(f) && pdfText(f).includes(number);
        } catch {
          return false;
        }
      }),
    `the spooled receipt of ${number}`,
    60000,
  );

// How many pixels of the page, drawn at 40 dpi, are coloured (not a shade of
// grey). The default style's header (#1a3d2a) and badge (#c9a84c) are well
// above the threshold; black text on white, smoothed, stays grey.
function colouredPixels(file) {
  const dir = mkdtempSync(join(tmpdir(), 'nuvark-e2e-raster-'));
  try {
    execFileSync('pdftoppm', ['-r', '40', '-f', '1', '-l', '1', file, join(dir, 'p')], { timeout: 20000 });
    const ppm = readFileSync(join(dir, readdirSync(dir)[0]));
    // P6 header: magic, width, height, maxval, each followed by whitespace.
    let at = 0;
    const fields = [];
    while (fields.length < 4) {
      while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
      let s = '';
      while (!/\s/.test(String.fromCharCode(ppm[at]))) s += String.fromCharCode(ppm[at++]);
      fields.push(s);
    }
    at++;
    assert.equal(fields[0], 'P6', 'pdftoppm did not write a P6 picture');
    let n = 0;
    for (let i = at; i + 2 < ppm.length; i += 3) {
      const [r, g, b] = [ppm[i], ppm[i + 1], ppm[i + 2]];
      if (Math.max(r, g, b) - Math.min(r, g, b) > 24) n++;
    }
    return n;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Counts the audio elements the page makes. Each is a media pipeline of its
// own in the engine; sounds that made one per beep left them to the collector,
// and one collected while it still started up once froze the page for good.
const COUNT_MEDIA = `
  if (!window.__nuvarkMedia) {
    const counted = (window.__nuvarkMedia = { made: 0 });
    const Orig = window.Audio;
    window.Audio = function (src) {
      counted.made += 1;
      return new Orig(src);
    };
  }`;

// Two of `product` by its barcode, paid in cash.
async function sellTwo(driver, product) {
  await driver.get('app://localhost/#/dashboard/pos/sell');
  await driver.executeScript(COUNT_MEDIA);
  const search = await driver.wait(until.elementLocated(By.css('[data-testid=sell-search]')), 20000, 'the sell screen never drew');
  await driver.wait(until.elementLocated(By.css('[data-testid=product-grid] *')), 20000, 'the product grid stayed empty');
  for (let i = 0; i < 2; i++) {
    await search.sendKeys(product.barcode, Key.ENTER);
    await sleep(300);
  }
  await driver.wait(
    async () => (await driver.findElement(By.css('[data-testid=line-qty]')).getText()) === '২',
    10000,
    'the cart never held two of the product',
  );
  await click(driver, By.css('[data-testid=pay]'), 'the pay button');
  await click(driver, By.css('[data-testid=confirm]'), 'the confirm button');
}

test('auto print and black-and-white saved on the receipt tab are used by the next sale', { skip, timeout: 300_000 }, async () => {
  const { app, cloud, driver } = ctx;
  await ctx.signIn(OWNER);

  const product = await eventually(async () => {
    const r = await app.invoke('db_get_products', {});
    return (r.ok ?? []).find((p) => p.barcode && Number(p.stock) >= 10 && Number(p.price) > 0);
  }, 'a product with a barcode and stock in the local catalogue');

  // The test queue is the receipt printer.
  await driver.get('app://localhost/#/dashboard/pos/settings?tab=printer');
  await click(
    driver,
    By.xpath("//button[contains(@class,'ps-printer-name') and normalize-space()='NuvarkTestPrinter']"),
    'the test queue on the printer tab',
  );
  assert.match(await driver.executeScript('return localStorage.getItem("pos-printer-settings")'), /NuvarkTestPrinter/);

  // With the shop's defaults the sale shows its receipt dialog, and the receipt prints in colour.
  let before = new Set(spooled());
  await sellTwo(driver, product);
  const printBtn = await driver.wait(
    until.elementLocated(By.xpath("//*[@role='dialog']//button[normalize-space()='প্রিন্ট']")),
    30000,
    'the receipt dialog of the first sale',
  );
  const first = /[A-Z]{2,}[A-Z0-9]*-[A-Z0-9-]+/.exec(await driver.findElement(By.xpath("//*[@role='dialog']")).getText())?.[0];
  assert.ok(first, 'no invoice number in the receipt dialog');
  await printBtn.click();
  const colourPdf = await receiptFor(first, before);
  const colourCount = colouredPixels(colourPdf);
  assert.ok(colourCount > 200, `the default receipt has only ${colourCount} coloured pixels`);
  await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
  await driver.wait(
    async () => (await driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0,
    10000,
    'the receipt dialog to close',
  );

  // The receipt tab: automatic printing on (which turns the dialog off) and the black-and-white style; saved.
  await driver.get('app://localhost/#/dashboard/pos/settings?tab=receipt');
  const auto = await driver.wait(
    until.elementLocated(By.xpath("//label[contains(@class,'st-toggle')][contains(., 'স্বয়ংক্রিয় প্রিন্ট')]//input")),
    20000,
    'the auto print switch',
  );
  assert.equal(await auto.isSelected(), false);
  await auto.click();
  const dialogSwitch = await driver.findElement(By.xpath("//label[contains(@class,'st-toggle')][contains(., 'রসিদ ডায়ালগ')]//input"));
  assert.equal(await dialogSwitch.isSelected(), false, 'auto print did not turn the receipt dialog off');
  await driver.findElement(By.xpath("//label[contains(@class,'st-field')][contains(., 'প্রিন্ট স্টাইল')]//option[@value='bw']")).click();
  await click(driver, By.xpath("//button[normalize-space()='সংরক্ষণ']"), 'the save button');
  await driver.wait(until.elementLocated(By.css('.st-feedback-ok')), 20000, 'the saved message');
  await screenshot(driver, 'receipt-settings-saved');

  // The server holds the record as saved.
  const token = await cloud.login(OWNER);
  const saved = await cloud.call('GET', `${POS}/settings`, undefined, token);
  const receipt = (saved.body.data ?? saved.body).receipt;
  assert.deepEqual([receipt.auto_print_enabled, receipt.show_modal_after_sale, receipt.print_style], [true, false, 'bw']);

  // The next sale prints by itself, without the dialog, in black and white.
  before = new Set(spooled());
  await sellTwo(driver, product);
  const feedback = await driver.wait(
    async () => {
      const t = await driver
        .findElement(By.css('[data-testid=sell-feedback]'))
        .getText()
        .catch(() => '');
      return t.includes('রসিদ প্রিন্ট হচ্ছে') ? t : null;
    },
    30000,
    'the sale message saying the receipt prints',
  );
  const second = /\(([^)]+)\)/.exec(feedback)?.[1];
  assert.ok(second && second !== first, `no new invoice number in "${feedback}"`);
  const bwPdf = await receiptFor(second, before);
  assert.equal(
    (await driver.findElements(By.xpath("//*[@role='dialog']"))).length,
    0,
    'the receipt dialog showed although it was turned off',
  );
  assert.ok(skeleton(pdfText(bwPdf)).includes(skeleton('রসিদ')), 'the automatic print is not the sale receipt');
  assert.equal(colouredPixels(bwPdf), 0, 'the black-and-white receipt still has colour');
  // Exactly one receipt for the sale: the dialog's print did not run as well.
  await sleep(2000);
  assert.equal(spooled().filter((f) => !before.has(f)).length, 1);

  // The engine has Web Audio, so the scan beeps and sale chimes of both sales made no audio element.
  const media = await driver.executeScript(
    'return { counted: window.__nuvarkMedia ?? null, webAudio: typeof window.AudioContext === "function" }',
  );
  assert.ok(media.counted, 'the page reloaded after the second sale began, so its audio elements were not counted');
  assert.ok(media.webAudio, 'the engine has no Web Audio');
  assert.equal(media.counted.made, 0, 'the sounds made audio elements although the engine has Web Audio');
});
