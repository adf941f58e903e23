// The start the counter benchmark and the counter soak share: devcloud with a
// large generated catalogue and an empty data folder, a fresh program signed
// in to it, and the wait for its first sync.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chipState, pointAt, signIn, startDevcloud, startSession, until } from './lib.mjs';

/** Devcloud with `products` generated products and a new data folder; `stop()` ends the one and removes the other. */
export async function startShop({ products, dataPrefix, log }) {
  log(`devcloud with ${products} generated products`);
  const cloud = await startDevcloud({ products });
  const dataDir = mkdtempSync(join(tmpdir(), dataPrefix));
  return {
    cloud,
    dataDir,
    async stop() {
      await cloud.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** `count` products with barcodes out of the catalogue of `catalogue`; fewer than `least` is an error. */
export async function barcodedSample(cloud, count, catalogue, least) {
  const products = await cloud.sampleProducts(count, catalogue);
  if (products.length < least) throw new Error(`devcloud gave ${products.length} products with barcodes, fewer than ${least}`);
  return products;
}

/** The program on `dataDir`, pointed at devcloud and signed in; `t0` is when the sign-in began. */
export async function signInFresh(cloud, dataDir) {
  const s = await startSession({ dataDir });
  try {
    await pointAt(s, cloud.url);
    // Room for every request of the first sync in the page's resource timing.
    await s.exec('performance.setResourceTimingBufferSize?.(5000)', 120000, 'the resource timing buffer');
    const t0 = performance.now();
    await signIn(s);
    return { s, t0 };
  } catch (err) {
    await s.stop({ keepData: true }).catch(() => {});
    throw err;
  }
}

/**
 * Waits for the first sync after the sign-in at `t0`: every product stored
 * (`stored`, ms from t0) and then the chip at "synced" (`synced`). A chip that
 * never gets there fails the wait only when `needSynced`; otherwise it is
 * logged and `synced` stays null. Progress is logged every 30 s.
 */
export async function waitFirstSync(s, t0, { products, limitMs, every = 1000, needSynced = false, log }) {
  let stored = null;
  let synced = null;
  let count = 0;
  let chip = null;
  let nextLog = performance.now() + 30000;
  try {
    await until(
      async () => {
        if (stored === null) {
          const r = await s.invoke('db_get_product_count', {}, 30000).catch(() => ({}));
          if (Number.isFinite(Number(r.ok))) count = Number(r.ok);
          if (count >= products) stored = performance.now() - t0;
        }
        chip = await chipState(s).catch(() => chip);
        if (stored !== null && synced === null && chip === 'synced') synced = performance.now() - t0;
        if (performance.now() > nextLog) {
          log(`first sync: ${Math.round((performance.now() - t0) / 1000)} s, ${count} products stored, chip ${chip}`);
          nextLog += 30000;
        }
        return stored !== null && synced !== null;
      },
      limitMs,
      `the first sync of ${products} products (stored and the chip at "synced")`,
      every,
    );
  } catch (err) {
    // Without every product stored the counter figures would not mean much.
    if (stored === null || needSynced) throw new Error(`${err.message} (${count} stored, chip ${chip})`, { cause: err });
    log(`the chip never showed "synced" (last ${chip}); going on`);
  }
  return { stored, synced };
}
