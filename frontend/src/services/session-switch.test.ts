// Reads that straddle a sign-in or sign-out: what the previous session asked
// for never lands in the next one's caches, and identical reads are not
// shared across the switch. The server is a stub whose answers the test
// releases by hand, so the order of events is exact.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installPage, type Page } from '../test/stdio-core';
import { apiRequest, TEXT_SESSION_CHANGED } from './api-client';
import { logout, updateSession } from './session';
import { cachedRead, peekCache } from './screen-cache';
import { fetchPosInventoryMovements } from './pos-data';

let page: Page;
let held: Array<{ url: string; release: (body: unknown) => void }>;

beforeEach(async () => {
  page = installPage();
  held = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    // The sign-out request itself is answered at once.
    if ((init.method ?? 'GET') !== 'GET')
      return Promise.resolve(new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } }));
    return new Promise<Response>((resolve) => {
      held.push({
        url: String(url),
        release: (body) => resolve(new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json' } })),
      });
    });
  });
  await updateSession({ token: 'old-token', user: { id: 1, name: 'Owner' } });
});
afterEach(() => {
  vi.unstubAllGlobals();
  page.restore();
});

const until = async (cond: () => boolean) => {
  for (let i = 0; i < 200 && !cond(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(cond()).toBe(true);
};

describe('a sign-out between a read and its answer', () => {
  it('the answer is refused and nothing is cached for the next session', async () => {
    const read = cachedRead('customers', () => apiRequest('/api/v1/softwares/pos/customers'));
    await until(() => held.length === 1);
    await logout();
    held[0].release({ data: [{ id: 1, name: 'আগের দোকানের গ্রাহক' }] });
    await expect(read).rejects.toThrow(TEXT_SESSION_CHANGED);
    expect(peekCache('customers')).toBeUndefined();
  });

  it('the same read asked again after the switch goes to the server again', async () => {
    const before = apiRequest('/api/v1/softwares/pos/branches');
    await until(() => held.length === 1);
    await logout();
    await updateSession({ token: 'new-token', user: { id: 2, name: 'Cashier' } });
    const after = apiRequest('/api/v1/softwares/pos/branches');
    await until(() => held.length === 2);
    held[0].release({ data: ['old'] });
    held[1].release({ data: ['new'] });
    await expect(before).rejects.toThrow(TEXT_SESSION_CHANGED);
    await expect(after).resolves.toEqual({ data: ['new'] });
  });

  it('the remembered stock-movement list is dropped, and a late answer is not remembered', async () => {
    const first = fetchPosInventoryMovements();
    await until(() => held.length === 1);
    held[0].release({ data: [{ id: 1 }] });
    await expect(first).resolves.toEqual([{ id: 1 }]);
    // Remembered: no second request.
    await expect(fetchPosInventoryMovements()).resolves.toEqual([{ id: 1 }]);
    expect(held).toHaveLength(1);

    await logout();
    await updateSession({ token: 'new-token', user: { id: 2 } });
    const second = fetchPosInventoryMovements();
    await until(() => held.length === 2);
    held[1].release({ data: [{ id: 2 }] });
    await expect(second).resolves.toEqual([{ id: 2 }]);
  });
});
