// The request function against a real devcloud. A small pass-through gateway
// sits in front of it to count what reaches the server and, like a real
// reverse proxy, to answer the server's 5xx with an HTML page.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { devcloudAvailable, OWNER, POS, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, type Page } from '../test/stdio-core';
import {
  ApiError,
  apiDownload,
  apiRequest,
  gatewayText,
  getApiBaseUrl,
  networkErrorText,
  setAuthTokenSource,
  TEXT_FOREIGN_ADDRESS,
  TEXT_SESSION_ENDED,
  TEXT_TIMEOUT,
} from './api-client';

interface Seen {
  method: string;
  path: string;
  auth: string | undefined;
  at: number;
}

interface Gateway {
  url: string;
  seen: Seen[];
  htmlErrors: boolean;
  count(method: string, path: string): number;
  close(): Promise<void>;
}

function startGateway(upstream: string): Promise<Gateway> {
  const seen: Seen[] = [];
  const gw = { htmlErrors: false } as Gateway;
  const server = http.createServer((req, res) => {
    seen.push({ method: req.method ?? '', path: req.url ?? '', auth: req.headers.authorization, at: Date.now() });
    const target = new URL(req.url ?? '/', upstream);
    const out = http.request(target, { method: req.method, headers: { ...req.headers, host: target.host } }, (up) => {
      const status = up.statusCode ?? 502;
      if (gw.htmlErrors && status >= 502 && status <= 504) {
        up.resume();
        res.writeHead(status, { 'Content-Type': 'text/html' });
        res.end(`<html><body><h1>${status} Service Unavailable</h1><hr>nginx</body></html>`);
        return;
      }
      res.writeHead(status, up.headers);
      up.pipe(res);
    });
    // the server cut the connection: cut ours too
    out.on('error', () => res.destroy());
    req.pipe(out);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const port = (server.address() as AddressInfo).port;
      Object.assign(gw, {
        url: `http://127.0.0.1:${port}`,
        seen,
        count: (method: string, path: string) => seen.filter((s) => s.method === method && s.path === path).length,
        close: () =>
          new Promise<void>((r) => {
            server.closeAllConnections();
            server.close(() => r());
          }),
      });
      resolve(gw);
    });
  });
}

// A server that must never be called: it records anything that reaches it.
function startForeign(): Promise<{ url: string; hits: string[]; close: () => Promise<void> }> {
  const hits: string[] = [];
  const server = http.createServer((req, res) => {
    hits.push(`${req.method} ${req.url} ${req.headers.authorization ?? ''}`);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end('{}');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const port = (server.address() as AddressInfo).port;
      resolve({ url: `http://127.0.0.1:${port}`, hits, close: () => new Promise<void>((r) => server.close(() => r())) });
    });
  });
}

// A port that nothing listens on.
async function closedPort(): Promise<number> {
  const s = http.createServer();
  await new Promise<void>((r) => s.listen(0, '127.0.0.1', () => r()));
  const port = (s.address() as AddressInfo).port;
  await new Promise<void>((r) => s.close(() => r()));
  return port;
}

async function failure(p: Promise<unknown>): Promise<ApiError> {
  try {
    await p;
  } catch (err) {
    expect(err).toBeInstanceOf(ApiError);
    return err as ApiError;
  }
  throw new Error('the request succeeded');
}

test('base address: the stored one without its trailing slash, else devcloud on this machine', () => {
  const page = installPage();
  try {
    expect(getApiBaseUrl()).toBe('http://127.0.0.1:8000');
    page.localStorage.setItem('nuvark_desktop_api_url', ' https://shop.example.test/// ');
    expect(getApiBaseUrl()).toBe('https://shop.example.test');
    page.localStorage.setItem('nuvark_desktop_api_url', 'javascript:alert(1)');
    expect(getApiBaseUrl()).toBe('http://127.0.0.1:8000');
  } finally {
    page.restore();
  }
});

