import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';

let app;
before(async () => { app = await startProgram(); });
after(async () => { await app?.stop(); });

test('the window shows the page, the bridge answers, and the store is created', async () => {
  const { driver } = app;
  assert.equal(await driver.getTitle(), 'Nuvark POS');
  assert.equal(await driver.executeScript('return window.__NUVARK_SHELL__ === true'), true);
  assert.equal(await driver.executeScript('return document.documentElement.lang'), 'bn');
  assert.ok(existsSync(join(app.dataDir, 'Nuvark', 'POS', 'pos.sqlite')));
  assert.deepEqual(await app.invoke('db_init', {}), { ok: null });
  const wrongCase = await app.invoke('DB_INIT', {});
  assert.ok(wrongCase.error && wrongCase.error.includes('DB_INIT'), JSON.stringify(wrongCase));
  const missingKey = await app.invoke('db_init_missing_command', {});
  assert.ok(missingKey.error);
});

test('the boot splash is in the page shell', async () => {
  const { driver } = app;
  // The splash is replaced once the front end mounts; read it from the served shell.
  const html = await driver.executeAsyncScript(
    `const done = arguments[0]; fetch('/index.html').then(r => r.text()).then(done, e => done(String(e)));`,
  );
  assert.match(html, /লোড হচ্ছে…/);
  assert.match(html, /solaimanlipi-normal\.woff2/);
  assert.match(html, /U\+0980-09FF, U\+200C-200D, U\+25CC/);
});

test('a deep path lands on the fragment route with query and fragment kept', async () => {
  const { driver } = app;
  await driver.get('app://localhost/settings?tab=2');
  await driver.wait(async () => (await driver.getCurrentUrl()).includes('#/settings'), 5000);
  assert.equal(await driver.getCurrentUrl(), 'app://localhost/#/settings?tab=2');
  await driver.wait(until.elementLocated(By.css('#root')), 5000);
});

test('local storage persists on the program origin', async () => {
  const { driver } = app;
  await driver.executeScript("localStorage.setItem('nuvark_e2e_probe', 'ok')");
  await driver.navigate().refresh();
  assert.equal(await driver.executeScript("return localStorage.getItem('nuvark_e2e_probe')"), 'ok');
});
