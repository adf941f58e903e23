// @vitest-environment happy-dom
// The counter of a large shop in the desktop program: the store holds the
// catalogue and the page asks it for the rows it shows.
import { act, cleanup, render, screen, waitFor, within, configure } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sellData as data } from '../test/sell-data-mock';
import type { CounterQuery } from './data';
import type { PosInvoice, PosProduct } from './types';

configure({ asyncUtilTimeout: 5000 });

// The store: 300 products, more than one page of the grid.
let store: PosProduct[] = [];
function seed() {
  store = [];
  for (let i = 1; i <= 300; i++) {
    store.push({
      id: i,
      name: i % 3 === 0 ? `চাল ${String(i).padStart(3, '0')}` : `Soap ${String(i).padStart(3, '0')}`,
      price: 10 + i,
      stock: 9,
      barcode: `89${String(i).padStart(8, '0')}`,
      sku: i === 7 ? '50%-off' : `S-${i}`,
      pos_category_id: i % 2 ? 1 : null,
    });
  }
  store.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.id - b.id));
}
function answer(q: CounterQuery) {
  const hit = store.filter(
    (p) =>
      (!q.search || `${p.name}\u0001${p.barcode}\u0001${p.sku}`.toLowerCase().includes(q.search)) &&
      (q.category === null || (p.pos_category_id ?? 0) === q.category),
  );
  return { total: hit.length, products: hit.slice(q.offset, q.offset + q.limit).map((p) => ({ ...p })) };
}

vi.mock('./data', async () => (await import('../test/sell-data-mock')).sellData);
data.fetchStoreProductCount.mockImplementation(async () => 300);
data.fetchCategories.mockImplementation(async () => [{ id: 1, name: 'Grocery', name_bn: 'মুদি' }]);

// The mode the store's size gives: known at mount, and what a new count answers.
const mode = vi.hoisted(() => ({ now: 'store' as 'page' | 'store' | null, counted: 'store' as 'page' | 'store' }));
vi.mock('./counter-mode', () => ({
  modeFollowsStore: () => true,
  counterModeNow: () => mode.now,
  decideCounterMode: async () => (mode.now = mode.counted),
}));
vi.mock('../services/pos-data', async (orig) => ({
  ...(await orig<object>()),
  fetchPosSettings: vi.fn(async () => null),
  fetchPosInvoicesPage: vi.fn(async () => ({ data: [], meta: { current_page: 1, last_page: 1, total: 0 } })),
}));
vi.mock('../receipts/actions', async (orig) => ({ ...(await orig<object>()), fetchSmsBalance: vi.fn(async () => null) }));

const { SellScreen } = await import('./index');
const { OPENING_VIEW_KEPT_MS, SEARCH_READY_AFTER_MS, readOpeningViewAhead } = await import('./useStoreCatalog');

function mount() {
  return render(
    <MemoryRouter initialEntries={[{ pathname: '/dashboard/pos/sell' }]}>
      <SellScreen />
    </MemoryRouter>,
  );
}

const cart = () => screen.getByTestId('cart');
const lines = () => within(cart()).queryAllByTestId('cart-line');
const tiles = () => Array.from(document.querySelectorAll<HTMLElement>('.sell-tile[data-product-id]'));
const tileIds = () => tiles().map((t) => Number(t.dataset.productId));
const tile = (id: number) => document.querySelector<HTMLElement>(`.sell-tile[data-product-id="${id}"]`);
const lastQuery = () => data.fetchCounterPage.mock.calls.at(-1)?.[0] as CounterQuery;

