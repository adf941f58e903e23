// What a person does with the program's screens, for the end-to-end tests.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { screenPng, withTimeout } from './driver.mjs';

export const SHOT_DIR = process.env.NUVARK_E2E_SHOTS ?? '/tmp/nuvark-e2e-shots';

// A picture of the test display as a PNG file; answers its path. It is read
// from the display itself: WebKit's WebDriver screenshot waits for the page's
// next drawn frame, which can take a minute on a busy machine and never comes
// while another window covers the program's.
export async function screenshot(driver, name) {
  mkdirSync(SHOT_DIR, { recursive: true });
  const path = join(SHOT_DIR, `${name}.png`);
  const png = screenPng();
  if (png) writeFileSync(path, png);
  else writeFileSync(path, await withTimeout(driver.takeScreenshot(), 60_000, `the screenshot ${name}`), 'base64');
  return path;
}

// Bengali digits as ASCII, then the number in the text ("৳ ১৩,১১০" → 13110).
export function bnNumber(text) {
  const ascii = String(text).replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6));
  const m = /-?\d[\d,]*(\.\d+)?/.exec(ascii);
  return m ? Number(m[0].replace(/,/g, '')) : NaN;
}

export const hash = (driver) => driver.executeScript('return location.hash');

// Fills the sign-in form and submits it.
export async function signIn(driver, who) {
  const login = await driver.wait(until.elementLocated(By.id('signin-login')), 20000, 'the sign-in form never drew');
  await driver.wait(until.elementIsEnabled(login), 15000, 'the sign-in field stayed disabled');
  await login.clear();
  await login.sendKeys(who.email);
  const password = await driver.findElement(By.id('signin-password'));
  await password.clear();
  await password.sendKeys(who.password);
  await driver.findElement(By.css('.signin-submit')).click();
}

// Waits for the application frame on the dashboard (the start page).
export async function waitForDashboard(driver, ms = 30000) {
  await driver.wait(async () => (await hash(driver)) === '#/dashboard/pos', ms, 'never reached the start page');
  return driver.wait(until.elementLocated(By.css('.nv-dash')), ms, 'the dashboard never drew');
}

export async function menuLabels(driver) {
  await driver.wait(until.elementLocated(By.css('.nv-sidebar .nv-nav-label')), 10000, 'the side menu never drew');
  return driver.executeScript("return [...document.querySelectorAll('.nv-sidebar .nv-nav-label')].map((e) => e.textContent.trim())");
}

export const chipState = (driver) => driver.executeScript("return document.querySelector('.nv-sync-chip')?.dataset.syncState ?? null");

export async function waitForChip(driver, state, ms = 60000) {
  await driver.wait(async () => (await chipState(driver)) === state, ms, `the sync chip never showed ${state}`);
}

// Records every state the sync chip shows from now on (in window.__chipStates).
export async function recordChip(driver) {
  await driver.executeScript(`
    const seen = window.__chipStates = [];
    const note = () => {
      const s = document.querySelector('.nv-sync-chip')?.dataset.syncState;
      if (s && seen[seen.length - 1] !== s) seen.push(s);
    };
    note();
    window.__chipObserver?.disconnect();
    window.__chipObserver = new MutationObserver(note);
    window.__chipObserver.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-sync-state'] });`);
}

export const chipHistory = (driver) => driver.executeScript('return window.__chipStates ?? []');

// How long one sync cycle may take. On a loaded machine a cycle that pulls the
// shop's lists takes tens of seconds; the first sync waits as long.
export const SYNC_CYCLE_MS = 90_000;

// How many sync cycles have reported their result since the page loaded (a
// listener is put in on the first call; a reload starts again from 0).
export const syncResults = (driver) =>
  driver.executeScript(`
  if (typeof window.__nvSyncResults !== 'number') {
    window.__nvSyncResults = 0;
    window.addEventListener('nuvark:desktop-sync-result', () => { window.__nvSyncResults += 1; });
  }
  return window.__nvSyncResults;`);

// Asks for a sync the way a person does: the chip's panel, "আবার সিঙ্ক করুন".
// The button is disabled while a cycle runs, so a running cycle is waited for
// first; then, unless `wait` is false, the cycle asked for is waited for until
// it reports its result (the chip still shows the old state for a moment after
// the press, so a chip reading alone cannot tell the asked-for cycle ended).
export async function syncNow(driver, { wait = true, ms = SYNC_CYCLE_MS } = {}) {
  await syncResults(driver);
  let before = null;
  await driver.wait(
    async () => {
      try {
        const buttons = await driver.findElements(By.css('.nv-sync-retry'));
        if (buttons.length === 0) {
          // The panel is closed (or was closed by a click elsewhere): open it.
          const chip = await driver.findElement(By.css('.nv-sync-chip'));
          if ((await chip.getAttribute('aria-expanded')) !== 'true') await chip.click();
          return false;
        }
        if (!(await buttons[0].isEnabled())) return false;
        before = await syncResults(driver);
        await buttons[0].click();
        return true;
      } catch (err) {
        if (err?.name === 'StaleElementReferenceError') return false; // the panel redrew between reading and pressing
        throw err;
      }
    },
    ms,
    "the sync panel's retry button to be pressable (it is disabled offline and while a cycle runs)",
  );
  if (!wait) return;
  await driver.wait(
    async () => (await syncResults(driver)) > before,
    ms,
    'the sync cycle asked for by the retry button to report its result',
  );
}

