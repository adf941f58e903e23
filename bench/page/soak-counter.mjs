// The counter soak: the real program with a large catalogue, a scripted session
// of scans, sales, searches and background syncs (with changes made on the
// server meanwhile) for --minutes, while the page's own monitor records every
// freeze (gaps between animation frames) and the harness watches for crashes:
// the program gone, a web process replaced, the page reloaded.
// Run under scripts/with-test-env (make soak-counter does). Prints the figures;
// exits 1 when the program crashed.
import { writeFileSync } from 'node:fs';
import {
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
  chipState,
  clearSearch,
  installMonitor,
  ms,
  openSell,
  pressKeys,
  scanKeys,
  sellUsable,
  sleep,
  stats,
  table,
  until,
} from './lib.mjs';
import { barcodedSample, signInFresh, startShop, waitFirstSync } from './setup.mjs';

const opt = args(process.argv.slice(2), { minutes: 30, products: 100000, json: '', 'sync-every': 120, seed: 7 });
const log = (...a) => console.error(`[soak ${new Date().toISOString().slice(11, 19)}]`, ...a);

let rnd = opt.seed >>> 0;
const rand = () => (rnd = (rnd * 1664525 + 1013904223) >>> 0) / 2 ** 32;
const pick = (list) => list[Math.floor(rand() * list.length)];

class Crash extends Error {}

// What the page showed when a scan went unanswered: whether its keys arrived,
// where the focus was, the counter's messages and any open dialog.
const pageState = (s) =>
  s
    .exec(
      `const m = window.__nvBench?.armed;
       const text = (css) => document.querySelector(css)?.textContent?.trim().slice(0, 120) ?? null;
       return JSON.stringify({
         keys: m?.typed ?? null, keySeen: m ? m.t0 !== null : null,
         focus: document.activeElement ? document.activeElement.tagName + (document.activeElement.dataset?.testid ? '#' + document.activeElement.dataset.testid : '') : null,
         search: document.querySelector('${SEL.search}')?.value ?? null,
         lines: document.querySelectorAll('${SEL.line}').length,
         feedback: text('[data-testid="sell-feedback"]'), error: text('[data-testid="sell-error"]'),
         dialog: text('[role="dialog"]'), hash: location.hash,
       });`,
      30000,
      'the page state after an unanswered scan',
    )
    .catch((err) => `(could not read it: ${err.message})`);

