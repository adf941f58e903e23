import { startServer, type RunningServer } from '../src/server.js';

export interface Reply {
  status: number;
  body: any;
}

export interface Harness {
  server: RunningServer;
  ownerToken: string;
  call(method: string, path: string, body?: unknown, token?: string | null): Promise<Reply>;
  close(): Promise<void>;
}

export const OWNER = { email: 'owner@nuvark.test', password: 'test-owner-pw' };
export const CASHIER = { email: 'cashier', password: 'test-cashier-pw' };

/** A fresh in-memory demo shop on a free loopback port. */
export async function harness(): Promise<Harness> {
  const server = await startServer({
    dbFile: ':memory:',
    port: 0,
    seed: { ownerPassword: OWNER.password, cashierPassword: CASHIER.password, scryptN: 1024 },
  });
  const call = async (method: string, path: string, body?: unknown, token?: string | null): Promise<Reply> => {
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(server.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    let parsed: unknown = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      /* binary answers stay text */
    }
    return { status: res.status, body: parsed };
  };
  const login = await call('POST', '/api/v1/auth/login', { ...OWNER, client: 'desktop' });
  if (login.status !== 200) throw new Error('demo login failed: ' + JSON.stringify(login.body));
  const ownerToken = login.body.token as string;
  const h: Harness = {
    server,
    ownerToken,
    call: (m, p, b, t) => call(m, p, b, t === undefined ? ownerToken : t),
    close: () => server.close(),
  };
  return h;
}

export const POS = '/api/v1/softwares/pos';

/** A product with a known price and stock, made for one test. */
export async function makeProduct(h: Harness, fields: Record<string, unknown> = {}): Promise<any> {
  const r = await h.call('POST', `${POS}/products`, {
    name: 'পরীক্ষার পণ্য',
    selling_price: 100,
    purchase_price: 80,
    stock: 10,
    low_stock_threshold: 2,
    unit: 'পিস',
    ...fields,
  });
  if (r.status !== 200) throw new Error('product create failed: ' + JSON.stringify(r.body));
  return r.body.data;
}

export async function makeCustomer(h: Harness, fields: Record<string, unknown> = {}): Promise<any> {
  const r = await h.call('POST', `${POS}/customers`, { name: 'পরীক্ষার গ্রাহক', credit_limit: null, ...fields });
  if (r.status !== 200) throw new Error('customer create failed: ' + JSON.stringify(r.body));
  return r.body.data;
}
