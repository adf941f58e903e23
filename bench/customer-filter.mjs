// A filter keystroke over 20,000 customers: the customers screen and the due
// ledger filter the local list in memory on every keystroke (after a 300 ms
// pause); this times that work. Prints the median and the slowest keystroke.
//
//   node bench/customer-filter.mjs [customers]
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'frontend/package.json'));
const esbuild = require('esbuild');

const built = await esbuild.build({
  entryPoints: [join(root, 'frontend/src/services/pos-data/customer-filter.ts')],
  bundle: true,
  format: 'esm',
  platform: 'neutral',
  write: false,
});
const { customersPageOf } = await import(`data:text/javascript;base64,${Buffer.from(built.outputFiles[0].text).toString('base64')}`);

const N = Number(process.argv[2]) || 20_000;
const FIRST = ['রহিম', 'করিম', 'জামাল', 'সালমা', 'নাসির', 'বাবুল', 'Rahim', 'Karim', 'Shirin', 'Habib'];
const LAST = ['উদ্দিন', 'মিয়া', 'আক্তার', 'হোসেন', 'Store', 'Traders', 'খান', 'বেগম'];
let seed = 42;
const rnd = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
const now = Date.now();
const customers = Array.from({ length: N }, (_, i) => ({
  id: i + 1,
  name: `${FIRST[rnd(FIRST.length)]} ${LAST[rnd(LAST.length)]} ${i}`,
  phone: `01${7 + rnd(3)}${String(10_000_000 + rnd(89_999_999))}`,
  email: null,
  due_balance: rnd(3) === 0 ? 0 : rnd(20_000),
  updated_at: new Date(now - rnd(90) * 86_400_000).toISOString(),
}));

function time(fn) {
  const t = process.hrtime.bigint();
  const r = fn();
  return [Number(process.hrtime.bigint() - t) / 1e6, r];
}

// What a person types into the search box, one keystroke at a time, under
// both screens' queries: the customers list (no filter) and the due ledger
// (with a due, largest first).
const words = ['রহি', 'Karim 1', '0171', 'হোসেন 19', 'zz'];
const queries = [
  (search) => ({ page: 1, perPage: 15, search, dueFilter: 'all' }),
  (search) => ({ page: 1, perPage: 15, search, dueFilter: 'has_due', sort: 'due_desc' }),
];

const [cold] = time(() => customersPageOf(customers, { page: 1, perPage: 15, dueFilter: 'has_due', sort: 'due_desc' }));
// A first keystroke looks at every customer; the next ones only at the hits
// of the one before.
const firsts = [];
const rest = [];
for (let round = 0; round < 5; round++) {
  for (const q of queries) {
    for (const w of words) {
      for (let k = 1; k <= w.length; k++) {
        const [ms, page] = time(() => customersPageOf(customers, q(w.slice(0, k))));
        if (!page || !Array.isArray(page.data)) throw new Error('no page');
        (k === 1 ? firsts : rest).push(ms);
      }
    }
  }
}
const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(2)} ms, p95 ${s[Math.floor(s.length * 0.95)].toFixed(2)} ms, slowest ${s[s.length - 1].toFixed(2)} ms`;
};
const load = (await import('node:os')).loadavg()[0].toFixed(1);
console.log(`customer filter over ${N} customers (load average ${load}):`);
console.log(`  first keystroke (whole list): ${stat(firsts)} (${firsts.length})`);
console.log(`  further keystrokes:           ${stat(rest)} (${rest.length})`);
console.log(`  first read of a new list (counts, order by due): ${cold.toFixed(2)} ms`);