async function main() {
  const fig = {
    minutes: opt.minutes,
    products: opt.products,
    sales: 0,
    scans: [],
    saleTimes: [],
    searchTimes: [],
    searches: 0,
    serverChanges: 0,
    syncRequests: 0,
    stuck: [],
    crashes: [],
    reloads: 0,
    samples: [],
    chipStates: {},
  };
  const shop = await startShop({ products: opt.products, dataPrefix: 'nuvark-soak-', log });
  const { cloud, dataDir } = shop;
  let s = null;
  try {
    const products = await barcodedSample(cloud, 60, opt.products, 4);
    const token = await cloud.token();

    const signedIn = await signInFresh(cloud, dataDir);
    s = signedIn.s;
    log('first sync');
    const sync = await waitFirstSync(s, signedIn.t0, { products: opt.products, limitMs: 1800 * 1000, every: 2000, needSynced: true, log });
    fig.firstSyncMs = sync.synced;
    log(`first sync done in ${ms(fig.firstSyncMs)}`);
    await openSell(s);
    await until(() => sellUsable(s), 300000, 'the sell screen usable', 100);
    await installMonitor(s);

    let lastFreeze = null;
    const programPid = s.programPid();
    // The page's web process; a silent print runs in web processes of its own, which come and go.
    let pagePid = s.webProcesses()[0] ?? null;
    if (!pagePid) throw new Error('no web process of the page found');
    fig.programPid = programPid;

    // Crash checks: the program alive, its web process the same, the page not reloaded.
    const checkAlive = async (when) => {
      if (!programPid || !s.programPid()) {
        // Checked again after the loop: one exit is one crash.
        if (!fig.crashes.some((c) => c.what === 'the program exited')) {
          fig.crashes.push({ when, what: 'the program exited' });
          fig.lastWords = s.stderrTail();
        }
        throw new Crash('the program exited');
      }
      const now = s.webProcesses();
      if (pagePid === null) pagePid = now[0] ?? null;
      else if (!now.includes(pagePid)) {
        fig.crashes.push({ when, what: `the page's web process ${pagePid} ended (now ${now.join(',') || 'none'})` });
        pagePid = now[0] ?? null;
      }
      const installed = await s.exec('return !!window.__nvBench', 120000, 'the page monitor').catch(() => null);
      if (installed === false) {
        fig.reloads++;
        fig.crashes.push({ when, what: 'the page was reloaded (monitor gone)' });
        await installMonitor(s);
      }
    };

    const sample = async (elapsed) => {
      const f = await s.exec('return window.__nvBench.freeze()', 120000, 'the freeze monitor').catch(() => null);
      // Kept for the figures in case the page is gone by the end.
      if (f) lastFreeze = { ...f, minute: +(elapsed / 60000).toFixed(1) };
      const m = s.memory();
      const chip = await chipState(s).catch(() => null);
      fig.chipStates[chip] = (fig.chipStates[chip] ?? 0) + 1;
      fig.samples.push({
        minute: +(elapsed / 60000).toFixed(1),
        memoryMb: Math.round(m.totalMb),
        nodes: f?.nodes,
        maxGap: f && Math.round(f.maxGap),
        maxLate: f && Math.round(f.maxLate),
        chip,
      });
      log(
        `${(elapsed / 60000).toFixed(1)} min: ${fig.sales} sales, ${fig.scans.length} scans, ${fig.searches} searches; longest freeze so far ${ms(f?.maxGap)}; ${Math.round(m.totalMb)} MB; ${f?.nodes} nodes; chip ${chip}`,
      );
    };

    const recover = async () => {
      // Back to an empty counter: close dialogs, empty the search.
      for (let i = 0; i < 3; i++) {
        const open = await s.exec('return !!document.querySelector(\'[role="dialog"]\')', 120000, 'open dialogs').catch(() => false);
        if (!open) break;
        await pressKeys(s, [Key.ESCAPE], 'Escape').catch(() => {});
        await sleep(300);
      }
      await s
        .exec(
          `location.hash.endsWith('/sell') || document.querySelector('[data-module="sell"]')?.click()`,
          120000,
          'back to the sell screen',
        )
        .catch(() => {});
    };

    const sale = async () => {
      const lines = 1 + Math.floor(rand() * 4);
      for (let k = 0; k < lines; k++) {
        const prod = pick(products);
        const before = await s.exec(`return document.querySelectorAll('${SEL.line}').length`, 120000, 'counting cart lines');
        await arm(s, ['Enter'], SCAN_DONE, { line: SEL.line, before, id: prod.id });
        await scanKeys(s, prod.barcode);
        const r = await armedResult(s, 60000, `the cart line of the scanned ${prod.barcode}`).catch(async (err) => {
          throw new Error(`${err.message}; the page then: ${await pageState(s)}`);
        });
        fig.scans.push(r.frame ?? r.dom);
      }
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
      await arm(s, ['Enter'], CART_EMPTY, { line: SEL.line });
      await pressKeys(s, [Key.ENTER], 'Enter (confirm the sale)');
      const r = await armedResult(s, 120000, 'the cart empty after the sale');
      fig.saleTimes.push(r.frame ?? r.dom);
      fig.sales++;
      await sleep(200 + rand() * 600);
      await recover();
    };

    const search = async () => {
      await s.exec(`document.querySelector('${SEL.search}')?.focus()`, 120000, 'focusing the search');
      const query = pick(['ডাল', 'চা', 'সাবান']).slice(0, 2) + String(Math.floor(rand() * 1000));
      for (const ch of [...query].slice(0, 2 + Math.floor(rand() * 3))) {
        await arm(s, [ch], LIST_CHANGED, LIST_ARGS, 1500);
        await pressKeys(s, [ch], `typing ${ch} in the search`);
        const r = await armedResult(s, 60000, `the list after typing ${ch}`);
        if (r.frame !== null || r.dom !== null) fig.searchTimes.push(r.frame ?? r.dom);
        await sleep(100 + rand() * 300);
      }
      await clearSearch(s);
      await s.exec('document.activeElement?.blur()', 120000, 'leaving the search');
      fig.searches++;
    };

    // A change on the server (a price), then a sync asked for as the chip's button does.
    const serverChange = async () => {
      const p = pick(products);
      const price = 10 + Math.floor(rand() * 2000);
      const r = await cloud
        .call('PUT', `${POS}/products/${p.id}`, { name: p.name, price, stock: p.stock }, token, 30000)
        .catch((e) => ({ status: String(e) }));
      if (r.status === 200) fig.serverChanges++;
      await s.exec(
        "window.dispatchEvent(new CustomEvent('nuvark:desktop-sync-request', { detail: { reason: 'manual' } }))",
        120000,
        'asking for a sync',
      );
      fig.syncRequests++;
    };

    const start = performance.now();
    const end = start + opt.minutes * 60000;
    let nextSample = start;
    let nextSync = start + opt['sync-every'] * 1000;
    let failuresInRow = 0;
    log(`soak for ${opt.minutes} min`);
    while (performance.now() < end) {
      const elapsed = performance.now() - start;
      try {
        if (performance.now() >= nextSample) {
          await checkAlive(elapsed);
          await sample(elapsed);
          nextSample += 60000;
        }
        if (performance.now() >= nextSync) {
          await serverChange();
          nextSync += opt['sync-every'] * 1000;
        }
        const r = rand();
        if (r < 0.45) await sale();
        else if (r < 0.75) await search();
        else await sleep(1000 + rand() * 4000);
        failuresInRow = 0;
      } catch (err) {
        if (err instanceof Crash) break;
        failuresInRow++;
        const what = err?.message || err?.name || String(err);
        fig.stuck.push({ minute: +(elapsed / 60000).toFixed(1), what: what.slice(0, 1500) });
        log(`stuck: ${what}`);
        await checkAlive(elapsed).catch(() => {});
        if (fig.crashes.some((c) => c.what === 'the program exited')) break;
        if (failuresInRow >= 5) {
          log('five failures in a row: stopping');
          break;
        }
        await recover();
      }
    }
    fig.soakMinutes = (performance.now() - start) / 60000;
    await checkAlive(performance.now() - start).catch(() => {});
    fig.freeze = await s.exec('return window.__nvBench.freeze()', 120000, 'the freeze monitor').catch(() => null);
    if (!fig.freeze && lastFreeze) {
      fig.freeze = lastFreeze;
      fig.freezeUpToMinute = lastFreeze.minute;
    }
    // A program that is gone has no memory or chip to sample.
    if (!fig.crashes.some((c) => c.what === 'the program exited')) await sample(performance.now() - start).catch(() => {});
  } finally {
    await s?.stop().catch(() => {});
    await shop.stop();
  }

  const scan = stats(fig.scans);
  const saleT = stats(fig.saleTimes);
  const searchT = stats(fig.searchTimes);
  const mem = fig.samples.map((x) => x.memoryMb);
  const nodes = fig.samples.map((x) => x.nodes).filter(Number.isFinite);
  const freezes = fig.freeze?.freezes ?? [];
  const rows = [
    ['Figure', 'Value', 'Goal'],
    ['soak length', `${fig.soakMinutes?.toFixed(1)} min of ${opt.minutes}`, ''],
    ['first sync', ms(fig.firstSyncMs), '< 20 s'],
    ['sales / scans / searches', `${fig.sales} / ${scan.n} / ${fig.searches}`, ''],
    ['server changes / syncs asked', `${fig.serverChanges} / ${fig.syncRequests}`, ''],
    [
      `longest page freeze (frame gap)${fig.freezeUpToMinute !== undefined ? `, to minute ${fig.freezeUpToMinute}` : ''}`,
      ms(fig.freeze?.maxGap),
      '< 100 ms',
    ],
    ['freezes over 100 ms', String(fig.freeze?.freezeCount ?? '—'), '0'],
    ['longest timer delay (50 ms timer)', ms(fig.freeze?.maxLate), ''],
    ['scan → cart line (median / p95 / max)', `${ms(scan.median)} / ${ms(scan.p95)} / ${ms(scan.max)}`, '< 50 ms'],
    ['confirm sale → cart empty (median / p95 / max)', `${ms(saleT.median)} / ${ms(saleT.p95)} / ${ms(saleT.max)}`, '< 300 ms'],
    ['search keystroke → list (median / p95 / max)', `${ms(searchT.median)} / ${ms(searchT.p95)} / ${ms(searchT.max)}`, '< 50 ms'],
    ['memory, all processes (first → last sample)', mem.length ? `${mem[0]} → ${mem.at(-1)} MB (max ${Math.max(...mem)})` : '—', ''],
    ['page nodes (first → last sample)', nodes.length ? `${nodes[0]} → ${nodes.at(-1)}` : '—', ''],
    ['crashes / page reloads', `${fig.crashes.length} / ${fig.reloads}`, '0'],
    ['stuck actions', String(fig.stuck.length), '0'],
  ];
  console.log(`\nCounter soak, ${opt.products} products`);
  console.log(table(rows));
  for (const c of fig.crashes) console.log(`crash at ${(c.when / 60000).toFixed(1)} min: ${c.what}`);
  if (fig.lastWords) console.log(`the program's last stderr lines:\n${fig.lastWords}`);
  for (const x of fig.stuck.slice(0, 10)) console.log(`stuck at ${x.minute} min: ${x.what}`);
  if (freezes.length)
    console.log(`longest freezes (page time ms, gap ms): ${JSON.stringify(freezes.sort((a, b) => b[1] - a[1]).slice(0, 10))}`);
  if (opt.json) writeFileSync(opt.json, JSON.stringify(fig, null, 2));
  if (fig.crashes.length) process.exitCode = 1;
}

await bounded(main(), (opt.minutes + 90) * 60000, 'the whole soak').catch((err) => {
  console.error(`counter soak failed: ${err.stack ?? err}`);
  process.exitCode = 2;
});
process.exit();