async function ready() {
  await waitFor(() => expect(screen.getByText(/^সব \(/).textContent).toBe('সব (৩০০)'));
  await waitFor(() => expect(tileIds().length).toBeGreaterThan(0));
}

// The grid draws the rows that fit its box; happy-dom lays nothing out, so give every box a size.
const box = { clientWidth: 640, clientHeight: 700 };
const realBox = Object.fromEntries(Object.keys(box).map((k) => [k, Object.getOwnPropertyDescriptor(HTMLElement.prototype, k)]));
beforeEach(() => {
  mode.now = 'store';
  mode.counted = 'store';
  for (const [k, v] of Object.entries(box)) Object.defineProperty(HTMLElement.prototype, k, { configurable: true, get: () => v });
  seed();
  Object.defineProperty(window, 'innerWidth', { value: 1280, configurable: true });
  data.fetchCounterPage.mockImplementation(async (q: CounterQuery) => answer(q));
  data.fetchCounterTabs.mockImplementation(async () => {
    const by = new Map<number, number>();
    for (const p of store) by.set(p.pos_category_id ?? 0, (by.get(p.pos_category_id ?? 0) ?? 0) + 1);
    return [...by].map(([id, count]) => ({ id, count }));
  });
  data.fetchProductsByIds.mockImplementation(async (ids: number[]) => store.filter((p) => ids.includes(p.id)).map((p) => ({ ...p })));
  data.fetchProductByBarcode.mockImplementation(async (code: string) => {
    const p = store.find((x) => x.barcode === code || x.sku === code);
    return p ? { ...p } : null;
  });
  data.createInvoice.mockImplementation(async (body: Record<string, unknown>) => {
    const items = (body.items as { pos_product_id: number; quantity: number; unit_price: number }[]) ?? [];
    // The store takes the sale's stock at once; its change event comes later.
    for (const it of items) {
      const p = store.find((x) => x.id === it.pos_product_id)!;
      p.stock = Number(p.stock) - it.quantity;
    }
    const total = items.reduce((s, i) => s + i.quantity * i.unit_price, 0);
    return {
      message: 'ok',
      data: { id: 0, local_id: 'L-1', invoice_number: 'INV-1', status: 'paid', total, paid_amount: total, items } as PosInvoice,
    };
  });
  data.refreshInvoiceForApi.mockImplementation(() => new Promise(() => undefined));
});

afterEach(() => {
  for (const [k, d] of Object.entries(realBox)) if (d) Object.defineProperty(HTMLElement.prototype, k, d);
  cleanup();
  vi.clearAllMocks();
});

describe('a large shop at the counter', () => {
  it('shows the first page the store answers and never reads the whole list', async () => {
    mount();
    await ready();
    expect(lastQuery()).toEqual({ search: '', category: null, brand: null, offset: 0, limit: expect.any(Number) });
    expect(tileIds()[0]).toBe(store[0].id);
    expect(data.fetchProductsQuick).not.toHaveBeenCalled();
    // The category tabs are the store's counts under the shop's own names.
    expect(screen.getByText(/মুদি/).textContent).toContain('১৫০');
  });

  it('the store reads its search list once, after the opening reads, so the first key does not wait for it', async () => {
    mount();
    await ready();
    expect(data.prepareCounterSearch).not.toHaveBeenCalled();
    await waitFor(() => expect(data.prepareCounterSearch).toHaveBeenCalledTimes(1));
    const asked = data.fetchCounterPage.mock.calls.length;
    await act(() => new Promise((r) => setTimeout(r, SEARCH_READY_AFTER_MS)));
    expect(data.prepareCounterSearch).toHaveBeenCalledTimes(1);
    expect(data.fetchCounterPage.mock.calls.length).toBe(asked);
  });

  describe('the opening view read ahead (while the start page opens)', () => {
    const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

    it('is drawn in the first frame of the screen, its rows and counts not asked again, and taken once', async () => {
      readOpeningViewAhead();
      await settle();
      expect(data.fetchCounterPage).toHaveBeenCalledTimes(1);
      // A stored setting changes no product: what was read stays good.
      window.dispatchEvent(new CustomEvent('nuvark:desktop-catalog-updated', { detail: { reason: 'blob:settings' } }));
      mount();
      expect(tileIds()[0]).toBe(store[0].id);
      expect(screen.getByText(/^সব \(/).textContent).toBe('সব (৩০০)');
      await settle();
      expect(data.fetchCounterPage).toHaveBeenCalledTimes(1);
      expect(data.fetchCounterTabs).toHaveBeenCalledTimes(1);
      cleanup();
      mount();
      await ready();
      expect(data.fetchCounterPage).toHaveBeenCalledTimes(2);
    });

    it('still on its way when the screen opens, it is awaited rather than asked again', async () => {
      let release: () => void = () => undefined;
      data.fetchCounterPage.mockImplementationOnce((q: CounterQuery) => new Promise((r) => (release = () => r(answer(q)))));
      readOpeningViewAhead();
      mount();
      expect(tileIds()).toEqual([]);
      act(() => release());
      await ready();
      expect(data.fetchCounterPage).toHaveBeenCalledTimes(1);
    });

    it.each([
      [
        'a change of the products',
        () =>
          window.dispatchEvent(
            new CustomEvent('nuvark:desktop-catalog-updated', {
              detail: { reason: 'pull', products: { changed: [{ ...store[0] }], removedIds: [] } },
            }),
          ),
      ],
      ['the start page kept past the time a read ahead is trusted', () => vi.setSystemTime(Date.now() + OPENING_VIEW_KEPT_MS)],
    ])('%s before the screen opens drops it: the screen reads the store', async (_what, happen) => {
      vi.useFakeTimers({ toFake: ['Date'] });
      try {
        readOpeningViewAhead();
        await settle();
        store[0].price = 77;
        happen();
        mount();
        await waitFor(() => expect(tile(store[0].id)?.textContent).toContain('৭৭'));
        expect(data.fetchCounterPage).toHaveBeenCalledTimes(2);
      } finally {
        vi.useRealTimers();
      }
    });
  });

  it('a search asks the store for its first page, lower-cased, and shows it; % is a plain character', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    await user.type(screen.getByTestId('sell-search'), 'SOAP 01');
    await waitFor(() => expect(tileIds()).toEqual(store.filter((p) => p.name.startsWith('Soap 01')).map((p) => p.id)));
    expect(lastQuery()).toMatchObject({ search: 'soap 01', offset: 0 });
    await user.clear(screen.getByTestId('sell-search'));
    await user.type(screen.getByTestId('sell-search'), '50%');
    await waitFor(() => expect(tileIds()).toEqual([7]));
  });

  it('the newest search wins: keys typed while one search is read ask only for the last, and the older answer is not painted', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    const shown = tileIds();
    const held: { q: CounterQuery; release: () => void }[] = [];
    data.fetchCounterPage.mockImplementation(
      (q: CounterQuery) => new Promise((resolve) => held.push({ q, release: () => resolve(answer(q)) })),
    );
    const box = screen.getByTestId('sell-search');
    await user.type(box, 'চাল 2');
    await waitFor(() => expect(held).toHaveLength(1));
    await act(() => new Promise((r) => setTimeout(r, 30)));
    expect(held).toHaveLength(1);
    // The first key's answer comes after the box says more: it is not shown, and the newest is asked.
    act(() => held[0].release());
    await waitFor(() => expect(held.map((h) => h.q.search)).toEqual([held[0].q.search, 'চাল 2']));
    expect(tileIds()).toEqual(shown);
    act(() => held[1].release());
    const want = store.filter((p) => p.name.startsWith('চাল 2')).map((p) => p.id);
    await waitFor(() => expect(tileIds()).toEqual(want));
  });

  it('a key in the search box asks the store within its own input event (no deferred render first), once per text', async () => {
    const user = userEvent.setup({ delay: 5 });
    mount();
    await ready();
    const box = screen.getByTestId('sell-search');
    const asked = () => data.fetchCounterPage.mock.calls.map((c) => (c[0] as CounterQuery).search);
    const before = asked().length;
    // Runs after the page's own handler, inside the same input event.
    const atInput: string[] = [];
    const onInput = () => atInput.push(asked().at(-1) ?? '');
    document.addEventListener('input', onInput);
    try {
      await user.type(box, 'Soa');
    } finally {
      document.removeEventListener('input', onInput);
    }
    expect(atInput).toEqual(['s', 'so', 'soa']);
    await waitFor(() =>
      expect(tileIds()).toEqual(
        store
          .filter((p) => p.name.startsWith('Soa'))
          .map((p) => p.id)
          .slice(0, tileIds().length),
      ),
    );
    expect(asked().slice(before)).toEqual(['s', 'so', 'soa']);
  });

  it('a scan is looked up in the store and lands in the cart', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    const far = store[250];
    await user.type(screen.getByTestId('sell-search'), `${far.barcode}{Enter}`);
    await waitFor(() => expect(lines().map((l) => Number(l.dataset.productId))).toEqual([far.id]));
    expect(data.fetchProductByBarcode).toHaveBeenCalledWith(far.barcode, null);
  });

  it('a catalogue change reads the rows in view again', async () => {
    mount();
    await ready();
    const first = store[0];
    first.stock = 2;
    first.price = 77;
    const asked = data.fetchCounterPage.mock.calls.length;
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('nuvark:desktop-catalog-updated', {
            detail: { reason: 'pull', products: { changed: [{ ...first }], removedIds: [] } },
          }),
        ),
    );
    await waitFor(() => expect(tile(first.id)?.textContent).toContain('৭৭'));
    expect(tile(first.id)?.textContent).toContain('২');
    await waitFor(() => expect(data.fetchCounterPage.mock.calls.length).toBeGreaterThan(asked));
    expect(lastQuery().offset).toBe(0);
    // A change of customers only leaves the list alone.
    const now = data.fetchCounterPage.mock.calls.length;
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('nuvark:desktop-catalog-updated', { detail: { reason: 'pull', customers: { changed: [], removedIds: [1] } } }),
        ),
    );
    await act(() => new Promise((r) => setTimeout(r, 30)));
    expect(data.fetchCounterPage.mock.calls.length).toBe(now);
  });

  it('after a sale the sold product shows the stock it has left, and the cart stops at the stock it knows', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    const p = store[1];
    await user.type(screen.getByTestId('sell-search'), `${p.barcode}{Enter}`);
    await waitFor(() => expect(lines()).toHaveLength(1));
    // The line's own stock (9) is the limit: the store's whole list is never needed.
    for (let i = 0; i < 9; i++) await user.click(within(cart()).getByLabelText(/বাড়ান|increase|\+/i));
    await waitFor(() => expect(within(cart()).getByTestId('line-qty').textContent).toBe('৯'));
    await user.keyboard('{F4}');
    const amount = await screen.findByTestId('amount');
    await waitFor(() => expect(document.activeElement).toBe(amount));
    const asked = data.fetchCounterPage.mock.calls.length;
    await user.keyboard('{Enter}');
    await waitFor(() => expect(lines()).toHaveLength(0));
    await waitFor(() => expect(tile(p.id)?.textContent).toContain('স্টক নেই'));
    expect(store.find((x) => x.id === p.id)?.stock).toBe(0);
    // The sale's catalogue change (sent by the data layer) reads the rows in view again, once.
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('nuvark:desktop-catalog-updated', {
            detail: { reason: 'sale', products: { changed: [{ ...store.find((x) => x.id === p.id)! }], removedIds: [] } },
          }),
        ),
    );
    await waitFor(() => expect(data.fetchCounterPage.mock.calls.length).toBeGreaterThan(asked));
    await act(() => new Promise((r) => setTimeout(r, 30)));
    expect(data.fetchCounterPage.mock.calls.length).toBe(asked + 1);
    expect(tile(p.id)?.textContent).toContain('স্টক নেই');
  });

  it('a shop that grows past the line (its first sync) lets the in-page list go and reads the store', async () => {
    mode.now = null;
    mode.counted = 'page';
    data.fetchProductsQuick.mockImplementation(async () => store.slice(0, 3).map((p) => ({ ...p })));
    mount();
    await waitFor(() => expect(screen.getByText(/^সব \(/).textContent).toBe('সব (৩)'));
    expect(document.querySelector('[data-testid="product-grid"]')?.getAttribute('data-source')).toBe('page');
    expect(data.fetchCounterPage).not.toHaveBeenCalled();
    // The pull stored the rest: too many to name, so the event says "all of it".
    mode.counted = 'store';
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('nuvark:desktop-catalog-updated', {
            detail: { reason: 'pull', products: { changed: [], removedIds: [], full: true } },
          }),
        ),
    );
    await ready();
    expect(document.querySelector('[data-testid="product-grid"]')?.getAttribute('data-source')).toBe('store');
    expect(data.fetchProductsQuick).toHaveBeenCalledTimes(1);
  });
});
