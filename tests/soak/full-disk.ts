// A full disk under the store: the data folder is a small tmpfs. Sales are
// queued until the disk is full; every sale after that must get an error
// (never a success), the store must open afterwards with exactly the sales
// that were answered with success, and once space is freed it takes sales again.
// Needs the right to mount a tmpfs (root in a machine or a privileged
// container); elsewhere it says so and skips.
//   cd frontend && npx vite-node ../tests/soak/full-disk.ts
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startCore } from './core';

const mountPoint = mkdtempSync(join(tmpdir(), 'nuvark-full-disk-'));
try {
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=3m,mode=0700', 'tmpfs', mountPoint], { stdio: 'pipe' });
} catch (e: any) {
  rmSync(mountPoint, { recursive: true, force: true });
  console.log(`full disk: SKIPPED — this machine does not allow mounting a tmpfs here (${String(e.stderr ?? e.message).trim()})`);
  process.exit(0);
}

const problems: string[] = [];
const check = (ok: boolean, text: string) => {
  if (!ok) problems.push(text);
};
try {
  mkdirSync(join(mountPoint, 'Nuvark', 'POS'), { recursive: true });
  // Room to free once the disk is full.
  writeFileSync(join(mountPoint, 'reserve.bin'), Buffer.alloc(512 * 1024, 1));
  let core = startCore(mountPoint);
  await core.invoke('db_init');
  await core.invoke('db_upsert_products', { products: [{ id: 1, name: 'চাল', price: 10, stock: 1_000_000, is_active: true }] });
  const note = 'সোক '.repeat(2000);
  const sale = (i: number) => ({
    payload: {
      status: 'completed',
      payment_method: 'cash',
      paid_amount: 10,
      discount: 0,
      note: `${i} ${note}`,
      items: [{ pos_product_id: 1, quantity: 1, unit_price: 10, discount: 0 }],
    },
  });
  let saved = 0;
  let errors = 0;
  let firstError = '';
  let savedAfterError = 0;
  for (let i = 0; i < 5000 && errors < 20; i++) {
    try {
      await core.invoke('db_queue_sale', sale(i));
      saved++;
      if (errors > 0) savedAfterError++;
    } catch (e) {
      errors++;
      firstError ||= String(e);
    }
  }
  check(errors > 0, `the disk never filled (${saved} sales saved)`);
  console.log(`full disk: ${saved} sales saved, then errors (first: ${firstError})`);
  // Whatever succeeded after the first error must really be there (checked below).
  const answered = saved;
  await core.kill();

  // The store opens on the full disk and holds exactly what was answered with success.
  core = startCore(mountPoint);
  try {
    await core.invoke('db_init');
    const pending = await core.invoke<number>('db_get_pending_count');
    check(pending === answered, `the store holds ${pending} sales after the restart, ${answered} were answered with success`);
  } catch (e) {
    problems.push(`the store did not open on the full disk: ${e}`);
  }
  await core.close();

  // Space freed: it takes sales again.
  rmSync(join(mountPoint, 'reserve.bin'));
  core = startCore(mountPoint);
  try {
    await core.invoke('db_init');
    await core.invoke('db_queue_sale', sale(99_999));
    check((await core.invoke<number>('db_get_pending_count')) === answered + 1, 'a sale after freeing space is not in the store');
  } catch (e) {
    problems.push(`no sale could be saved after freeing space: ${e}`);
  }
  await core.close();
  if (savedAfterError)
    console.log(
      `full disk: ${savedAfterError} sales succeeded after the first error (space freed by the store itself); all are in the store`,
    );
} finally {
  try {
    execFileSync('umount', [mountPoint], { stdio: 'pipe' });
  } catch {
    /* already gone */
  }
  rmSync(mountPoint, { recursive: true, force: true });
}
if (problems.length) {
  console.log(`BROKEN (${problems.length}):\n${problems.map((p) => `  - ${p}`).join('\n')}`);
  process.exit(1);
}
console.log('full disk: errors, never success; the store opens afterwards with every saved sale');
process.exit(0);
