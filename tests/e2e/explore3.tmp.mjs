import { By, Key, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { startDevcloud, pointProgramAt, OWNER } from './devcloud.mjs';
import { signIn, waitForDashboard, waitForChip, openModule, screenshot } from './pos.mjs';
const cloud = await startDevcloud();
const app = await startProgram();
const { driver } = app;
try {
  await pointProgramAt(app, cloud.url);
  await signIn(driver, OWNER);
  await waitForDashboard(driver);
  await waitForChip(driver, 'synced', 90000);
  await openModule(driver, 'sell');
  await driver.wait(until.elementLocated(By.css('[data-testid="product-grid"] *')), 15000);
  await driver.executeScript(`window.__keys=[]; window.addEventListener('keydown', e => window.__keys.push([e.key, Math.round(e.timeStamp), document.activeElement?.tagName]), true);`);
  await driver.executeScript('document.activeElement?.blur()');
  const t = Date.now();
  await driver.actions({ async: true }).keyDown(Key.SHIFT).keyUp(Key.SHIFT).sendKeys('8901234567890' + Key.ENTER).perform();
  console.log('took', Date.now() - t);
  await new Promise(r => setTimeout(r, 1500));
  console.log(JSON.stringify(await driver.executeScript('return window.__keys')));
  console.log(await driver.executeScript("return [document.querySelector('[data-testid=sell-error]')?.textContent, document.querySelector('[data-testid=sell-feedback]')?.textContent, document.querySelectorAll('[data-testid=cart-line]').length]"));
  await screenshot(driver, 'x-sell');
} finally { await app.stop(); await cloud.stop(); }