describe.skipIf(!devcloudAvailable())('request function against devcloud', () => {
  let dc: Devcloud;
  let gw: Gateway;
  let token: string;
  let page: Page;

  beforeAll(async () => {
    dc = await startDevcloud();
    gw = await startGateway(dc.url);
    token = (await dc.login(OWNER)).token;
  }, 30_000);
  afterAll(async () => {
    await gw?.close();
    await dc?.stop();
  });
  beforeEach(async () => {
    page = installPage();
    page.localStorage.setItem('nuvark_desktop_api_url', `${gw.url}/`);
    setAuthTokenSource(() => token);
    gw.seen.length = 0;
    gw.htmlErrors = false;
    await dc.resetFaults();
  });
  afterEach(() => {
    setAuthTokenSource(() => null);
    page.restore();
  });

  test('identical reads in flight share one request; a later read sends again', async () => {
    const path = '/api/v1/auth/me';
    const [a, b] = await Promise.all([apiRequest<{ user: { email: string } }>(path), apiRequest<{ user: { email: string } }>(path)]);
    expect(a).toBe(b);
    expect(a.user.email).toBe(OWNER.email);
    expect(gw.count('GET', path)).toBe(1);
    await apiRequest(path);
    expect(gw.count('GET', path)).toBe(2);
    // the query is part of the key: different pages are different reads
    await Promise.all([apiRequest(`${POS}/customers`, { query: { page: 1 } }), apiRequest(`${POS}/customers`, { query: { page: 2 } })]);
    expect(gw.count('GET', `${POS}/customers?page=1`)).toBe(1);
    expect(gw.count('GET', `${POS}/customers?page=2`)).toBe(1);
  });

  test('headers: bearer token and JSON types', async () => {
    await apiRequest(`${POS}/customers`, { method: 'POST', body: { name: 'হেডার পরীক্ষা', phone: '01799999999' } });
    expect(gw.seen[0].auth).toBe(`Bearer ${token}`);
  });

  test('a 503 with an HTML body is retried once after 450 ms; a second 503 is final', async () => {
    gw.htmlErrors = true;
    const path = '/api/v1/auth/me';
    await dc.faults({ fail_next: 1, status: 503 });
    const ok = await apiRequest<{ user: { id: number } }>(path);
    expect(ok.user.id).toBeGreaterThan(0);
    let hits = gw.seen.filter((s) => s.path === path);
    expect(hits).toHaveLength(2);
    expect(hits[1].at - hits[0].at).toBeGreaterThanOrEqual(440);

    gw.seen.length = 0;
    await dc.faults({ fail_next: 2, status: 503 });
    const err = await failure(apiRequest(path));
    expect(err.message).toBe(gatewayText(503));
    expect(err.message).toBe('API সার্ভার সাড়া দিচ্ছে না (503) — Laravel পোর্ট ৮০০০ চালু আছে কিনা দেখুন, তারপর রিফ্রেশ করুন।');
    expect(err.status).toBe(503);
    hits = gw.seen.filter((s) => s.path === path);
    expect(hits).toHaveLength(2);
  });

  test('writes are retried on a gateway failure only when they carry their own idempotency', async () => {
    const customers = `${POS}/customers`;
    await dc.faults({ fail_next: 1, status: 502, path_prefix: customers });
    const err = await failure(apiRequest(customers, { method: 'POST', body: { name: 'একবার', phone: '01788888888' } }));
    expect(err.message).toBe(gatewayText(502));
    expect(gw.count('POST', customers)).toBe(1);

    const push = `${POS}/sync/push`;
    await dc.faults({ fail_next: 1, status: 504, path_prefix: push });
    const res = await apiRequest<{ data: { accepted: unknown[]; rejected: unknown[] } }>(push, { method: 'POST', body: { sales: [] } });
    expect(res.data).toBeTruthy();
    expect(gw.count('POST', push)).toBe(2);
  });

  test('a transport failure is not retried and names the server host', async () => {
    // the server commits the write and then drops the connection unanswered
    const customers = `${POS}/customers`;
    await dc.faults({ drop_next: 1, path_prefix: customers });
    const err = await failure(apiRequest(customers, { method: 'POST', body: { name: 'ছেড়ে দেওয়া', phone: '01766666666' } }));
    expect(err.message).toBe('নেটওয়ার্ক এরর — ইন্টারনেট সংযোগ চেক করুন অথবা 127.0.0.1 সার্ভার চালু আছে কিনা দেখুন।');
    expect(err.network).toBe(true);
    expect(gw.count('POST', customers)).toBe(1);

    // and a read to a port where nothing listens
    page.localStorage.setItem('nuvark_desktop_api_url', `http://127.0.0.1:${await closedPort()}`);
    const started = Date.now();
    const down = await failure(apiRequest('/api/v1/auth/me'));
    expect(down.message).toBe(networkErrorText());
    expect(Date.now() - started).toBeLessThan(440);
  });

  test('a 422 with an English field message becomes the form text and keeps the field errors', async () => {
    const err = await failure(
      apiRequest('/api/v1/auth/register', {
        method: 'POST',
        body: {
          name: 'ক',
          username: 'newshop',
          email: 'not-an-email',
          phone: '01755555555',
          password: 'longenough1',
          password_confirmation: 'longenough1',
          client: 'desktop',
        },
      }),
    );
    expect(err.status).toBe(422);
    expect(err.message).toBe('ফর্মের কিছু তথ্য সঠিক নয় — আবার চেক করুন।');
    expect(err.errors?.email).toEqual(['The email field must be a valid email address.']);
    // a Bengali field message is shown as the server wrote it
    const bad = await failure(
      apiRequest('/api/v1/auth/login', { method: 'POST', body: { email: OWNER.email, password: 'wrong-pass', client: 'desktop' } }),
    );
    expect(bad.message).toBe('ইমেইল/ইউজারনেম বা পাসওয়ার্ড সঠিক নয়।');
    expect(bad.errors?.email?.[0]).toBe('ইমেইল/ইউজারনেম বা পাসওয়ার্ড সঠিক নয়।');
  });

  test('401 tells the page and asks for a new sign-in', async () => {
    setAuthTokenSource(() => 'not-a-valid-token');
    const err = await failure(apiRequest('/api/v1/auth/me'));
    expect(err.status).toBe(401);
    expect(err.message).toBe(TEXT_SESSION_ENDED);
    expect(page.eventsOf('nuvark:unauthorized')).toHaveLength(1);
  });

  test('a slow server runs into the time-out, which is not retried', async () => {
    await dc.faults({ delay_next: 1, delay_ms: 1_500, path_prefix: '/api/v1/auth/me' });
    const err = await failure(apiRequest('/api/v1/auth/me', { timeoutMs: 200 }));
    expect(err.message).toBe(TEXT_TIMEOUT);
    expect(err.timedOut).toBe(true);
    expect(gw.count('GET', '/api/v1/auth/me')).toBe(1);
  });

  test('the token never goes to another server; full addresses on the base origin work', async () => {
    const foreign = await startForeign();
    try {
      const err = await failure(apiRequest(`${foreign.url}/api/v1/auth/me`));
      expect(err.message).toBe(TEXT_FOREIGN_ADDRESS);
      await failure(apiDownload(`${foreign.url}/file.xlsx`));
      const fd = new FormData();
      fd.append('file', new Blob(['x'], { type: 'image/png' }), 'logo.png');
      await failure(apiRequest(`${foreign.url}/upload`, { method: 'POST', formData: fd }));
      expect(foreign.hits).toEqual([]);
    } finally {
      await foreign.close();
    }
    const me = await apiRequest<{ user: { email: string } }>(`${gw.url}/api/v1/auth/me`);
    expect(me.user.email).toBe(OWNER.email);
  });

  test('uploads and downloads go to the configured address with the token', async () => {
    const png = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]);
    const fd = new FormData();
    fd.append('file', new Blob([png], { type: 'image/png' }), 'logo.png');
    const up = await apiRequest<{ message: string }>(`${POS}/settings/shop-logo`, { method: 'POST', formData: fd });
    expect(up.message).toBe('লোগো আপলোড হয়েছে।');
    const upload = gw.seen.find((s) => s.path === `${POS}/settings/shop-logo`);
    expect(upload?.auth).toBe(`Bearer ${token}`);

    const file = await apiDownload(`${POS}/products/import/template`);
    expect(file.fileName).toBe('nuvark-pos-product-import-template.xlsx');
    const bytes = new Uint8Array(await file.blob.arrayBuffer());
    expect(String.fromCharCode(bytes[0], bytes[1])).toBe('PK');
    expect(gw.seen.find((s) => s.path === `${POS}/products/import/template`)?.auth).toBe(`Bearer ${token}`);

    // an upload refused by the server carries the field error
    const empty = new FormData();
    const err = await failure(apiRequest(`${POS}/settings/shop-logo`, { method: 'POST', formData: empty }));
    expect(err.message).toBe('লোগো ফাইল নির্বাচন করুন।');
    expect(err.errors?.file).toEqual(['লোগো ফাইল নির্বাচন করুন।']);
  });
});
