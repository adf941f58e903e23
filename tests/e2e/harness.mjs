// What most end-to-end files share: a fresh devcloud and a fresh program for
// the file, the program pointed at that devcloud and signed in, and both ended
// after the file's tests. A failed test's screenshot, console and program
// output are kept by the hooks of driver.mjs.
import { rmSync } from 'node:fs';
import { after, before } from 'node:test';
import { startProgram } from './driver.mjs';
import { OWNER, devcloudAvailable, pointProgramAt, startDevcloud } from './devcloud.mjs';
import { signIn, waitForChip, waitForDashboard } from './pos.mjs';

// Why a file cannot run here (a reason for `skip`), or false.
export function cannotRun({ printer = false } = {}) {
  if (printer && !process.env.NUVARK_TEST_CUPS_DIR) return 'no test CUPS daemon (run inside scripts/with-test-env)';
  if (!devcloudAvailable()) return 'devcloud is not built (set NUVARK_DEVCLOUD_MAIN)';
  return false;
}

// Installs the file's before/after hooks and answers the live pair:
// `ctx.cloud` and `ctx.app` are set once the file's tests start (`cloud`
// changes when restartCloud() starts it again). Nothing starts when `skip`.
export function withCloudAndProgram({ skip = false } = {}) {
  // Stores of servers restarted on them: a restarted server keeps its store,
  // so these go after the file.
  const keptDirs = new Set();
  const ctx = {
    cloud: undefined,
    app: undefined,
    get driver() {
      return ctx.app.driver;
    },
    // Points the program at this devcloud, signs in as `who` and waits for the
    // start page and the first sync to finish.
    async signIn(who = OWNER, { syncMs = 90_000 } = {}) {
      const { driver } = ctx.app;
      await pointProgramAt(ctx.app, ctx.cloud.url);
      await signIn(driver, who);
      await waitForDashboard(driver);
      await waitForChip(driver, 'synced', syncMs);
    },
    // Ends the server, keeping its store (the program sees it gone).
    async stopCloud() {
      keptDirs.add(ctx.cloud.dir);
      await ctx.cloud.stop({ keepData: true });
    },
    // Starts the server again on the same address with the store it had.
    async restartCloud() {
      const { port, dir } = ctx.cloud;
      keptDirs.add(dir);
      ctx.cloud = await startDevcloud({ port, dbDir: dir, fresh: false });
      return ctx.cloud;
    },
  };
  before(async () => {
    if (skip) return;
    ctx.cloud = await startDevcloud();
    ctx.app = await startProgram();
  });
  after(async () => {
    // One keyring serves every program of a test run: leave no signed-in session for the next file.
    for (const name of ['vault_clear_session', 'vault_clear_login_credentials']) await ctx.app?.invoke(name, {}).catch(() => undefined);
    await ctx.app?.stop();
    await ctx.cloud?.stop();
    for (const dir of keptDirs) rmSync(dir, { recursive: true, force: true });
  });
  return ctx;
}
