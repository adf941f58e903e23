// Starts the real program under WebKitWebDriver with its data folder in a
// temporary directory, and answers a selenium session driving its main window.
//
// Every WebDriver command has a time limit (a command the program never
// answers fails the test with its name instead of hanging it), every program
// started here is ended after its test file even when the test forgot to, and
// a failed test leaves a screenshot, the page's console and the program's
// output in a folder named in the failure.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, openSync, closeSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, afterEach } from 'node:test';
import { deflateSync } from 'node:zlib';
import { Builder } from 'selenium-webdriver';

export const BIN = process.env.NUVARK_BIN ?? new URL('../../build/nuvark-pos', import.meta.url).pathname;

// How long one WebDriver command may take. Loading a page or running a script
// that calls the bridge can take a few seconds on a busy machine; a minute
// means the program or the driver is stuck.
export const COMMAND_MS = Number(process.env.NUVARK_E2E_COMMAND_MS ?? 60_000);

// Where failures leave their evidence: one folder per failed test.
export const ARTIFACT_DIR = process.env.NUVARK_E2E_ARTIFACTS ?? join(tmpdir(), 'nuvark-e2e-failures');

// The test display as a PNG, read from the framebuffer file Xvfb keeps
// (scripts/with-test-env): it does not depend on the page drawing, so it
// cannot hang. Null when there is no such file.
export function screenPng() {
  const file = process.env.NUVARK_TEST_SCREEN;
  if (!file || !existsSync(file)) return null;
  const x = readFileSync(file);
  const u32 = (i) => x.readUInt32BE(i * 4);
  const [headerSize, , format, , width, height] = [u32(0), u32(1), u32(2), u32(3), u32(4), u32(5)];
  const byteOrder = u32(7);
  const bpp = u32(11);
  const bytesPerLine = u32(12);
  const masks = [u32(14), u32(15), u32(16)];
  const ncolors = u32(19);
  if (format !== 2 || bpp !== 32) return null;
  const data = headerSize + ncolors * 12;
  const shift = (m) => 31 - Math.clz32(m & -m);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const out = y * (width * 3 + 1);
    rows[out] = 0;
    for (let i = 0; i < width; i++) {
      const at = data + y * bytesPerLine + i * 4;
      const px = byteOrder === 0 ? x.readUInt32LE(at) : x.readUInt32BE(at);
      for (let c = 0; c < 3; c++) rows[out + 1 + i * 3 + c] = (px & masks[c]) >>> shift(masks[c]);
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    let crc = 0xffffffff;
    for (const b of Buffer.concat([head.subarray(4), body])) crc = crcTable[(crc ^ b) & 0xff] ^ (crc >>> 8);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Rejects with a message naming what was awaited when `promise` does not settle in `ms`.
export function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${Math.round(ms / 1000)} s waiting for ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// A loopback port nothing listens on now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function waitForPort(port, ms, isGone) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (isGone()) throw new Error(`WebKitWebDriver ended before it listened on ${port}`);
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => {
        s.end();
        resolve(true);
      });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out after ${ms / 1000} s waiting for WebKitWebDriver to listen on ${port}`);
}

// Every program of this test file that has not been stopped yet.
const running = new Set();

// A short description of a command for a timeout message (no long scripts).
function describeCommand(cmd) {
  const params = cmd.getParameters?.() ?? {};
  const detail = params.script
    ? ` ${String(params.script).replace(/\s+/g, ' ').slice(0, 80)}`
    : params.using
      ? ` ${params.using}=${params.value}`
      : params.url
        ? ` ${params.url}`
        : '';
  return `WebDriver ${cmd.getName()}${detail}`;
}

// A search of the whole page that WebKit's driver answers with "stale
// element": a node it found left the page while its handle was being made (a
// list redrawn at that moment). The page as a whole is never stale, so such a
// search is made again, a few times.
const PAGE_SEARCHES = new Set(['findElement', 'findElements']);
const SEARCH_TRIES = 5;

// Wraps every command of `driver` in the time limit.
function limitCommands(driver, ms) {
  const execute = driver.execute.bind(driver);
  driver.execute = async (cmd) => {
    for (let tried = 1; ; tried++) {
      try {
        return await withTimeout(execute(cmd), ms, describeCommand(cmd));
      } catch (err) {
        if (err?.name !== 'StaleElementReferenceError' || !PAGE_SEARCHES.has(cmd.getName()) || tried >= SEARCH_TRIES) throw err;
      }
    }
  };
}

// Page console messages are kept in the page (they are lost on a reload, so
// the hook is put back whenever a failure reads them) and in the program's
// output (WebKit writes them there under automation).
const CONSOLE_HOOK = `
  if (!window.__nuvarkConsole) {
    const kept = window.__nuvarkConsole = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      const orig = console[level].bind(console);
      console[level] = (...a) => {
        try { kept.push(level + ': ' + a.map((x) => (x instanceof Error ? x.stack || x.message : typeof x === 'string' ? x : JSON.stringify(x))).join(' ')); } catch { /* unprintable */ }
        if (kept.length > 2000) kept.shift();
        orig(...a);
      };
    }
    window.addEventListener('error', (e) => kept.push('uncaught: ' + e.message));
    window.addEventListener('unhandledrejection', (e) => kept.push('unhandled rejection: ' + String(e.reason)));
  }
  return true;`;

// Starts a program session. `env` adds variables for the program (the data
// folder is always a fresh temporary one unless `dataDir` is given).
export async function startProgram({ dataDir, env = {} } = {}) {
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'nuvark-e2e-'));
  // One keyring serves every program of a test run. A program on a fresh data
  // folder is a fresh install: it must not find another file's signed-in
  // session, even when that file failed before it could sign out.
  if (!dataDir) {
    for (const name of ['vault_clear_session', 'vault_clear_login_credentials']) {
      const r = spawnSync(BIN, ['--call', name, '{}'], {
        env: { ...process.env, LOCALAPPDATA: dir, ...env },
        encoding: 'utf8',
        timeout: 15_000,
      });
      if (r.status !== 0) throw new Error(`${name} before the program started: ${r.error?.message ?? r.stderr}`);
    }
  }
  const port = await freePort();
  // The driver's and the program's output (the program inherits the driver's
  // streams) go to a file, read back when a test fails.
  const logDir = mkdtempSync(join(tmpdir(), 'nuvark-e2e-log-'));
  const logFile = join(logDir, 'program-output.txt');
  const logFd = openSync(logFile, 'a');
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, LOCALAPPDATA: dir, ...env },
    stdio: ['ignore', logFd, logFd],
    // Its own process group, so that stop() can end the driver and the program together.
    detached: true,
  });
  closeSync(logFd);
  let exited = false;
  driverProc.once('exit', () => {
    exited = true;
  });
  const killGroup = () => {
    try {
      process.kill(-driverProc.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
  };
  // True while any process of the group (driver, program, web processes) lives.
  const groupAlive = () => {
    try {
      process.kill(-driverProc.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  const driverOutput = () => {
    try {
      return readFileSync(logFile, 'utf8');
    } catch {
      return '';
    }
  };

  let driver;
  try {
    await waitForPort(port, 20_000, () => exited);
    const caps = {
      browserName: 'nuvark-pos',
      'webkitgtk:browserOptions': { binary: BIN, args: ['--automation'] },
    };
    driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build(),
      COMMAND_MS,
      'WebKitWebDriver to start a session with the program',
    );
  } catch (err) {
    killGroup();
    const out = driverOutput().slice(-4000);
    rmSync(logDir, { recursive: true, force: true });
    if (!dataDir) rmSync(dir, { recursive: true, force: true });
    throw new Error(`could not start a session: ${err.message}\n${out}`, { cause: err });
  }
  limitCommands(driver, COMMAND_MS);
  const hook = () => driver.executeScript(CONSOLE_HOOK).catch(() => false);
  await hook();

  let stopped = false;
  const app = {
    driver,
    dataDir: dir,
    logFile,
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
    // Keeps the page's console from now on (again after a reload).
    keepConsole: hook,
    // Ends the driver and the program at once (for a runner that is exiting).
    kill: killGroup,
    // Whether the driver, the program or one of its web processes still runs.
    running: groupAlive,
    // Saves what a failure needs to be understood into `folder`: a screenshot
    // of the window, the page's console and location, the program's output.
    async saveEvidence(folder) {
      mkdirSync(folder, { recursive: true });
      const notes = [];
      try {
        const png = screenPng();
        if (png) writeFileSync(join(folder, 'screen.png'), png);
        else
          writeFileSync(
            join(folder, 'screen.png'),
            await withTimeout(driver.takeScreenshot(), 15_000, 'the WebDriver screenshot'),
            'base64',
          );
      } catch (e) {
        notes.push(`screenshot: ${e.message}`);
      }
      try {
        const page = await withTimeout(
          driver.executeScript(
            'return { url: location.href, console: window.__nuvarkConsole ?? null, text: document.body ? document.body.innerText.slice(0, 20000) : "" }',
          ),
          10_000,
          'the page state',
        );
        writeFileSync(
          join(folder, 'page-console.txt'),
          page.console ? page.console.join('\n') + '\n' : '(no console hook in this page: see program-output.txt)\n',
        );
        writeFileSync(join(folder, 'page-text.txt'), `${page.url}\n\n${page.text}\n`);
      } catch (e) {
        notes.push(`page: ${e.message}`);
      }
      writeFileSync(join(folder, 'program-output.txt'), driverOutput());
      // The windows on the test display, top last: a window covering the
      // program's makes WebKit stop drawing it (screenshots and clicks then wait).
      try {
        writeFileSync(join(folder, 'windows.txt'), execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8', timeout: 5000 }));
      } catch (e) {
        notes.push(`windows: ${e.message}`);
      }
      if (notes.length) writeFileSync(join(folder, 'notes.txt'), notes.join('\n') + '\n');
      return folder;
    },
    async stop({ keepData = false } = {}) {
      if (stopped) return;
      stopped = true;
      running.delete(app);
      // A native modal dialog (the print dialog) can keep the window from
      // closing: give the orderly quit a while, then end the driver and the
      // program (and the web processes of the program: one process group).
      const quit = driver.quit().catch(() => {
        /* the program may be gone already */
      });
      await Promise.race([quit, new Promise((r) => setTimeout(r, 10_000))]);
      killGroup();
      const end = Date.now() + 10_000;
      while (groupAlive() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      if (groupAlive()) console.error(`# e2e: processes of group ${driverProc.pid} survived SIGKILL for 10 s`);
      rmSync(logDir, { recursive: true, force: true });
      if (!keepData && !dataDir) rmSync(dir, { recursive: true, force: true });
    },
  };
  running.add(app);
  return app;
}

// The file-wide hooks: they apply to every test of a file that imports this module.
const fileName = basename(process.argv[1] ?? 'e2e', '.mjs');
let failures = 0;
afterEach(async (t) => {
  if (t.passed || running.size === 0) return;
  failures += 1;
  const folder = join(
    ARTIFACT_DIR,
    `${fileName}-${String(failures).padStart(2, '0')}-${t.name.replace(/[^\p{L}\p{N}]+/gu, '_').slice(0, 60)}`,
  );
  rmSync(folder, { recursive: true, force: true });
  let n = 0;
  for (const app of running) {
    n += 1;
    try {
      await withTimeout(app.saveEvidence(running.size > 1 ? join(folder, `program-${n}`) : folder), 40_000, 'the failure evidence');
    } catch (e) {
      mkdirSync(folder, { recursive: true });
      appendFileSync(join(folder, 'notes.txt'), `${e.message}\n`);
    }
  }
  // Printed to the test's output next to the failure.
  console.error(`# e2e failure evidence for "${t.name}": ${folder}`);
});
after(async () => {
  for (const app of [...running]) await app.stop();
});
// Last resort when the runner is killed: no driver or program outlives the file.
process.once('exit', () => {
  for (const app of running) app.kill();
});
