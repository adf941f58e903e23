// Shared pieces of the page benchmarks and the counter soak: starting the
// program (or the bare baseline window) under WebKitWebDriver, devcloud with a
// large catalogue, the in-page monitors and timers, and process memory.
//
// Every wait is bounded and names what it waited for. Selectors are the sell
// screen's data-testid hooks, which the screen tests rely on as well.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const require = createRequire(new URL('../../tests/e2e/package.json', import.meta.url));
const { Builder, By, Key } = require('selenium-webdriver');
export { By, Key };

export const ROOT = new URL('../../', import.meta.url).pathname;
export const BIN = process.env.NUVARK_BIN ?? join(ROOT, 'build/nuvark-pos');
export const BARE_BIN = process.env.NUVARK_BARE_BIN ?? join(ROOT, 'build/bench-bare-page');
export const DEVCLOUD_MAIN = process.env.NUVARK_DEVCLOUD_MAIN ?? join(ROOT, 'devcloud/dist/src/main.js');
export const POS = '/api/v1/softwares/pos';
export const OWNER = { email: 'owner@nuvark.test', password: 'owner1234' };

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class WaitError extends Error {}

// A promise that settles within `ms` or fails naming `what`.
export function bounded(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new WaitError(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Polls `check` (async, truthy = done) until it holds; each poll is bounded too.
export async function until(check, ms, what, every = 50) {
  const end = Date.now() + ms;
  let lastError = null;
  for (;;) {
    const left = end - Date.now();
    if (left <= 0) throw new WaitError(`timed out after ${ms} ms: ${what}${lastError ? ` (last poll: ${lastError.message})` : ''}`);
    let v;
    try {
      v = await bounded(Promise.resolve().then(check), Math.max(left, 1), what);
    } catch (err) {
      // A failing or slow poll counts as not yet; the deadline above ends the wait.
      v = false;
      lastError = err;
    }
    if (v) return v;
    await sleep(every);
  }
}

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

async function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => {
      s.end();
      resolve(true);
    });
    s.on('error', () => resolve(false));
  });
}

// ---- processes and memory -------------------------------------------------

function childrenOf() {
  const kids = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // The command may hold spaces and brackets: the fields follow the last ')'.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(name));
    } catch {
      /* gone meanwhile */
    }
  }
  return kids;
}

export function descendants(pid) {
  const kids = childrenOf();
  const out = [];
  const stack = [...(kids.get(pid) ?? [])];
  while (stack.length) {
    const p = stack.pop();
    out.push(p);
    stack.push(...(kids.get(p) ?? []));
  }
  return out;
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
}

function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// Summed PSS (MB) of the program and its WebKit processes: every process below
// the driver (the driver itself excluded), with a per-name breakdown.
export function memoryOf(driverPid) {
  const by = {};
  let total = 0;
  for (const pid of descendants(driverPid)) {
    const name = processName(pid) ?? '?';
    const kb = pssKb(pid);
    by[name] = (by[name] ?? 0) + kb / 1024;
    total += kb;
  }
  return { totalMb: total / 1024, byName: by };
}

// ---- program sessions -----------------------------------------------------

