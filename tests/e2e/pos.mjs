// What a person does with the program's screens, for the end-to-end tests.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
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
  await driver.wait(until.elementIsEnabled(login), 5000, 'the sign-in field stayed disabled');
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

export const chipState = (driver) =>
  driver.executeScript("return document.querySelector('.nv-sync-chip')?.dataset.syncState ?? null");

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

// Asks for a sync the way a person does: the chip's panel, "আবার সিঙ্ক করুন".
export async function syncNow(driver) {
  await driver.findElement(By.css('.nv-sync-chip')).click();
  const retry = await driver.wait(until.elementLocated(By.css('.nv-sync-retry')), 5000, 'the sync panel never showed its retry button');
  await driver.wait(until.elementIsEnabled(retry), 10000, 'the sync retry button stayed disabled');
  await retry.click();
}

// The dashboard's figure as a number (data-figure="…").
export async function figure(driver, name) {
  const el = await driver.findElement(By.css(`[data-figure="${name}"]`));
  return bnNumber(await el.getText());
}

export const dashSource = (driver) =>
  driver.executeScript("return document.querySelector('.nv-dash')?.dataset.source ?? null");

// Presses the dashboard's refresh and waits until the refresh has finished.
export async function refreshDashboard(driver, ms = 20000) {
  const button = await driver.findElement(By.css('.nv-dash-bar .nv-btn'));
  await button.click();
  await driver.wait(async () => {
    const b = await driver.findElement(By.css('.nv-dash-bar .nv-btn'));
    return (await b.isEnabled()) && (await b.getText()).includes('রিফ্রেশ');
  }, ms, 'the forced dashboard refresh never finished');
}

// Opens a module from the side menu ("sell", "dashboard", …).
export async function openModule(driver, key) {
  await driver.findElement(By.css(`.nv-sidebar [data-module="${key}"]`)).click();
}

// Sets the page's network flag the way the engine reports a lost or regained
// connection (navigator.onLine and the window's offline/online event).
export async function setNetworkFlag(driver, online) {
  await driver.executeScript(`
    Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => arguments[0] });
    window.dispatchEvent(new Event(arguments[0] ? 'online' : 'offline'));`, online);
}
