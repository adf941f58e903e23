import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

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

test('a deep path lands on the fragment route with its query kept', async () => {
  const { driver } = app;
  // Signed out, a guarded route is replaced by the sign-in screen at once, which a
  // poll can miss; the sign-in route itself stays, so it shows the landing for sure.
  await driver.get('app://localhost/login?tab=2');
  await driver.wait(
    async () => (await driver.getCurrentUrl()) === 'app://localhost/#/login?tab=2',
    15000,
    'never landed on the fragment route #/login?tab=2',
  );
  await driver.wait(until.elementLocated(By.css('#root')), 15000, 'the page root never appeared');
});

test('local storage persists on the program origin', async () => {
  const { driver } = app;
  await driver.executeScript("localStorage.setItem('nuvark_e2e_probe', 'ok')");
  await driver.navigate().refresh();
  assert.equal(await driver.executeScript("return localStorage.getItem('nuvark_e2e_probe')"), 'ok');
});

// Asks the message handler directly from inside a frame (WebDriver runs the
// script there), the way a foreign page would: with a guessed secret,
// without one, and as an object.
async function callFromFrame(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nuvark;
    if (!h) { done({ handler: false, invoke: typeof window.__nuvarkInvoke, results: [] }); return; }
    const ask = (m) => h.postMessage(m).then((v) => 'ok:' + v, (e) => 'error:' + (e && e.message));
    Promise.all([
      ask(JSON.stringify({ name: 'db_get_product_count', args: {}, secret: '0'.repeat(64) })),
      ask(JSON.stringify({ name: 'db_get_product_count', args: {} })),
      ask({ name: 'db_get_product_count', args: {} }),
    ]).then((results) => done({ handler: true, invoke: typeof window.__nuvarkInvoke, results }));`);
}

test('frames of other origins cannot call commands; the top frame can', async () => {
  const { driver } = app;
  await driver.get('app://localhost/');
  await driver.wait(
    async () => driver.executeScript('return window.__NUVARK_SHELL__ === true'),
    10000,
    'the bridge never appeared in the top frame',
  );
  // The page first settles on its route (the sign-in here): a route change
  // in the top frame while the driver is inside a child frame loses that frame.
  await driver.wait(
    async () => driver.executeScript('return /^#\\/(login|dashboard)/.test(location.hash)'),
    15000,
    'the page never settled on a route',
  );
  await driver.executeScript(`
    for (const [id, src] of [['f-data', 'data:text/html,<p>data frame</p>'], ['f-other', 'app://other/']]) {
      const f = document.createElement('iframe');
      f.id = id;
      f.src = src;
      document.body.appendChild(f);
    }`);
  for (const id of ['f-data', 'f-other']) {
    // The program's page in the other-origin frame may still be settling
    // (its own start-up): try again on a frame that went away meanwhile.
    let seen;
    for (let attempt = 1; !seen; attempt++) {
      try {
        const frame = await driver.wait(until.elementLocated(By.id(id)), 15000, `frame ${id} never appeared`);
        await driver.switchTo().frame(frame);
        await driver.wait(
          async () => (await driver.executeScript('return document.readyState')) === 'complete',
          10000,
          `frame ${id} never finished loading`,
        );
        seen = await callFromFrame(driver);
      } catch (err) {
        if (attempt >= 3 || (err.name !== 'NoSuchWindowError' && err.name !== 'NoSuchFrameError')) throw err;
        await new Promise((r) => setTimeout(r, 500));
      } finally {
        await driver.switchTo().defaultContent();
      }
    }
    // The handler is visible in every frame: the secret is what keeps them out.
    assert.equal(seen.handler, true, `${id} has no message handler to try`);
    assert.equal(seen.invoke, 'undefined', `${id} got the invoke function`);
    assert.equal(seen.results.length, 3);
    for (const r of seen.results) assert.match(r, /^error:/, `${id}: ${JSON.stringify(seen)}`);
  }
  // The top frame's own calls still work, with their answers parsed as JSON.
  assert.deepEqual(await app.invoke('db_get_product_count', {}), { ok: 0 });
  assert.deepEqual(await app.invoke('db_get_catalog_blob', { key: 'nothing-here' }), { ok: null });
});

test('a reload gives the page a new secret and the bridge keeps working', async () => {
  const { driver } = app;
  await driver.navigate().refresh();
  await driver.wait(
    async () => driver.executeScript('return window.__NUVARK_SHELL__ === true'),
    10000,
    'the bridge never came back after the reload',
  );
  assert.deepEqual(await app.invoke('db_set_sync_meta', { key: 'e2e', value: 'রসিদ' }), { ok: null });
  assert.deepEqual(await app.invoke('db_get_sync_meta', { key: 'e2e' }), { ok: 'রসিদ' });
});

// A stand-in for the desktop's web browser: a program that writes each
// address it is asked to open into a log, made the default for web links
// through the program's own XDG folders.
function makeRecorder() {
  const root = mkdtempSync(join(tmpdir(), 'nuvark-opener-'));
  const log = join(root, 'opened.log');
  mkdirSync(join(root, 'data', 'applications'), { recursive: true });
  mkdirSync(join(root, 'config'), { recursive: true });
  const recorder = join(root, 'recorder');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`, { mode: 0o700 });
  writeFileSync(
    join(root, 'data', 'applications', 'nuvark-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` + 'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  writeFileSync(
    join(root, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=nuvark-recorder.desktop\n' + 'x-scheme-handler/https=nuvark-recorder.desktop\n',
  );
  return {
    env: { XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config') },
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

test('a click on an outside link opens the desktop browser; frames never do', async () => {
  const rec = makeRecorder();
  const linkApp = await startProgram({ env: rec.env });
  try {
    const { driver } = linkApp;
    await driver.wait(async () => driver.executeScript('return window.__NUVARK_SHELL__ === true'), 10000, 'the bridge never appeared');
    assert.equal(await driver.executeScript('return typeof window.__nuvarkOpenExternal'), 'function');
    // Frames that navigate to web addresses on their own.
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let left = 2;
      const loaded = () => { if (--left === 0) done(); };
      const a = document.createElement('iframe');
      a.src = 'https://example.invalid/frame-src';
      const b = document.createElement('iframe');
      b.src = 'data:text/html,<script>location.href="https://example.invalid/frame-script"</script>';
      for (const f of [a, b]) { f.onload = loaded; f.onerror = loaded; document.body.appendChild(f); }
      setTimeout(done, 3000);`);
    // The cashier clicks a link of the program's own page.
    await driver.executeScript(`
      const l = document.createElement('a');
      l.id = 'outside-link';
      l.href = 'https://example.com/help?topic=printer';
      l.textContent = 'সাহায্য';
      l.style.cssText = 'position:fixed;top:10px;left:10px;z-index:99999;font-size:24px;background:#fff';
      document.body.appendChild(l);`);
    await driver.findElement(By.id('outside-link')).click();
    await driver.wait(async () => rec.opened().length > 0, 10000, 'the desktop browser was never asked to open the link');
    // Give a wrongly opened frame address the same time to show up.
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(rec.opened(), ['https://example.com/help?topic=printer']);
    // The window still shows the program's page.
    assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\//);
  } finally {
    await linkApp.stop();
    rec.remove();
  }
});
