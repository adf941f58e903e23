// The counter's figures on the real program with a large catalogue, beside a
// bare WebKitGTK window loading a trivial page:
//   first sync → start → sell screen usable → scans, sales, searches → idle
// Run under scripts/with-test-env (make bench does). Prints a table; --json FILE
// also writes the figures.
import { writeFileSync } from 'node:fs';
import {
  BARE_BIN,
  CART_EMPTY,
  Key,
  LIST_ARGS,
  LIST_CHANGED,
  POS,
  SCAN_DONE,
  SEL,
  args,
  arm,
  armedResult,
  bounded,
  clearSearch,
  installMonitor,
  ms,
  OPEN_WATCH,
  OPEN_WATCH_RESULT,
  openSell,
  pressKeys,
  scanKeys,
  sellUsable,
  sleep,
  startSession,
  stats,
  table,
  until,
} from './lib.mjs';
import { barcodedSample, signInFresh, startShop, waitFirstSync } from './setup.mjs';

const opt = args(process.argv.slice(2), { products: 100000, runs: 5, sales: 5, idle: 70, json: '', 'sync-timeout': 900 });
const log = (...a) => console.error('[bench]', ...a);

// What a timed-out measurement saw: its times, the focus, the cart and any message.
const ARMED_STATE = `
  const m = window.__nvBench.armed || {};
  return { t0: m.t0, seen: m.seen, early: m.early, typed: m.typed, now: performance.now(), lines: document.querySelectorAll(arguments[0]).length,
    focus: document.activeElement ? document.activeElement.tagName + '.' + document.activeElement.className : null,
    search: document.querySelector('[data-testid="sell-search"]')?.value ?? null,
    message: document.querySelector('[data-testid="sell-error"], [data-testid="sell-feedback"]')?.textContent ?? null };`;
// One start of the bare page: its time to the trivial page drawn, and the
// memory of its processes 3 s later.
async function bareRun() {
  const s = await startSession({ binary: BARE_BIN, browserName: 'nuvark-bare-page' });
  try {
    await until(
      () => s.exec("return !!document.getElementById('bare-ready')", 120000, 'the trivial page'),
      30000,
      'the bare page drawn',
      20,
    );
    const start = performance.now() - s.t0;
    await sleep(3000);
    return { start, memory: s.memory() };
  } finally {
    await s.stop();
  }
}

async function firstSync(cloud, dataDir) {
  const { s, t0 } = await signInFresh(cloud, dataDir);
  try {
    const { stored, synced } = await waitFirstSync(s, t0, { products: opt.products, limitMs: opt['sync-timeout'] * 1000, log });
    // Which requests competed with the pull: the page's own record of them.
    const requests = await s
      .exec(
        `return performance.getEntriesByType('resource').filter((e) => /\\/api\\//.test(e.name)).map((e) => ({
          path: new URL(e.name).pathname.replace(/^\\/api\\/v1\\/softwares\\/pos/, ''), start: Math.round(e.startTime),
          ms: Math.round(e.duration), bytes: e.transferSize || e.encodedBodySize || 0 }))`,
        120000,
        'the requests of the first sync',
      )
      .catch(() => []);
    log(
      `first sync: ${requests.length} requests (path start+duration ms): ${requests.map((r) => `${r.path} ${r.start}+${r.ms}`).join(', ')}`,
    );
    return { stored, synced, requests };
  } finally {
    await s.stop({ keepData: true });
  }
}

async function startToSell(dataDir) {
  const s = await startSession({ dataDir });
  try {
    // The start page first (a kept session), then the sell screen from the menu.
    await until(
      () =>
        s.exec('return !!document.querySelector(\'[data-module="sell"]\') || /^#\\/login/.test(location.hash)', 120000, 'the first screen'),
      120000,
      'the first screen after start',
      20,
    );
    if (await s.exec('return /^#\\/login/.test(location.hash)', 120000, 'the address'))
      throw new Error('the restarted program asked for a sign-in again');
    const firstScreen = performance.now() - s.t0;
    await s.exec(OPEN_WATCH, 120000, 'arming the sell screen watch', SEL);
    await openSell(s);
    await until(() => sellUsable(s), 120000, 'the sell screen usable (search enabled, products listed)', 20);
    const usable = performance.now() - s.t0;
    // The page's own time from the click to the usable sell screen, after
    // the first screen as seen by the robot (as the bare page's is).
    await until(
      async () => (await s.exec(OPEN_WATCH_RESULT, 120000, 'the sell screen watch')) !== null,
      10000,
      'the frame after the sell screen became usable',
      20,
    );
    const opened = await s.exec(OPEN_WATCH_RESULT, 120000, 'the sell screen watch');
    return { s, firstScreen, usable, opened, usableInPage: firstScreen + opened };
  } catch (err) {
    await s.stop({ keepData: true });
    throw err;
  }
}

