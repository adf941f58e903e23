// The start page a shop chooses in the settings is where the program opens
// after a restart.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { startProgram } from './driver.mjs';
import { OWNER, devcloudAvailable, pointProgramAt, startDevcloud } from './devcloud.mjs';
import { hash, signIn, waitForDashboard } from './pos.mjs';

const skip = !devcloudAvailable() && 'devcloud is not built (set NUVARK_DEVCLOUD_MAIN)';

let cloud;
const apps = [];
before(async () => {
  if (!skip) cloud = await startDevcloud();
});
after(async () => {
  for (const app of apps) {
    for (const name of ['vault_clear_session', 'vault_clear_login_credentials']) await app.invoke(name, {}).catch(() => undefined);
    await app.stop();
  }
  await cloud?.stop();
});

test('the start page set to the sell screen opens the sell screen after a restart', { skip }, async () => {
  const app = await startProgram();
  apps.push(app);
  const { driver } = app;
  await pointProgramAt(app, cloud.url);
  await signIn(driver, OWNER);
  await waitForDashboard(driver);

  await driver.executeScript("location.hash = '#/dashboard/pos/settings?tab=app'");
  const radios = await driver.wait(
    async () => {
      const found = await driver.findElements(By.css('input[name="start-page"]'));
      return found.length === 2 ? found : false;
    },
    20000,
    'the app tab never showed the two start pages',
  );
  await radios[1].click();
  await driver.wait(until.elementLocated(By.xpath("//*[text()='খোলার পেজ সংরক্ষিত হয়েছে।']")), 10000, 'the choice was never confirmed');
  assert.equal((await app.invoke('desktop_get_startup_page', {})).ok, 'sell');

  await app.stop({ keepData: true });
  const again = await startProgram({ dataDir: app.dataDir });
  apps.push(again);
  try {
    await again.driver.wait(
      async () => (await hash(again.driver)).startsWith('#/dashboard/pos/sell'),
      30000,
      'the restarted program did not open the sell screen',
    );
  } finally {
    rmSync(app.dataDir, { recursive: true, force: true });
  }
});
