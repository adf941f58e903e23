import { writeFileSync } from 'node:fs';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { startDevcloud, pointProgramAt } from './devcloud.mjs';
const cloud = await startDevcloud();
const app = await startProgram();
const { driver } = app;
const shot = async (n) => writeFileSync(`/tmp/e2e-x/${n}.png`, await driver.takeScreenshot(), 'base64');
const logState = async (t) => console.log(t, await driver.executeScript("return location.hash + ' | ' + (document.querySelector('.nv-sync-chip')?.dataset.syncState ?? '-') + ' | ' + document.body.innerText.slice(0,200).replace(/\\n/g,' / ')"));
try {
  await pointProgramAt(driver, cloud.url);
  await driver.wait(until.elementLocated(By.id('signin-login')), 15000);
  await driver.findElement(By.id('signin-login')).sendKeys('owner@nuvark.test');
  await driver.findElement(By.id('signin-password')).sendKeys('owner1234');
  await driver.findElement(By.css('.signin-submit')).click();
  for (let i = 0; i < 12; i++) { await logState(`t${i}`); await new Promise(r => setTimeout(r, 2000)); }
  await shot('bare');
  const t = Date.now();
  console.log(await Promise.race([app.invoke('db_get_pending_count', {}), new Promise(r => setTimeout(() => r('NO ANSWER in 5s'), 5000))]));
} finally { await app.stop(); await cloud.stop(); }
