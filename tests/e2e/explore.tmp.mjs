import { writeFileSync } from 'node:fs';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { startDevcloud, pointProgramAt } from './devcloud.mjs';
const cloud = await startDevcloud();
const app = await startProgram();
const { driver } = app;
const shot = async (n) => writeFileSync(`/tmp/e2e-x/${n}.png`, await driver.takeScreenshot(), 'base64');
const st = async (t) => console.log(t, await driver.executeScript("return location.hash + ' | ' + (document.querySelector('.nv-sync-chip')?.dataset.syncState ?? '-') + ' | ' + (document.querySelector('.nv-dash')?.dataset.source) + ' | ' + [...document.querySelectorAll('.nv-dash-bar button')].map(b=>b.textContent+(b.disabled?'(dis)':'')).join(',')"));
try {
  await pointProgramAt(driver, cloud.url);
  await driver.wait(until.elementLocated(By.id('signin-login')), 15000);
  await driver.findElement(By.id('signin-login')).sendKeys('owner@nuvark.test');
  await driver.findElement(By.id('signin-password')).sendKeys('owner1234');
  await driver.findElement(By.css('.signin-submit')).click();
  await driver.wait(until.elementLocated(By.css('.nv-sync-chip[data-sync-state="synced"]')), 60000);
  await st('synced');
  const t0 = Date.now();
  await driver.findElement(By.css('.nv-dash-bar button')).click();
  for (let i = 0; i < 10; i++) { await st(`refresh ${Date.now()-t0}`); await new Promise(r => setTimeout(r, 500)); }
  await cloud.stop();
  const t1 = Date.now();
  await driver.findElement(By.css('.nv-dash-bar button')).click();
  for (let i = 0; i < 10; i++) { await st(`offline refresh ${Date.now()-t1}`); await new Promise(r => setTimeout(r, 1000)); }
  await shot('offline');
  console.log(await app.invoke('db_get_pending_count', {}));
} finally { await app.stop(); await cloud.stop(); }
