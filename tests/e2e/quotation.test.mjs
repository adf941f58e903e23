// A quotation made while the server is away: written in the quotations
// editor (the product scanned in), its PDF made on this machine (the Bengali
// names of the customer and the product in its text), converted (the sell
// screen opens with the hold bill) and sold; once the server is back the sale
// is there exactly once, with the quotation's items, and the quotation is
// marked converted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { OWNER, POS } from './devcloud.mjs';
import { cannotRun, withCloudAndProgram } from './harness.mjs';
import { bnNumber, click, openModule, screenshot, setNetworkFlag, waitForChip } from './pos.mjs';

const skip = cannotRun();

const ctx = withCloudAndProgram({ skip });

// The text of a PDF as pdftotext reads it, normalized. The engine shapes
// Bengali and the extraction gives back each glyph's letters in the order the
// glyphs stand: a pre-base vowel sign comes out before its consonant
// ("জাহিদ হাসান" reads "জািহদ হাসান", "মিনিকেট" reads "িমিনেকট"), and a glyph
// the font draws for several letters at once gives back fewer or none (the
// reph of "নুভার্ক" and the "রূ" of "রূপসা" are lost). So the comparison drops
// vowel signs, marks and spaces and keeps the base letters in order, and the
// names compared are free of conjuncts and of র, শ or হ with a u or ri sign,
// whose extraction was checked to keep every base letter.
const plainName = (name) => /[\u0980-\u09FF]/.test(name) && !/\u09CD|[রশহ][\u09C1-\u09C4]|\u09C3/.test(name);
const pdfText = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8', timeout: 20000 });
const skeleton = (t) => t.normalize('NFC').replace(/[\u0981-\u0983\u09BC\u09BE-\u09CD\u09D7\u200C\u200D\s]/g, '');

const banner = (driver, text, what, ms = 20000) =>
  driver.wait(
    async () => {
      for (const el of await driver.findElements(By.css('.qt-screen .nv-banner, .qt-screen [role=status], .qt-screen [role=alert]'))) {
        const t = await el.getText().catch(() => '');
        if (t.includes(text)) return t;
      }
      return null;
    },
    ms,
    what,
  );

