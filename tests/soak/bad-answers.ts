// Bad answers to the push, served by a small proxy in front of a real
// devcloud (which commits each batch, then the proxy spoils the answer):
// malformed JSON, an HTML page with status 200, an empty body, a short list of
// results, entries for rows that were never sent. In every case the cycle
// either fails with a Bengali message or settles what it can, no sale is
// marked synced on a spoiled answer, and the next clean cycles leave every
// sale on devcloud exactly once and the queue empty.
//   cd frontend && npx vite-node ../tests/soak/bad-answers.ts
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { POS, startDevcloud } from '../../frontend/src/test/devcloud';
import { installPage } from '../../frontend/src/test/stdio-core';
import { updateSession } from '../../frontend/src/services/session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from '../../frontend/src/services/sync-engine';
import { initDesktopData, resetInvoiceMapMemory } from '../../frontend/src/services/desktop-data';
import { createPosInvoice } from '../../frontend/src/services/pos-data';
import { clearScreenCache } from '../../frontend/src/services/screen-cache';
import { startCore } from './core';

type Spoil = (status: number, body: string, sent: string[]) => { status: number; body: string; type?: string };
interface Case {
  name: string;
  spoil: Spoil;
  cycleFails: boolean;
}

const parsed = (body: string) => JSON.parse(body);
const CASES: Case[] = [
  { name: 'malformed JSON', cycleFails: true, spoil: (s, b) => ({ status: s, body: b.slice(0, Math.floor(b.length / 2)) }) },
  {
    name: 'HTML with status 200',
    cycleFails: true,
    spoil: () => ({ status: 200, type: 'text/html', body: '<!DOCTYPE html><html><body><h1>Welcome to the portal</h1></body></html>' }),
  },
  { name: 'empty body with status 200', cycleFails: true, spoil: () => ({ status: 200, body: '' }) },
  {
    name: 'JSON without the result lists',
    cycleFails: true,
    spoil: () => ({ status: 200, body: JSON.stringify({ message: 'ok', data: {} }) }),
  },
  {
    name: 'short result list',
    cycleFails: false,
    spoil: (s, b) => {
      const j = parsed(b);
      j.data.accepted = j.data.accepted.slice(0, Math.floor(j.data.accepted.length / 2));
      return { status: s, body: JSON.stringify(j) };
    },
  },
  {
    name: 'foreign and repeated entries',
    cycleFails: false,
    spoil: (s, b) => {
      const j = parsed(b);
      const first = j.data.accepted[0];
      j.data.accepted = [
        { local_id: 'foreign-1', invoice_id: 999_001, invoice_number: 'X-1' },
        ...j.data.accepted,
        { ...first, invoice_id: 999_002 },
      ];
      j.data.rejected = [...(j.data.rejected ?? []), { local_id: 'foreign-2', reason: 'not yours' }];
      return { status: s, body: JSON.stringify(j) };
    },
  },
];

const problems: string[] = [];
const check = (ok: boolean, text: string) => {
  if (!ok) problems.push(text);
};

const dc = await startDevcloud();
const owner = await dc.login();
let spoilNext: Spoil | null = null;
let spoiled = 0;
// The proxy: forwards everything; spoils the answer of one sales push when asked.
const proxy = http.createServer(async (req, res) => {
  const chunks: Buffer[] = [];
  for await (const c of req) chunks.push(c as Buffer);
  const body = Buffer.concat(chunks);
  const headers: Record<string, string> = {};
  for (const [k, v] of Object.entries(req.headers))
    if (typeof v === 'string' && !['host', 'content-length', 'connection'].includes(k)) headers[k] = v;
  const up = await fetch(dc.url + req.url, { method: req.method, headers, body: body.length ? body : undefined });
  let text = await up.text();
  let status = up.status;
  let type = up.headers.get('content-type') ?? 'application/json';
  if (spoilNext && req.method === 'POST' && req.url?.endsWith('/sync/push')) {
    const sent = (JSON.parse(body.toString()).sales ?? []).map((s: any) => s.local_id);
    if (sent.length) {
      const out = spoilNext(status, text, sent);
      spoilNext = null;
      spoiled++;
      ({ status, body: text } = out);
      if (out.type) type = out.type;
    }
  }
  res.writeHead(status, { 'content-type': type });
  res.end(text);
});
await new Promise<void>((r) => proxy.listen(0, '127.0.0.1', () => r()));
const proxyUrl = `http://127.0.0.1:${(proxy.address() as any).port}`;