let missedScans = 0;

// One scan, from its Enter to the cart line. A scan that changed nothing in
// 15 s (no line, no message: the keys did not make a scan) is logged with the
// keys the page saw, their time stamps and when it saw them, and typed again,
// once; the figures say how many were.
async function measureScan(s, prod, intoSearch) {
  const where = intoSearch ? ' into the search box' : '';
  for (let attempt = 0; ; attempt++) {
    if (intoSearch) await s.exec(`document.querySelector('${SEL.search}')?.focus()`, 120000, 'focusing the search');
    const before = await s.exec(`return document.querySelectorAll('${SEL.line}').length`, 120000, 'counting cart lines');
    await arm(s, ['Enter'], SCAN_DONE, { line: SEL.line, before, id: prod.id });
    await scanKeys(s, prod.barcode, { keepFocus: intoSearch });
    try {
      const r = await armedResult(s, attempt ? 60000 : 15000, `the cart line of ${prod.barcode} scanned${where}`);
      log(`scan${where} ${prod.barcode}: ${JSON.stringify(r)}`);
      return r;
    } catch (err) {
      const state = await s.exec(ARMED_STATE, 120000, 'the armed timer', SEL.line).catch(() => null);
      log(`scan${where} ${prod.barcode} changed nothing: ${JSON.stringify(state)}`);
      if (attempt || (state && (state.lines > before || state.message))) throw err;
      missedScans++;
      await s.exec('window.__nvBench.cancel()', 120000, 'cancelling the timer');
      if (intoSearch) await clearSearch(s);
    }
  }
}

// The counter's work: scans with a sale after every two (its receipt closed),
// scans into the focused search box, then search keystrokes. `timed`: each is
// measured in the page by the monitor's one-shot timers; otherwise the same
// keys are typed and waited for from outside the page (for the memory figure,
// without the monitor's frame loop, which itself keeps about 13 MB more in
// the program's web process and 3 MB in the bare page's).
async function counterWork(s, products, timed) {
  const lines = () => s.exec(`return document.querySelectorAll('${SEL.line}').length`, 120000, 'counting cart lines');
  const scan = async (prod, intoSearch) => {
    if (timed) {
      const r = await measureScan(s, prod, intoSearch);
      return r.frame ?? r.dom;
    }
    if (intoSearch) await s.exec(`document.querySelector('${SEL.search}')?.focus()`, 120000, 'focusing the search');
    const before = await lines();
    await scanKeys(s, prod.barcode, { keepFocus: intoSearch });
    await until(async () => (await lines()) > before, 30000, `the cart line of ${prod.barcode}`, 20);
    return null;
  };
  const out = { scans: [], fieldScans: [], sales: [], searches: [], unchanged: 0 };
  let p = 0;
  for (let sale = 0; sale < opt.sales; sale++) {
    for (let k = 0; k < 2; k++) out.scans.push(await scan(products[p++ % products.length], false));
    await pressKeys(s, [Key.F4], 'F4 (payment)');
    await until(
      () =>
        s.exec(
          `return !!document.querySelector('${SEL.checkoutTotal}') && document.activeElement?.matches('${SEL.amount}')`,
          120000,
          'the payment dialog',
        ),
      30000,
      'the payment dialog with the amount focused',
    );
    if (timed) await arm(s, ['Enter'], CART_EMPTY, { line: SEL.line });
    await pressKeys(s, [Key.ENTER], 'Enter (confirm the sale)');
    if (timed) {
      const r = await armedResult(s, 120000, 'the cart empty after the sale');
      log(`sale: ${JSON.stringify(r)}`);
      out.sales.push(r.frame ?? r.dom);
    } else {
      await until(async () => (await lines()) === 0, 120000, 'the cart empty after the sale', 20);
    }
    // The receipt (a dialog) goes away with Escape; wait until no dialog is open.
    await sleep(300);
    for (let i = 0; i < 3; i++) {
      const open = await s.exec('return !!document.querySelector(\'[role="dialog"]\')', 120000, 'open dialogs');
      if (!open) break;
      await pressKeys(s, [Key.ESCAPE], 'Escape (close the receipt)');
      await sleep(300);
    }
  }

  // At the counter the search box has the focus (it gets it back after every
  // line), so a scanner types its code into it: the same scans once more, there.
  for (let k = 0; k < Math.min(6, products.length); k++) out.fieldScans.push(await scan(products[k], true));
  await s.exec(
    `const b = [...document.querySelectorAll('[data-testid="cart"] button')].find((x) => x.textContent.trim() === 'ক্লিয়ার'); b?.click();`,
    120000,
    'the cart clear button',
  );
  await until(async () => (await lines()) === 0, 30000, 'the cart cleared');

  await s.exec(`document.querySelector('${SEL.search}')?.focus()`, 120000, 'focusing the search');
  for (const query of ['4217', '9083', 'ডাল']) {
    for (const ch of query) {
      if (!timed) {
        await pressKeys(s, [ch], `typing ${ch} in the search`);
        await sleep(150);
        continue;
      }
      await arm(s, [ch], LIST_CHANGED, LIST_ARGS, 1500);
      await pressKeys(s, [ch], `typing ${ch} in the search`);
      const r = await armedResult(s, 60000, `the list after typing ${ch}`);
      log(`search ${ch}: ${JSON.stringify(r)}`);
      if (r.frame === null && r.dom === null) out.unchanged++;
      else out.searches.push(r.frame ?? r.dom);
    }
    await clearSearch(s);
    await sleep(600);
  }
  return out;
}