test(
  'a quotation made offline prints its PDF, is converted and sold, and reaches the server once',
  { skip, timeout: 360_000 },
  async () => {
    const { app, driver } = ctx;
    let { cloud } = ctx;
    await ctx.signIn(OWNER);

    // A product with a barcode, a whole-taka price and a name of plain letters;
    // a customer of the demo shop.
    const token = await cloud.login(OWNER);
    const products = await cloud.call('GET', `${POS}/products?page=1&per_page=50&search=${encodeURIComponent('মেঘনা')}`, undefined, token);
    const product = products.body.data.find(
      (p) =>
        p.barcode && plainName(p.name) && Number(p.stock) >= 5 && Number.isInteger(Number(p.selling_price)) && Number(p.selling_price) > 0,
    );
    assert.ok(
      product,
      `no demo product of plain letters with a barcode and stock: ${JSON.stringify(products.body.data?.map((p) => p.name))}`,
    );
    const customers = await cloud.call('GET', `${POS}/customers?page=1&per_page=50`, undefined, token);
    const customer = (customers.body.data ?? customers.body).find((c) => c.name === 'জাহিদ হাসান');
    assert.ok(customer, 'the demo customer জাহিদ হাসান is missing');
    const price = Number(product.selling_price);
    // What the server holds before: its invoices and quotations counted, the newest listed.
    const invoicePage = async (tk) => {
      const r = await cloud.call('GET', `${POS}/invoices?page=1&per_page=50`, undefined, tk);
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body;
    };
    const quotationPage = async (tk) => {
      const r = await cloud.call('GET', `${POS}/quotations?page=1&per_page=50`, undefined, tk);
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body;
    };
    const invoicesBefore = await invoicePage(token);
    const quotationsBefore = await quotationPage(token);
    const knownQuotations = new Set(quotationsBefore.data.map((q) => q.id));

    // The network goes away.
    await ctx.stopCloud();
    await setNetworkFlag(driver, false);

    // The editor: the product scanned in twice, the customer chosen, saved.
    await openModule(driver, 'quotations');
    await click(driver, By.xpath("//button[normalize-space()='+ নতুন কোটেশন']"), 'the new quotation button');
    const scanField = await driver.wait(
      until.elementLocated(By.css('input[aria-label="পণ্য স্ক্যান"]')),
      20000,
      'the scan field of the editor',
    );
    for (let i = 0; i < 2; i++) {
      await scanField.sendKeys(product.barcode, Key.ENTER);
      await driver.wait(async () => (await scanField.getAttribute('value')) === '', 10000, 'the scan field to take the code');
    }
    await driver.wait(
      async () => {
        const q = await driver.findElements(By.xpath("//table[contains(@class,'qt-lines')]//label[contains(., 'পরিমাণ')]//input"));
        return q.length === 1 && bnNumber(await q[0].getAttribute('value')) === 2;
      },
      10000,
      'one line of two of the product in the editor',
    );
    await click(driver, By.css(`.qt-editor select option[value="${customer.id}"]`), 'the customer in the editor');
    assert.equal(bnNumber(await driver.findElement(By.css('.qt-grand dd')).getText()), price * 2);
    await screenshot(driver, 'quotation-editor');
    await click(driver, By.xpath("//button[normalize-space()='কোটেশন সেভ']"), 'the save button');
    await banner(driver, 'স্থানীয় কোটেশন সংরক্ষিত', 'the saved-locally message');

    // The detail of the new quotation; its PDF made on this machine.
    // The list redraws as its reads answer: the row is found and clicked in one step, again until that holds.
    await driver.wait(
      async () => {
        try {
          await driver.findElement(By.xpath(`//table[contains(@class,'qt-table')]//td[normalize-space()='${customer.name}']`)).click();
          return true;
        } catch {
          return false;
        }
      },
      20000,
      `the quotation of ${customer.name} in the list`,
    );
    await driver.wait(until.elementLocated(By.css('.qt-detail')), 20000, 'the quotation detail');
    await click(driver, By.xpath("//button[normalize-space()='PDF ডাউনলোড']"), 'the PDF button');
    const saved = await banner(driver, 'PDF সংরক্ষিত: ', 'the PDF saved message', 60000);
    const file = saved.slice(saved.indexOf('PDF সংরক্ষিত: ') + 'PDF সংরক্ষিত: '.length).trim();
    assert.ok(file.endsWith('.pdf') && existsSync(file), `no PDF at "${file}"`);
    const text = pdfText(file);
    for (const name of [customer.name, product.name]) {
      assert.ok(skeleton(text).includes(skeleton(name)), `${name} is not in the PDF's text:\n${text}`);
    }
    assert.ok(
      text.includes(customer.phone.slice(-4).replace(/[0-9]/g, (d) => '০১২৩৪৫৬৭৮৯'[d])),
      `the customer's phone is not in the PDF:\n${text}`,
    );

    // Converted: the sell screen opens with the hold bill and its payment; paid in cash.
    await click(driver, By.xpath("//button[normalize-space()='ইনভয়েসে রূপান্তর']"), 'the convert button');
    await driver.wait(
      async () => (await driver.executeScript('return location.hash')).startsWith('#/dashboard/pos/sell'),
      20000,
      'the sell screen after the conversion',
    );
    const line = await driver.wait(
      until.elementLocated(By.css(`[data-testid="cart-line"][data-product-id="${product.id}"]`)),
      20000,
      "the hold bill's line in the cart",
    );
    assert.equal(bnNumber(await line.findElement(By.css('[data-testid="line-qty"]')).getText()), 2);
    const total = await driver.wait(until.elementLocated(By.css('[data-testid="checkout-total"]')), 20000, 'the payment of the hold bill');
    assert.equal(bnNumber(await total.getText()), price * 2);
    // The payment starts with the quotation's customer chosen.
    await driver.wait(
      async () => (await driver.findElement(By.xpath("//*[@role='dialog']")).getText()).includes(customer.name),
      10000,
      `the payment naming ${customer.name}`,
    );
    await screenshot(driver, 'quotation-checkout');
    await click(driver, By.css('[data-testid=confirm]'), 'the confirm button');
    const receipt = await driver.wait(
      until.elementLocated(By.xpath("//*[@role='dialog'][.//*[contains(., 'রসিদ')]]")),
      20000,
      'the receipt of the sale',
    );
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await driver.wait(until.stalenessOf(receipt), 10000, 'the receipt dialog to close');

    // The network comes back; everything goes up.
    cloud = await ctx.restartCloud();
    await setNetworkFlag(driver, true);
    await driver.wait(async () => (await app.invoke('db_get_pending_count', {})).ok === 0, 120000, 'the queued changes to go up');
    await waitForChip(driver, 'synced', 60000);
    // One more cycle: nothing may go up twice.
    await driver.executeScript("window.dispatchEvent(new CustomEvent('nuvark:desktop-sync-request', { detail: { reason: 'manual' } }))");
    await waitForChip(driver, 'synced', 60000);

    const token2 = await cloud.login(OWNER);
    const quotationsAfter = await quotationPage(token2);
    assert.equal(quotationsAfter.meta.total, quotationsBefore.meta.total + 1, 'the quotation did not reach the server exactly once');
    const mine = quotationsAfter.data.filter((q) => !knownQuotations.has(q.id));
    assert.equal(mine.length, 1, JSON.stringify(mine));
    assert.deepEqual([Number(mine[0].pos_customer_id), mine[0].status], [Number(customer.id), 'converted']);

    const invoicesAfter = await invoicePage(token2);
    assert.equal(invoicesAfter.meta.total, invoicesBefore.meta.total + 1, 'the sale did not reach the server exactly once');
    const newest = Math.max(...invoicesBefore.data.map((i) => i.id));
    const sold = invoicesAfter.data.filter((i) => i.id > newest);
    assert.equal(sold.length, 1, JSON.stringify(sold));
    assert.equal(Number(sold[0].pos_customer_id), Number(customer.id), `the sale is not the customer's: ${JSON.stringify(sold[0])}`);
    const invoice = await cloud.call('GET', `${POS}/invoices/${sold[0].id}`, undefined, token2);
    assert.equal(invoice.status, 200, JSON.stringify(invoice.body));
    const inv = invoice.body.data ?? invoice.body;
    assert.equal(inv.status, 'completed');
    assert.deepEqual(
      inv.items.map((it) => [Number(it.pos_product_id ?? it.product_id), Number(it.quantity), Number(it.unit_price)]),
      [[Number(product.id), 2, price]],
    );
    assert.equal(Math.round(Number(inv.total)), price * 2);
    // The sale names the quotation it was converted from, and the server links the two.
    assert.match(String(inv.meta?.quotation_number), /^LOCAL-QT-\d+$/, `the sale names no quotation: ${JSON.stringify(inv.meta)}`);
    // It was converted while the quotation had only this machine's id; the sale went up naming the server's.
    assert.equal(inv.meta?.from_quotation_id, mine[0].id, `the sale does not name the server's quotation: ${JSON.stringify(inv.meta)}`);
    const linked = await cloud.call('GET', `${POS}/quotations/${mine[0].id}`, undefined, token2);
    assert.equal(linked.body.data?.pos_invoice_id, sold[0].id, `the quotation is not linked to its sale: ${JSON.stringify(linked.body)}`);
  },
);