// Starts `binary` under its own WebKitWebDriver; `t0` is taken just before the
// session (and so the program) is started.
export async function startSession({ binary = BIN, browserName = 'nuvark-pos', dataDir, env = {} } = {}) {
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'nuvark-bench-'));
  const port = await freePort();
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, LOCALAPPDATA: dir, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  let driverErr = '';
  driverProc.stderr.on('data', (d) => {
    driverErr += d;
  });
  const killGroup = () => {
    try {
      process.kill(-driverProc.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
    driverProc.stderr?.destroy();
  };
  try {
    await until(() => portOpen(port), 15000, `WebKitWebDriver listening on ${port}`);
  } catch (err) {
    killGroup();
    throw err;
  }
  const caps = { browserName, 'webkitgtk:browserOptions': { binary, args: ['--automation'] } };
  const t0 = performance.now();
  let driver;
  try {
    driver = await bounded(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build(),
      60000,
      `a WebDriver session of ${binary}`,
    );
  } catch (err) {
    killGroup();
    throw new Error(`could not start a session: ${err.message}\n${driverErr}`, { cause: err });
  }
  await driver.manage().setTimeouts({ script: 120000 });
  const session = {
    driver,
    dataDir: dir,
    t0,
    driverPid: driverProc.pid,
    // The program's own process (the driver's child).
    programPid() {
      return descendants(driverProc.pid).find((p) => !/^WebKit/.test(processName(p) ?? '')) ?? null;
    },
    // The kernel keeps 15 characters of a process name: "WebKitWebProces".
    webProcesses() {
      return descendants(driverProc.pid)
        .filter((p) => (processName(p) ?? '').startsWith('WebKitWebProces'))
        .sort();
    },
    memory() {
      return memoryOf(driverProc.pid);
    },
    // The end of what the driver and the program wrote to stderr (a crash's last words).
    stderrTail(chars = 4000) {
      return driverErr.slice(-chars);
    },
    // Runs a script in the page, bounded.
    exec(script, ms, what, ...args) {
      return bounded(driver.executeScript(script, ...args), ms, what);
    },
    async invoke(name, args = {}, ms = 120000) {
      return bounded(
        driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
         window.__nuvarkInvoke(arguments[0], arguments[1]).then(
           (v) => done({ ok: v === undefined ? null : v }),
           (e) => done({ error: String(e) }));`,
          name,
          args,
        ),
        ms,
        `the bridge command ${name}`,
      );
    },
    async stop({ keepData = false } = {}) {
      const quit = driver.quit().catch(() => {});
      await Promise.race([quit, sleep(10000)]);
      killGroup();
      if (!keepData && !dataDir) rmSync(dir, { recursive: true, force: true });
    },
  };
  return session;
}

// ---- devcloud with a large catalogue --------------------------------------

export async function startDevcloud({ products = 0, dir } = {}) {
  if (!existsSync(DEVCLOUD_MAIN)) throw new Error(`devcloud is not built (${DEVCLOUD_MAIN}); run make build`);
  const home = dir ?? mkdtempSync(join(tmpdir(), 'nuvark-bench-cloud-'));
  const port = await freePort();
  const args = [DEVCLOUD_MAIN, '--port', String(port), '--db', join(home, 'devcloud.sqlite'), '--quiet', '--fresh'];
  if (products > 0) args.push('--seed-products', String(products));
  const env = { ...process.env };
  delete env.DEVCLOUD_OWNER_PASSWORD;
  delete env.DEVCLOUD_CASHIER_PASSWORD;
  const child = spawn(process.execPath, args, { cwd: home, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => {
    log += d;
  });
  child.stderr.on('data', (d) => {
    log += d;
  });
  const url = `http://127.0.0.1:${port}`;
  const t0 = performance.now();
  await until(
    async () => {
      if (child.exitCode !== null) throw new Error(`devcloud exited (${child.exitCode}): ${log}`);
      try {
        const r = await fetch(`${url}/api/v1/desktop/version`, { signal: AbortSignal.timeout(1000) });
        await r.arrayBuffer();
        return true;
      } catch {
        return false;
      }
    },
    300000,
    `devcloud answering on ${url} (seeding ${products} products)`,
    200,
  );
  const seedMs = performance.now() - t0;

  async function call(method, path, body, token, ms = 120000) {
    const headers = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(url + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(ms),
    });
    const text = await res.text();
    let parsed = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      /* not JSON */
    }
    return { status: res.status, body: parsed, bytes: text.length };
  }
  let token = null;
  return {
    url,
    seedMs,
    call,
    async token() {
      if (token) return token;
      const r = await call('POST', '/api/v1/auth/login', { email: OWNER.email, password: OWNER.password, client: 'desktop' });
      if (r.status !== 200) throw new Error(`devcloud login failed: ${JSON.stringify(r.body)}`);
      token = r.body.token;
      return token;
    },
    // `count` products with a barcode, stock and an integer price, spread over the catalogue.
    async sampleProducts(count, total) {
      const t = await this.token();
      const perPage = 50;
      const pages = Math.max(1, Math.floor(total / perPage));
      const out = new Map();
      for (let i = 0; out.size < count && i < count * 4; i++) {
        const page = 1 + Math.floor((i * 7919) % pages);
        const r = await call('GET', `${POS}/products?page=${page}&per_page=${perPage}`, undefined, t);
        for (const p of r.body?.data ?? []) {
          if (p.barcode && Number(p.stock) >= 50 && Number(p.is_active ?? 1) && !out.has(p.id)) {
            out.set(p.id, p);
            break;
          }
        }
      }
      return [...out.values()];
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const t = setTimeout(() => child.kill('SIGKILL'), 5000);
        await gone;
        clearTimeout(t);
      }
      if (!dir) rmSync(home, { recursive: true, force: true });
    },
  };
}

// ---- the program's screens --------------------------------------------------

export const SEL = {
  sellScreen: '[data-testid="sell-screen"]',
  grid: '[data-testid="product-grid"]',
  tile: '[data-testid="product-grid"] [data-product-id]',
  search: '[data-testid="sell-search"]',
  line: '[data-testid="cart-line"]',
  checkoutTotal: '[data-testid="checkout-total"]',
  amount: '[data-testid="amount"]',
};

const hashOf = (s) => s.exec('return location.hash', 120000, 'the page address');

// Waits for the first screen, clears any kept session and points the page at `url`.
export async function pointAt(s, url) {
  await until(async () => /^#\/(login|dashboard)/.test(await hashOf(s)), 60000, 'the first screen (sign-in or start page)');
  for (const name of ['vault_clear_session', 'vault_clear_login_credentials']) {
    const r = await s.invoke(name, {}, 20000);
    if (r.error) throw new Error(`${name}: ${r.error}`);
  }
  await s.exec("localStorage.setItem('nuvark_desktop_api_url', arguments[0])", 120000, 'storing the server address', url);
  await bounded(s.driver.navigate().refresh(), 120000, 'reloading the page');
  await until(() => s.exec("return !!document.querySelector('#signin-login')", 5000, 'the sign-in form'), 120000, 'the sign-in form');
}

export async function signIn(s, who = OWNER) {
  const { driver } = s;
  const login = await driver.findElement(By.id('signin-login'));
  await login.clear();
  await login.sendKeys(who.email);
  const password = await driver.findElement(By.id('signin-password'));
  await password.clear();
  await password.sendKeys(who.password);
  // Enter submits the form, whatever its button looks like.
  await password.sendKeys(Key.ENTER);
}

export const chipState = (s) =>
  s.exec("return document.querySelector('.nv-sync-chip')?.dataset.syncState ?? null", 120000, 'the sync chip state');

// Opens the sell screen: the side menu's entry, else the route itself.
export async function openSell(s) {
  const clicked = await s.exec(
    `
    const b = document.querySelector('[data-module="sell"]');
    if (b) { b.click(); return true; }
    return false;`,
    120000,
    'the side menu',
  );
  if (!clicked) await s.exec("location.hash = '#/dashboard/pos/sell'", 120000, 'opening the sell route');
}

// The sell screen usable: search enabled and products listed (page-side source, given SEL).
const SELL_USABLE = `(sel) => {
  const search = document.querySelector(sel.search);
  return !!document.querySelector(sel.sellScreen) && !!search && !search.disabled && !!document.querySelector(sel.tile);
}`;

export const sellUsable = (s) => s.exec(`return (${SELL_USABLE})(arguments[0]);`, 60000, 'the sell screen state', SEL);

// Armed just before the click on the sell entry: when the click reached the
// page and the first animation frame after the sell screen became usable
// (the same state as `sellUsable`), both in page time. Read with
// `OPEN_WATCH_RESULT`; the robot's own latencies (the click's round trip,
// the polling) are not in it.
export const OPEN_WATCH = `
  const sel = arguments[0];
  const w = (window.__nvOpen = { click: null, usable: null });
  const usable = () => (${SELL_USABLE})(sel);
  document.addEventListener('click', () => { if (w.click === null) w.click = performance.now(); }, { capture: true });
  const obs = new MutationObserver(() => {
    if (w.click === null || !usable()) return;
    obs.disconnect();
    requestAnimationFrame(() => (w.usable = performance.now()));
  });
  obs.observe(document.body, { childList: true, subtree: true, attributes: true });`;
export const OPEN_WATCH_RESULT =
  'const w = window.__nvOpen; return w && w.click !== null && w.usable !== null ? w.usable - w.click : null;';

// ---- in-page monitors ------------------------------------------------------

// Installs (once per page) a freeze monitor — the longest gap between two
// animation frames and the lateness of a 50 ms timer — and the one-shot
// timers the benchmarks arm before a key is pressed.
export const MONITOR = `
if (window.__nvBench) return false;
const b = window.__nvBench = {};
b.reset = () => { b.maxGap = 0; b.maxLate = 0; b.frames = 0; b.freezes = []; b.freezeCount = 0; b.since = performance.now(); b.longTasks = 0; b.longestTask = 0; };
b.reset();
let last = performance.now();
const frame = () => {
  const now = performance.now();
  const gap = now - last;
  last = now;
  b.frames++;
  if (gap > b.maxGap) b.maxGap = gap;
  if (gap > 100) {
    b.freezeCount++;
    if (b.freezes.length < 500) b.freezes.push([Math.round(now), Math.round(gap)]);
  }
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
let expect = performance.now() + 50;
const tick = () => {
  const now = performance.now();
  if (now - expect > b.maxLate) b.maxLate = now - expect;
  expect = now + 50;
  setTimeout(tick, 50);
};
setTimeout(tick, 50);
try {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) { b.longTasks++; if (e.duration > b.longestTask) b.longestTask = e.duration; }
  }).observe({ type: 'longtask', buffered: true });
  b.longTaskApi = true;
} catch { b.longTaskApi = false; }

// One armed measurement at a time: from the next keydown of one of \`keys\`
// until \`done()\` holds after a change of the page, then to the next animation
// frame. The key's time is the event's own time stamp: a capture listener the
// program put on the window earlier runs before this one, and a change it makes
// is rendered (React flushes a key's updates in a microtask) before this
// listener sees the key; such a change is kept and counted once the key is seen.
b.arm = (keys, done, settleMs) => {
  const m = b.armed = { keys, t0: null, t1: null, t2: null, seen: null, early: null, lastChange: null, finished: false, typed: [] };
  const onKey = (e) => {
    // Every key while armed, with its time stamp and when it was seen, for a measurement that times out.
    if (m.typed.length < 40) m.typed.push([e.key, Math.round(e.timeStamp), Math.round(performance.now())]);
    if (m.t0 !== null || !keys.includes(e.key)) return;
    const now = performance.now();
    m.seen = now;
    m.t0 = e.timeStamp > 0 && e.timeStamp <= now && now - e.timeStamp < 60000 ? e.timeStamp : now;
    if (m.early !== null && m.early >= m.t0) {
      if (settleMs) m.lastChange = m.early;
      else m.t1 = m.early;
      requestAnimationFrame(() => {
        if (settleMs) m.lastFrame = performance.now();
        else { m.t2 = performance.now(); finish(); }
      });
    }
  };
  window.addEventListener('keydown', onKey, true);
  const finish = () => {
    m.finished = true;
    obs.disconnect();
    window.removeEventListener('keydown', onKey, true);
  };
  const check = (muts) => {
    if (m.t1 !== null) return;
    if (m.t0 === null) {
      if (done(muts)) m.early = performance.now();
      return;
    }
    if (settleMs) {
      if (done(muts)) { m.lastChange = performance.now(); requestAnimationFrame(() => { m.lastFrame = performance.now(); }); }
      return;
    }
    if (done(muts)) {
      m.t1 = performance.now();
      requestAnimationFrame(() => { m.t2 = performance.now(); finish(); });
    }
  };
  const obs = new MutationObserver(check);
  obs.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  if (settleMs) {
    // Settled: no further change for settleMs after the key.
    const poll = () => {
      if (m.finished) return;
      const now = performance.now();
      const ref = m.lastChange ?? m.t0;
      if (m.t0 !== null && now - ref > settleMs) {
        if (m.lastChange !== null) { m.t1 = m.lastChange; m.t2 = m.lastFrame ?? m.lastChange; }
        finish();
        return;
      }
      setTimeout(poll, 20);
    };
    setTimeout(poll, 20);
  }
  return true;
};
b.cancel = () => { if (b.armed) b.armed.finished = true; };
b.result = () => {
  const m = b.armed;
  if (!m || !m.finished) return null;
  return { dom: m.t1 === null ? null : m.t1 - m.t0, frame: m.t2 === null ? null : m.t2 - m.t0, sawKey: m.t0 !== null,
    at: m.t0 === null ? null : Math.round(m.t0), seenAfter: m.seen === null ? null : m.seen - m.t0, changedBeforeSeen: m.early !== null && m.t0 !== null && m.early >= m.t0 };
};
b.freeze = () => ({ maxGap: b.maxGap, maxLate: b.maxLate, frames: b.frames, freezes: b.freezes.slice(), freezeCount: b.freezeCount,
  seconds: (performance.now() - b.since) / 1000, longTaskApi: b.longTaskApi, longestTask: b.longestTask,
  nodes: document.getElementsByTagName('*').length });
return true;`;

export const installMonitor = (s) => s.exec(MONITOR, 120000, 'installing the page monitor');

// Arms a measurement. `doneSource` is the body of a function run in the page.
export function arm(s, keys, doneSource, args = {}, settleMs = 0) {
  return s.exec(
    `
    const args = arguments[0];
    const done = new Function('args', 'muts', arguments[1]);
    return window.__nvBench.arm(arguments[2], (muts) => done(args, muts), arguments[3]);`,
    120000,
    'arming a page timer',
    args,
    doneSource,
    keys,
    settleMs,
  );
}

export async function armedResult(s, ms, what) {
  return until(() => s.exec('return window.__nvBench?.result() ?? null', 30000, what), ms, what, 20);
}

// A scanner burst: a Shift first (the driver is slow with the first key of a
// chain and a scanner's burst ignores it), then the code and Enter.
// \`keepFocus\`: typed into the focused field (the counter's search box).
export async function scanKeys(s, code, { keepFocus = false } = {}) {
  if (!keepFocus) await s.exec('document.activeElement?.blur()', 120000, 'leaving the focused field');
  await bounded(
    s.driver
      .actions({ async: true })
      .keyDown(Key.SHIFT)
      .keyUp(Key.SHIFT)
      .sendKeys(code + Key.ENTER)
      .perform(),
    120000,
    `typing the scan ${code}`,
  );
}

export const pressKeys = (s, keys, what) =>
  bounded(
    s.driver
      .actions({ async: true })
      .sendKeys(...keys)
      .perform(),
    120000,
    what,
  );

// ---- figures -----------------------------------------------------------------

export function stats(values) {
  const v = values.filter((x) => typeof x === 'number' && Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return { n: 0 };
  const q = (p) => v[Math.min(v.length - 1, Math.floor(p * v.length))];
  const mid = v.length >> 1;
  const median = v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  return { n: v.length, median, p95: q(0.95), max: v[v.length - 1], min: v[0] };
}

export const ms = (x) =>
  x === null || x === undefined || !Number.isFinite(x) ? '—' : x >= 10000 ? `${(x / 1000).toFixed(1)} s` : `${Math.round(x)} ms`;

export function table(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  const line = (r) => `| ${r.map((c, i) => String(c).padEnd(widths[i])).join(' | ')} |`;
  return [line(rows[0]), `|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`, ...rows.slice(1).map(line)].join('\n');
}

export function hasDriver() {
  return spawnSync('sh', ['-c', 'command -v WebKitWebDriver'], { encoding: 'utf8' }).status === 0;
}

export function args(argv, defaults) {
  const out = { ...defaults };
  for (let i = 0; i < argv.length; i++) {
    const m = /^--([\w-]+)$/.exec(argv[i]);
    if (!m || !(m[1] in out)) throw new Error(`unknown option ${argv[i]}`);
    const cur = out[m[1]];
    out[m[1]] = typeof cur === 'number' ? Number(argv[++i]) : typeof cur === 'boolean' ? true : argv[++i];
  }
  return out;
}

// What the counter's measurements wait for: a scan's cart line, the cart
// emptied by a sale, the list changed by a keystroke.
export const SCAN_DONE = `
  return document.querySelectorAll(args.line).length > args.before
    || !!document.querySelector(args.line + '[data-product-id="' + args.id + '"]');`;
export const CART_EMPTY = 'return document.querySelectorAll(args.line).length === 0;';
// A change of the sell screen outside the cart (the list, its empty state).
// The message lines are not the list: the feedback of the last scan clears
// itself 3 s later, which once counted as a keystroke's answer.
export const LIST_CHANGED = `
  return (muts || []).some((m) => {
    const el = m.target.nodeType === 1 ? m.target : m.target.parentElement;
    if (!el || !el.closest(args.screen) || el.closest(args.cart) || el.closest(args.search) || el.closest(args.message)) return false;
    const nodes = [...(m.addedNodes || []), ...(m.removedNodes || [])];
    return !(nodes.length && nodes.every((n) => n.nodeType === 1 && n.matches(args.message)));
  });`;
export const LIST_ARGS = {
  screen: SEL.sellScreen,
  cart: '[data-testid="cart"]',
  search: SEL.search,
  message: '[data-testid="sell-feedback"], [data-testid="sell-error"]',
};

// Empties the focused search box the way a cashier does, one Backspace per
// character: a Ctrl+A chord through the driver typed an "a" after the text
// instead of selecting it, so the next query was typed after the last one and
// found nothing.
export async function clearSearch(s) {
  const text = await s.exec(`return document.querySelector('${SEL.search}')?.value ?? ''`, 120000, 'the search text');
  if (text)
    await pressKeys(
      s,
      Array.from(text, () => Key.BACK_SPACE),
      'clearing the search',
    );
  await until(
    () => s.exec(`return document.querySelector('${SEL.search}')?.value === ''`, 120000, 'the search text'),
    10000,
    'the search box empty',
  );
}