async function counterOps(s, products) {
  await installMonitor(s);
  const work = await counterWork(s, products, true);
  const busy = await s.exec('return window.__nvBench.freeze()', 120000, 'the freeze monitor');
  log(`freezes over 100 ms while busy (page time, gap ms): ${JSON.stringify(busy.freezes)}`);
  log(`idle ${opt.idle} s at the sell screen (background syncs run meanwhile)`);
  await s.exec('window.__nvBench.reset(); performance.clearResourceTimings?.()', 120000, 'resetting the freeze monitor');
  await sleep(opt.idle * 1000);
  const idle = await s.exec('return window.__nvBench.freeze()', 120000, 'the freeze monitor');
  const idleRequests = await s
    .exec(
      `return performance.getEntriesByType('resource').filter((e) => /\\/api\\//.test(e.name))
        .map((e) => [new URL(e.name).pathname.replace(/^\\/api\\/v1\\/softwares\\/pos/, ''), Math.round(e.duration), e.transferSize || e.encodedBodySize || 0])`,
      120000,
      'the requests while idle',
    )
    .catch(() => []);
  log(`idle: ${idleRequests.length} requests, largest: ${JSON.stringify(idleRequests.sort((a, b) => b[2] - a[2]).slice(0, 5))}`);
  return { ...work, busy, idle };
}

// The same start and counter work without the in-page monitor, then the same
// idle; answers the memory after it.
async function uninstrumentedSession(dataDir, products) {
  const { s } = await startToSell(dataDir);
  try {
    await counterWork(s, products, false);
    await sleep(opt.idle * 1000);
    return s.memory();
  } finally {
    await s.stop({ keepData: true });
  }
}