// Clicks what `locator` finds once it shows and is enabled. A click that
// lands on something passing over it (a toast, a closing popover) or on a
// node the screen just replaced is tried again until `ms` runs out; the
// failure names `what`.
export async function click(driver, locator, what = String(locator), ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    const left = Math.max(1000, end - Date.now());
    const el = await driver.wait(until.elementLocated(locator), left, `${what} never showed`);
    try {
      await driver.wait(until.elementIsEnabled(el), left, `${what} stayed disabled`);
      await el.click();
      return el;
    } catch (err) {
      const again = err?.name === 'ElementClickInterceptedError' || err?.name === 'StaleElementReferenceError';
      if (!again || Date.now() > end) throw err;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

// Types `value` into the field `css` names the way a person does: one
// location, one clear, the keys. A screen that replaces the field while it is
// typed into loses what the person typed, so that fails here, naming the
// field, instead of being typed again.
export async function typeInto(driver, css, value, ms = 10_000) {
  const el = await driver.wait(until.elementLocated(By.css(css)), ms, `the field ${css}`);
  await driver.wait(until.elementIsEnabled(el), ms, `the field ${css} to be enabled`);
  try {
    await el.clear();
    await el.sendKeys(value);
  } catch (err) {
    if (err?.name === 'StaleElementReferenceError')
      throw new Error(`the screen redrew the field ${css} while it was typed into`, { cause: err });
    throw err;
  }
  const state = await driver.executeScript('return { connected: arguments[0].isConnected, value: arguments[0].value }', el).catch((err) => {
    if (err?.name === 'StaleElementReferenceError') return { connected: false };
    throw err;
  });
  if (!state.connected) throw new Error(`the screen redrew the field ${css} while it was typed into`);
  // Number fields show what was typed in Bengali digits.
  const digits = (t) => String(t).replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6));
  if (digits(state.value) !== digits(value)) throw new Error(`the field ${css} holds "${state.value}" after "${value}" was typed into it`);
  return el;
}

// The dashboard's figure as a number (data-figure="…").
export async function figure(driver, name) {
  const el = await driver.findElement(By.css(`[data-figure="${name}"]`));
  return bnNumber(await el.getText());
}

export const dashSource = (driver) => driver.executeScript("return document.querySelector('.nv-dash')?.dataset.source ?? null");

// Presses the dashboard's refresh and waits until the refresh has finished.
export async function refreshDashboard(driver, ms = 20000) {
  const button = await driver.findElement(By.css('.nv-dash-bar .nv-btn'));
  await button.click();
  await driver.wait(
    async () => {
      const b = await driver.findElement(By.css('.nv-dash-bar .nv-btn'));
      return (await b.isEnabled()) && (await b.getText()).includes('রিফ্রেশ');
    },
    ms,
    'the forced dashboard refresh never finished',
  );
}

// Opens a module from the side menu ("sell", "dashboard", …) and waits until
// the frame shows it: until then the screen left behind is still in the page,
// and some screens share their fields' names (the due ledger's and the
// customer list's search), so a field found early would be the old screen's.
export async function openModule(driver, key, ms = 10_000) {
  await driver.findElement(By.css(`.nv-sidebar [data-module="${key}"]`)).click();
  await driver.wait(
    async () => (await driver.executeScript("return document.querySelector('.nv-shell')?.dataset.activeModule ?? null")) === key,
    ms,
    `the frame to show the module ${key}`,
  );
}

// A CSS selector inside the module the frame shows now.
export const inModule = (key, css) => `.nv-shell[data-active-module="${key}"] .nv-main ${css}`;

// Sets the page's network flag the way the engine reports a lost or regained
// connection (navigator.onLine and the window's offline/online event).
export async function setNetworkFlag(driver, online) {
  await driver.executeScript(
    `
    Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => arguments[0] });
    window.dispatchEvent(new Event(arguments[0] ? 'online' : 'offline'));`,
    online,
  );
}

// Waits until `fn` answers truthy, taking an element not drawn yet or
// redrawn meanwhile (the screens redraw as their data answers) as "not yet".
// Answers what `fn` answered.
export async function waitUntil(driver, fn, ms, what) {
  let answer;
  await driver.wait(
    async () => {
      try {
        answer = await fn();
        return Boolean(answer);
      } catch (err) {
        if (err?.name === 'NoSuchElementError' || err?.name === 'StaleElementReferenceError') return false;
        throw err;
      }
    },
    ms,
    what,
  );
  return answer;
}

// Polls `fn` (off the page: a command, a file, a server) until it answers
// something truthy; an error counts as not yet. The failure names what was
// awaited and the last answer or error.
export async function eventually(fn, what, ms = 30_000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end)
      throw new Error(
        `timed out after ${ms / 1000} s waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)?.slice(0, 300)})`,
      );
    await new Promise((r) => setTimeout(r, 250));
  }
}

// Finds what `locator` names and clicks it in one step (a list redrawn as its
// data answers may replace a row's button between finding and clicking).
export const press = (driver, locator, ms = 10_000, what = `${locator}`) =>
  waitUntil(
    driver,
    async () => {
      await driver.findElement(locator).click();
      return true;
    },
    ms,
    `${what} to be pressed`,
  );

// A scanner types the code in one quick burst and ends it with Enter. The
// driver is slow to deliver the first key of an action chain, so a Shift
// (which a scanner's burst ignores) goes first.
export async function scan(driver, code) {
  await driver.executeScript('document.activeElement?.blur()');
  await driver
    .actions({ async: true })
    .keyDown(Key.SHIFT)
    .keyUp(Key.SHIFT)
    .sendKeys(code + Key.ENTER)
    .perform();
}
