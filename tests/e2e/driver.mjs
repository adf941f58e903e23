// Starts the real program under WebKitWebDriver with its data folder in a
// temporary directory, and answers a selenium session driving its main window.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Builder } from 'selenium-webdriver';

export const BIN = process.env.NUVARK_BIN ?? new URL('../../build/nuvark-pos', import.meta.url).pathname;

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function waitForPort(port, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

// Starts a program session. `env` adds variables for the program (the data
// folder is always a fresh temporary one unless `dataDir` is given).
export async function startProgram({ dataDir, env = {} } = {}) {
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'nuvark-e2e-'));
  const port = await freePort();
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, LOCALAPPDATA: dir, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
    // Its own process group, so that stop() can end the driver and the program together.
    detached: true,
  });
  const killGroup = () => {
    try { process.kill(-driverProc.pid, 'SIGKILL'); } catch { /* already gone */ }
    driverProc.stderr?.destroy();
  };
  let driverErr = '';
  driverProc.stderr.on('data', (d) => { driverErr += d; });
  await waitForPort(port, 10000);
  const caps = {
    browserName: 'nuvark-pos',
    'webkitgtk:browserOptions': { binary: BIN, args: ['--automation'] },
  };
  let driver;
  try {
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
  } catch (err) {
    killGroup();
    throw new Error(`could not start a session: ${err.message}\n${driverErr}`);
  }
  return {
    driver,
    dataDir: dir,
    // Calls a command through the page's bridge: {ok: value} or {error: text}.
    async invoke(name, args = {}) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__nuvarkInvoke(arguments[0], arguments[1]).then(
           (v) => done({ ok: v === undefined ? null : v }),
           (e) => done({ error: String(e) }));`,
        name,
        args,
      );
    },
    async stop({ keepData = false } = {}) {
      // A native modal dialog (the print dialog) can keep the window from closing:
      // give the orderly quit a while, then end the driver and the program.
      const quit = driver.quit().catch(() => { /* the program may be gone already */ });
      await Promise.race([quit, new Promise((r) => setTimeout(r, 10_000))]);
      killGroup();
      if (!keepData && !dataDir) rmSync(dir, { recursive: true, force: true });
    },
  };
}
