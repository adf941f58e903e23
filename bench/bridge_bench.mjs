// The command bridge with a large catalogue: db_upsert_products and
// db_get_products at 20,000 and 100,000 products, timed inside the page of
// the real program (started under WebKitWebDriver with --automation), against
// the same calls through the headless runner (--stdio: the core plus JSON
// text over a pipe). Needs a display: run it inside scripts/with-test-env.
//
//   node bench/bridge_bench.mjs [--sizes 20000,100000] [--runs 3]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { performance } from 'node:perf_hooks';

const root = new URL('..', import.meta.url).pathname;
process.env.NUVARK_BIN ??= join(root, process.env.BUILD ?? 'build', 'nuvark-pos');
const { startProgram, BIN } = await import(join(root, 'tests/e2e/driver.mjs'));

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const SIZES = arg('sizes', '20000,100000').split(',').map(Number);
const RUNS = Number(arg('runs', '3'));

// The same catalogue on both sides: this function runs in Node and, as
// text, in the page.
function makeProducts(n, round) {
  const out = new Array(n);
  for (let i = 0; i < n; i++) {
    out[i] = {
      id: i + 1,
      name: `পণ্য ${i + 1} চাল মিনিকেট ${i % 97}`,
      sku: `SKU-${i + 1}`,
      barcode: String(8900000000000 + i),
      unit: 'pcs',
      price: 50 + (i % 500) + round,
      purchase_price: 40 + (i % 400),
      stock: 100 + (i % 50),
      low_stock_threshold: 5,
      pos_category_id: (i % 40) + 1,
      is_active: true,
      updated_at: '2026-12-01T10:00:00+00:00',
    };
  }
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The headless runner: one request per line, one answer per line.
async function stdioTimes(n) {
  const dir = mkdtempSync(join(tmpdir(), 'nuvark-bench-stdio-'));
  const child = spawn(BIN, ['--stdio'], { env: { ...process.env, LOCALAPPDATA: dir }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout, crlfDelay: Infinity })[Symbol.asyncIterator]();
  const ask = async (cmd, args) => {
    const t0 = performance.now();
    child.stdin.write(JSON.stringify({ cmd, args }) + '\n');
    const { value } = await lines.next();
    const ms = performance.now() - t0;
    if (!value.startsWith('{"ok"')) throw new Error(`${cmd}: ${value.slice(0, 200)}`);
    return { ms, bytes: value.length };
  };
  await ask('db_init', {});
  const up = [],
    get = [];
  let bytes = 0;
  for (let r = 0; r < RUNS; r++) {
    up.push((await ask('db_upsert_products', { products: makeProducts(n, r) })).ms);
    const g = await ask('db_get_products', {});
    get.push(g.ms);
    bytes = g.bytes;
  }
  child.stdin.end();
  await new Promise((res) => child.on('close', res));
  rmSync(dir, { recursive: true, force: true });
  return { upsert: median(up), get: median(get), bytes };
}

// The real program: the page builds the list, then times the bridge call.
async function bridgeTimes(n) {
  const app = await startProgram();
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 600_000 });
    await driver.wait(async () => driver.executeScript('return window.__NUVARK_SHELL__ === true'), 20000, 'the bridge never appeared');
    const result = await driver.executeAsyncScript(
      `
      const done = arguments[arguments.length - 1];
      const n = arguments[0], runs = arguments[1];
      const makeProducts = ${makeProducts.toString()};
      (async () => {
        await window.__nuvarkInvoke('db_init', {});
        const up = [], get = [];
        let count = 0;
        // The page's own longest pause while the calls run (timer lateness).
        let last = performance.now(), worst = 0;
        const tick = setInterval(() => { const t = performance.now(); worst = Math.max(worst, t - last - 10); last = t; }, 10);
        for (let r = 0; r < runs; r++) {
          const products = makeProducts(n, r);
          await new Promise((res) => setTimeout(res, 50));
          last = performance.now();
          let t0 = performance.now();
          await window.__nuvarkInvoke('db_upsert_products', { products });
          up.push(performance.now() - t0);
          t0 = performance.now();
          const list = await window.__nuvarkInvoke('db_get_products', {});
          get.push(performance.now() - t0);
          count = list.length;
        }
        clearInterval(tick);
        done({ up, get, count, worst });
      })().catch((e) => done({ error: String(e) }));`,
      n,
      RUNS,
    );
    if (result.error) throw new Error(result.error);
    if (result.count !== n) throw new Error(`db_get_products answered ${result.count} products, not ${n}`);
    return { upsert: median(result.up), get: median(result.get), worstPause: result.worst };
  } finally {
    await app.stop();
  }
}

const rows = [];
for (const n of SIZES) {
  const core = await stdioTimes(n);
  const page = await bridgeTimes(n);
  rows.push({ n, core, page });
  const f = (x) => x.toFixed(0).padStart(7);
  console.log(`${n} products (${(core.bytes / 1e6).toFixed(1)} MB of JSON):`);
  console.log(
    `  db_upsert_products  bridge ${f(page.upsert)} ms   stdio ${f(core.upsert)} ms   ratio ${(page.upsert / core.upsert).toFixed(2)}`,
  );
  console.log(`  db_get_products     bridge ${f(page.get)} ms   stdio ${f(core.get)} ms   ratio ${(page.get / core.get).toFixed(2)}`);
  console.log(`  longest pause of the page's timers during the calls: ${page.worstPause.toFixed(0)} ms`);
}