async function main() {
  const shop = await startShop({ products: opt.products, dataPrefix: 'nuvark-bench-data-', log });
  const { cloud, dataDir } = shop;
  const fig = { products: opt.products, seedSeconds: cloud.seedMs / 1000 };
  try {
    const products = await barcodedSample(cloud, 2 * opt.sales, opt.products, 2);
    // The pull by a plain HTTP client, for scale.
    {
      const t = await cloud.token();
      const t0 = performance.now();
      const r = await cloud.call('GET', `${POS}/sync/pull?since=1970-01-01T00%3A00%3A00Z`, undefined, t, 300000).catch(() => null);
      fig.plainPull = r && r.status === 200 ? { ms: performance.now() - t0, bytes: r.bytes } : null;
    }
    // The first session of a desktop also starts its accessibility bus: a
    // bare start that is left out.
    log('bare WebKitGTK page, a first start left out');
    await bareRun();

    log('first sync');
    fig.firstSync = await firstSync(cloud, dataDir);
    log(`first sync: ${ms(fig.firstSync.stored)} stored, ${ms(fig.firstSync.synced)} to "synced"`);

    const starts = [];
    let last = null;
    const bare = [];
    for (let i = 0; i < opt.runs; i++) {
      // Each of the program's starts right after one of the bare page's, so
      // that both meet the machine in the same state.
      log(`start ${i + 1}/${opt.runs}: the bare page, then the program`);
      bare.push(await bareRun());
      const r = await startToSell(dataDir);
      starts.push(r);
      if (i < opt.runs - 1) await r.s.stop({ keepData: true });
      else last = r.s;
    }
    fig.bare = {
      start: stats(bare.map((b) => b.start)),
      memoryMb: stats(bare.map((b) => b.memory.totalMb)),
      byName: bare.at(-1).memory.byName,
    };
    fig.start = {
      firstScreen: stats(starts.map((r) => r.firstScreen)),
      usable: stats(starts.map((r) => r.usable)),
      usableInPage: stats(starts.map((r) => r.usableInPage)),
      opened: stats(starts.map((r) => r.opened)),
    };
    try {
      log('scans, sales and searches');
      const ops = await counterOps(last, products);
      fig.scan = stats(ops.scans);
      fig.fieldScan = stats(ops.fieldScans);
      fig.missedScans = missedScans;
      fig.sale = stats(ops.sales);
      fig.search = stats(ops.searches);
      fig.searchUnchanged = ops.unchanged;
      fig.freezeBusy = ops.busy;
      fig.freezeIdle = ops.idle;
      const mem = last.memory();
      fig.memoryMonitored = { totalMb: mem.totalMb, byName: mem.byName };
      fig.webProcesses = last.webProcesses().length;
    } finally {
      await last.stop({ keepData: true });
    }
    log('the same work once more, without the in-page monitor, for the memory');
    const mem = await uninstrumentedSession(dataDir, products);
    fig.memory = { totalMb: mem.totalMb, byName: mem.byName };
  } finally {
    await shop.stop();
  }

  const r2 = (x) => (Number.isFinite(x) ? x.toFixed(2) : '—');
  const bareStart = fig.bare.start.median;
  const bareMem = fig.bare.memoryMb.median;
  const freeze = Math.max(fig.freezeBusy.maxGap, fig.freezeIdle.maxGap);
  const rows = [
    ['Measure', 'Program', 'Bare page', 'Ratio', 'Goal'],
    [
      'start → sell screen usable (median; first screen + the click → usable in the page)',
      ms(fig.start.usableInPage.median),
      ms(bareStart),
      `${r2(fig.start.usableInPage.median / bareStart)}×`,
      '≤ 2×',
    ],
    [
      'start → sell screen usable, as polled through the driver (median)',
      ms(fig.start.usable.median),
      ms(bareStart),
      `${r2(fig.start.usable.median / bareStart)}×`,
      '',
    ],
    ['click → sell screen usable in the page (median / max)', `${ms(fig.start.opened.median)} / ${ms(fig.start.opened.max)}`, '', '', ''],
    [
      'start → first screen (median)',
      ms(fig.start.firstScreen.median),
      ms(bareStart),
      `${r2(fig.start.firstScreen.median / bareStart)}×`,
      '',
    ],
    ['scan (Enter) → cart line (median / max)', `${ms(fig.scan.median)} / ${ms(fig.scan.max)}`, '', '', '< 50 ms'],
    ['scan into the search box → cart line (median / max)', `${ms(fig.fieldScan.median)} / ${ms(fig.fieldScan.max)}`, '', '', '< 50 ms'],
    ['confirm sale → cart empty (median / max)', `${ms(fig.sale.median)} / ${ms(fig.sale.max)}`, '', '', '< 300 ms'],
    ['search keystroke → list updated (median / max)', `${ms(fig.search.median)} / ${ms(fig.search.max)}`, '', '', '< 50 ms'],
    ['longest page freeze (bench session)', ms(freeze), '', '', '< 100 ms'],
    [
      'memory, all processes (PSS)',
      `${Math.round(fig.memory.totalMb)} MB`,
      `${Math.round(bareMem)} MB`,
      `${r2(fig.memory.totalMb / bareMem)}×`,
      '≤ 1.5×',
    ],
    [
      'memory with the in-page monitor running',
      `${Math.round(fig.memoryMonitored.totalMb)} MB`,
      '',
      `${r2(fig.memoryMonitored.totalMb / bareMem)}×`,
      '',
    ],
    ['first sync: products stored', ms(fig.firstSync.stored), fig.plainPull ? `plain pull ${ms(fig.plainPull.ms)}` : '', '', '< 20 s'],
    ['first sync: chip at "synced"', ms(fig.firstSync.synced), '', '', ''],
  ];
  console.log(
    `\nCounter benchmarks, ${opt.products} products (${opt.runs} starts, ${fig.scan.n} scans, ${fig.sale.n} sales, ${fig.search.n} keystrokes)`,
  );
  console.log(table(rows));
  console.log(`search keystrokes that left the list as it was: ${fig.searchUnchanged}; scans typed again: ${fig.missedScans}`);
  console.log(
    `freezes: busy ${ms(fig.freezeBusy.maxGap)} (timer late ${ms(fig.freezeBusy.maxLate)}), idle ${opt.idle} s ${ms(fig.freezeIdle.maxGap)} (timer late ${ms(fig.freezeIdle.maxLate)}), page nodes ${fig.freezeIdle.nodes}`,
  );
  console.log(
    `memory by process (MB): program ${JSON.stringify(round(fig.memory.byName))} (monitored session ${JSON.stringify(round(fig.memoryMonitored.byName))}), bare ${JSON.stringify(round(fig.bare.byName))}`,
  );
  if (opt.json) writeFileSync(opt.json, JSON.stringify(fig, null, 2));
}

const round = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v)]));

await bounded(main(), 3 * 3600 * 1000, 'the whole counter benchmark').catch((err) => {
  console.error(`counter benchmark failed: ${err.stack ?? err}`);
  process.exitCode = 1;
});
process.exit();
