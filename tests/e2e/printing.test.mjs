import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startProgram } from './driver.mjs';

// Needs the private CUPS daemon of scripts/with-test-env.
const cups = Boolean(process.env.NUVARK_TEST_CUPS_DIR);

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

test('the page lists the printers and prints a receipt silently', { skip: !cups && 'no test CUPS daemon' }, async () => {
  const listed = await app.invoke('desktop_list_printers', {});
  const queue = listed.ok.find((p) => p.name === 'NuvarkTestPrinter');
  assert.ok(queue, JSON.stringify(listed));
  assert.equal(queue.is_default, true);

  const html = '<!DOCTYPE html><html lang="bn"><head><meta charset="utf-8"></head>' + '<body><h1>রসিদ</h1><p>মোট ৳ ১২০</p></body></html>';
  const printed = await app.invoke('desktop_silent_print_html', {
    options: { html, printerName: 'NuvarkTestPrinter', paperType: 'thermal_80' },
  });
  assert.deepEqual(printed, { ok: null });

  const unknown = await app.invoke('desktop_silent_print_html', {
    options: { html, printerName: 'NoSuchQueue' },
  });
  assert.match(unknown.error ?? '', /^প্রিন্ট শুরু করা যায়নি: /);

  const bad = await app.invoke('desktop_silent_print_html', { options: { html, copies: 2.5 } });
  assert.match(bad.error ?? '', /invalid args `options`/);
});

test('the print dialog opens for the main window, and the program still ends under it', async () => {
  assert.deepEqual(await app.invoke('desktop_show_print_dialog', {}), { ok: null });
  // The modal dialog runs its own loop over the window: ending the program
  // must not wait for it, and nothing of it may stay on the screen for the
  // next test file's program.
  await app.stop();
  assert.equal(app.running(), false);
});