const dataDir = mkdtempSync(join(tmpdir(), 'nuvark-bad-answers-'));
const core = startCore(dataDir);
const page = installPage({ invoke: (n, a) => core.invoke(n, a) });
page.localStorage.setItem('nuvark_desktop_api_url', proxyUrl);
resetSyncEngineForTests();
resetInvoiceMapMemory();
clearScreenCache();
initDesktopData();
await core.invoke('db_init');
await updateSession({ token: owner.token, user: owner.user });
await checkAccountBinding(owner.user.id);
const boot = await runSyncCycle('boot');
if (!boot?.ok) throw new Error(`first sync failed: ${JSON.stringify(boot)}`);
const product = (await core.invoke<any[]>('db_get_products')).find((p) => p.stock >= 60 && Number.isInteger(p.price) && p.price > 0);
if (!product) throw new Error('no product with stock in the demo shop');

const allIds: string[] = [];
for (const c of CASES) {
  page.setOnline(false);
  const ids: string[] = [];
  for (let i = 0; i < 7; i++) {
    const r: any = await createPosInvoice({
      status: 'completed',
      payment_method: 'cash',
      paid_amount: product.price,
      discount: 0,
      items: [{ pos_product_id: product.id, quantity: 1, unit_price: product.price, discount: 0 }],
    });
    ids.push(r.data.local_id);
  }
  allIds.push(...ids);
  page.setOnline(true, false);
  spoilNext = c.spoil;
  const before = spoiled;
  const res = await runSyncCycle('manual');
  check(spoiled === before + 1, `${c.name}: the push was not spoiled`);
  if (c.cycleFails) {
    check(
      res?.ok === false && /[\u0980-\u09FF]/.test(res?.error_bn ?? ''),
      `${c.name}: the cycle did not fail with a Bengali message: ${JSON.stringify(res)}`,
    );
    const synced = (await core.invoke<any>('db_get_local_invoices', { page: 1, perPage: 500 })).data.filter(
      (i: any) => ids.includes(i.local_id) && i.sync_status === 'synced',
    );
    check(synced.length === 0, `${c.name}: ${synced.length} sales marked synced on a spoiled answer`);
  }
  // Clean cycles: everything settles.
  for (let i = 0; i < 3; i++) await runSyncCycle('manual');
  const pending = await core.invoke<number>('db_get_pending_count');
  check(pending === 0, `${c.name}: ${pending} sales still pending after clean cycles`);
  console.log(
    `${c.name}: ${c.cycleFails ? `cycle failed (${res?.error_bn})` : `cycle ${res?.ok ? 'ok' : 'failed'}`}; pending after clean cycles ${pending}`,
  );
}

// Every sale exactly once on devcloud; the local rows carry devcloud's ids; nothing foreign locally.
const pull = await dc.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`, undefined, owner.token);
const onServer = (pull.body.data.synced_invoices as any[]).filter((i) => i.local_id);
const count = new Map<string, number>();
for (const i of onServer) count.set(i.local_id, (count.get(i.local_id) ?? 0) + 1);
check(
  allIds.every((id) => count.get(id) === 1),
  `not every sale is on devcloud exactly once: ${allIds.filter((id) => count.get(id) !== 1).length} off`,
);
check(onServer.length === allIds.length, `devcloud holds ${onServer.length} pushed sales, the shop made ${allIds.length}`);
const local = (await core.invoke<any>('db_get_local_invoices', { page: 1, perPage: 1000 })).data as any[];
const serverId = new Map(onServer.map((i) => [i.local_id, i.id]));
const mine = local.filter((i) => allIds.includes(i.local_id));
check(mine.length === allIds.length, `the local list holds ${mine.length} of ${allIds.length} sales`);
check(
  mine.every((i) => i.sync_status === 'synced' && i.id === serverId.get(i.local_id)),
  "a local sale is not synced with devcloud's id",
);
check(
  !local.some((i) => String(i.local_id).startsWith('foreign') || i.id === 999_001 || i.id === 999_002),
  'a foreign entry reached the local store',
);

await core.close();
await dc.stop();
proxy.close();
page.restore();
rmSync(dataDir, { recursive: true, force: true });
if (problems.length) {
  console.log(`BROKEN (${problems.length}):\n${problems.map((p) => `  - ${p}`).join('\n')}`);
  process.exit(1);
}
console.log(`bad answers: all ${CASES.length} cases hold (${allIds.length} sales, each once on devcloud)`);
process.exit(0);
