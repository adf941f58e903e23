// @vitest-environment happy-dom
// The counter as a cashier meets it: keys, the scanner, dialogs and focus.
import { act, cleanup, fireEvent, render, screen, waitFor, within, configure } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sellData as data } from '../test/sell-data-mock';

// A shared, busy machine: give screens time to settle before a wait gives up.
configure({ asyncUtilTimeout: 5000 });
import type { PosInvoice, PosProduct } from './types';

const products: PosProduct[] = [
  { id: 1, name: 'চাল', price: 100, stock: 50, barcode: '8901234567', unit: 'kg' },
  { id: 2, name: 'ডাল', price: 60, stock: 3, barcode: '8900000002' },
  { id: 3, name: 'তেল', price: 200, stock: 9, barcode: '8900000003', wholesale_price: 180, pos_brand_id: 4 },
];

vi.mock('./data', async () => (await import('../test/sell-data-mock')).sellData);

vi.mock('../services/pos-data', async (orig) => ({
  ...(await orig<object>()),
  fetchPosSettings: vi.fn(async () => null),
  fetchPosInvoicesPage: vi.fn(async () => ({ data: [], meta: { current_page: 1, last_page: 1, total: 0 } })),
}));
vi.mock('../receipts/actions', async (orig) => ({ ...(await orig<object>()), fetchSmsBalance: vi.fn(async () => null) }));

const { SellScreen } = await import('./index');
const { resetHeldCatalogForTests } = await import('./useCatalog');
const { anyDialogOpen } = await import('../ui/Modal');

function saleAnswer(body: Record<string, unknown>): { message: string; data: PosInvoice } {
  const items = (body.items as { pos_product_id: number; quantity: number; unit_price: number }[]) ?? [];
  const total = items.reduce((s, i) => s + i.quantity * i.unit_price, 0);
  return {
    message: 'ok',
    data: {
      id: 0,
      local_id: 'L-100',
      invoice_number: 'INV-100',
      status: String(body.status ?? 'paid'),
      total,
      paid_amount: total,
      items: items.map((i) => ({
        ...i,
        product_name: products.find((p) => p.id === i.pos_product_id)?.name,
        line_total: i.quantity * i.unit_price,
      })),
    } as PosInvoice,
  };
}

function mount(state?: unknown) {
  return render(
    <MemoryRouter initialEntries={[{ pathname: '/dashboard/pos/sell', state }]}>
      <SellScreen />
    </MemoryRouter>,
  );
}

const cart = () => screen.getByTestId('cart');
const lines = () => within(cart()).queryAllByTestId('cart-line');
const allTab = () => screen.getByText(/^সব \(/).textContent;
const emitCatalog = (detail?: unknown) =>
  act(() => void window.dispatchEvent(new CustomEvent('nuvark:desktop-catalog-updated', { detail })));

let clock = 10_000;
/**
 * Types keys the way a wedge scanner does: a few milliseconds apart (stamped
 * on the events, so a slow test machine does not stretch the burst), each
 * character landing in the focused field unless a handler cancelled its key.
 */
function wedge(keys: string[], gapMs = 4) {
  for (const key of keys) {
    const target = (document.activeElement as HTMLElement | null) ?? document.body;
    const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    Object.defineProperty(ev, 'timeStamp', { value: (clock += gapMs) });
    act(() => void target.dispatchEvent(ev));
    if (!ev.defaultPrevented && key.length === 1 && target instanceof HTMLInputElement) {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
      act(() => {
        setter?.call(target, target.value + key);
        target.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
  }
}
const chars = (s: string) => Array.from(s);

async function ready() {
  await waitFor(() => expect(allTab()).toBe('সব (৩)'));
}

beforeEach(() => {
  resetHeldCatalogForTests();
  Object.defineProperty(window, 'innerWidth', { value: 1280, configurable: true });
  data.fetchProductsQuick.mockImplementation(async () => products.map((p) => ({ ...p })));
  data.createInvoice.mockImplementation(async (body: Record<string, unknown>) => saleAnswer(body));
  // A push that never ends: nothing at the counter may wait for it.
  data.refreshInvoiceForApi.mockImplementation(() => new Promise(() => undefined));
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the scanner at the counter', () => {
  it('a scan into the discount field adds the product and leaves the field as it was', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    await user.keyboard('{F9}');
    const discount = screen.getByTestId('discount-input') as HTMLInputElement;
    expect(document.activeElement).toBe(discount);
    wedge([...chars('8901234567'), 'Enter']);
    await waitFor(() => expect(lines().map((l) => l.dataset.productId)).toContain('1'));
    expect(discount.value).toBe('');
    expect(within(cart()).getByTestId('cart-total').textContent).not.toMatch(/৳\s*০$/);
  });

  it('a CapsLock inside a scan does not cut the code', async () => {
    mount();
    await ready();
    (document.activeElement as HTMLElement | null)?.blur();
    // The part after the CapsLock alone is too short to be a code.
    wedge([...chars('89000000'), 'CapsLock', ...chars('03'), 'Enter']);
    await waitFor(() => expect(lines().map((l) => l.dataset.productId)).toEqual(['3']));
  });
});

describe('a focus move in the middle of a scan', () => {
  // The screen puts the focus back into the search box after its reads and
  // adds; a scanner may be typing the next code just then.
  it.each([
    { name: 'the rest of the code still makes one scan', first: '890000000', rest: '3', want: ['3'], search: '' },
    { name: 'a "/" and fast typing after it stay typing', first: '/', rest: 'তে', want: [], search: 'তে' },
  ])('$name', async ({ first, rest, want, search }) => {
    mount();
    await ready();
    (document.activeElement as HTMLElement | null)?.blur();
    wedge(chars(first));
    const box = screen.getByTestId('sell-search') as HTMLInputElement;
    act(() => box.focus());
    wedge(want.length ? [...chars(rest), 'Enter'] : chars(rest));
    if (want.length) await waitFor(() => expect(lines().map((l) => l.dataset.productId)).toEqual(want));
    else expect(lines()).toHaveLength(0);
    expect(box.value).toBe(search);
    expect(screen.queryByTestId('sell-error')).toBeNull();
  });
});

describe('after a sale', () => {
  async function sell(user: ReturnType<typeof userEvent.setup>) {
    mount();
    await ready();
    await user.type(screen.getByTestId('sell-search'), '8900000003{Enter}');
    await waitFor(() => expect(lines()).toHaveLength(1));
    await user.keyboard('{F4}');
    const amount = await screen.findByTestId('amount');
    await waitFor(() => expect(document.activeElement).toBe(amount));
    await user.keyboard('{Enter}');
  }

  it('the cart is empty at once and the receipt shows; nothing waits for a push or a reload', async () => {
    const user = userEvent.setup({ delay: null });
    const first = data.fetchProductsQuick.getMockImplementation();
    // The first read answers; any later one (a background refresh) never does.
    data.fetchProductsQuick.mockImplementationOnce(first!).mockImplementation(() => new Promise(() => undefined));
    await sell(user);
    await waitFor(() => expect(lines()).toHaveLength(0));
    expect(await screen.findByRole('dialog')).toBeTruthy();
    expect(data.createInvoice).toHaveBeenCalledTimes(1);
    // The next scan goes straight into the cart.
    wedge([...chars('8900000002'), 'Enter']);
    await waitFor(() => expect(lines().map((l) => l.dataset.productId)).toEqual(['2']));
  });

  it('shortcuts do not act behind the receipt dialog, and the focus stays in it', async () => {
    const user = userEvent.setup({ delay: null });
    await sell(user);
    const dialog = await screen.findByRole('dialog');
    expect(anyDialogOpen()).toBe(true);
    // The screen's own "focus the search box" after a sale must not pull the focus out.
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(dialog.contains(document.activeElement)).toBe(true);
    await user.keyboard('{F7}');
    await user.keyboard('{F4}');
    await user.keyboard('{Alt>}c{/Alt}');
    expect(screen.queryByTestId('sell-error')).toBeNull();
    expect(screen.queryByTestId('amount')).toBeNull();
    expect(data.createInvoice).toHaveBeenCalledTimes(1);
    screen.getByTestId('sell-search').focus();
    expect(dialog.contains(document.activeElement)).toBe(true);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(anyDialogOpen()).toBe(false);
  });

  it('a scan for the next customer closes the receipt and adds the product', async () => {
    const user = userEvent.setup({ delay: null });
    await sell(user);
    await screen.findByRole('dialog');
    wedge([...chars('8900000002'), 'Enter']);
    await waitFor(() => expect(lines().map((l) => l.dataset.productId)).toEqual(['2']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the wholesale tier', () => {
  it('F3 prices a product at the wholesale price its record carries, and one without at retail', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    await user.keyboard('{F3}');
    await user.type(screen.getByTestId('sell-search'), '8900000003{Enter}');
    await user.type(screen.getByTestId('sell-search'), '8900000002{Enter}');
    await waitFor(() => expect(lines()).toHaveLength(2));
    // 180 wholesale + 60 retail (no wholesale price on record).
    expect(within(cart()).getByTestId('cart-total').textContent).toContain('২৪০');
  });
});

describe('a recalled hold bill', () => {
  const hold: PosInvoice = {
    id: 0,
    local_id: 'L-7',
    invoice_number: 'HOLD-7',
    status: 'hold',
    total: 450,
    discount: 0,
    items: [{ pos_product_id: 1, product_name: 'চাল', quantity: 5, unit_price: 90, discount: 0 }],
  } as PosInvoice;

  it('keeps its prices and quantities through catalogue changes, and holding it again replaces it', async () => {
    const user = userEvent.setup({ delay: null });
    mount({ holdInvoice: hold });
    await ready();
    await screen.findByTestId('amount');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTestId('amount')).toBeNull());
    expect(within(cart()).getByTestId('line-qty').textContent).toBe('৫');

    // The list changes: a new price and less stock, then an older sender's reload.
    emitCatalog({ reason: 'pull', products: { changed: [{ ...products[0], price: 100, stock: 3 }], removedIds: [] } });
    emitCatalog();
    await waitFor(() => expect(data.fetchProductsQuick).toHaveBeenCalledTimes(2));
    expect(within(cart()).getByTestId('line-qty').textContent).toBe('৫');
    expect(within(cart()).getByTestId('cart-total').textContent).toContain('৪৫০');

    await user.keyboard('{F7}');
    await waitFor(() => expect(data.createInvoice).toHaveBeenCalledTimes(1));
    const [body, opts] = data.createInvoice.mock.calls[0] as [Record<string, unknown>, { replacesLocalId?: string | null }];
    expect(body.status).toBe('hold');
    expect(body.items).toEqual([expect.objectContaining({ pos_product_id: 1, quantity: 5, unit_price: 90 })]);
    expect(opts.replacesLocalId).toBe('L-7');
    await waitFor(() => expect(lines()).toHaveLength(0));
  });

  it('made from a quotation, its sale names the quotation, and so does holding it again', async () => {
    const user = userEvent.setup({ delay: null });
    const link = { from_quotation_id: -3, quotation_number: 'LOCAL-QT-3', quotation_shipping: 40 };
    const first = mount({ holdInvoice: { ...hold, meta: { ...link, pricing_tier: 'retail' } } });
    await ready();
    const amount = await screen.findByTestId('amount');
    await waitFor(() => expect(document.activeElement).toBe(amount));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTestId('amount')).toBeNull());
    await user.keyboard('{F7}');
    await waitFor(() => expect(data.createInvoice).toHaveBeenCalledTimes(1));
    const [held, heldOpts] = data.createInvoice.mock.calls[0] as [Record<string, unknown>, { replacesLocalId?: string | null }];
    expect([held.status, held.meta, heldOpts.replacesLocalId]).toEqual(['hold', expect.objectContaining(link), 'L-7']);
    first.unmount();

    mount({ holdInvoice: { ...hold, meta: link } });
    await ready();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('amount')));
    await user.keyboard('{Enter}');
    await waitFor(() => expect(data.createInvoice).toHaveBeenCalledTimes(2));
    const [sold, soldOpts] = data.createInvoice.mock.calls[1] as [Record<string, unknown>, { replacesLocalId?: string | null }];
    expect([sold.status, sold.meta, soldOpts.replacesLocalId]).toEqual(['completed', link, 'L-7']);
  });
});

describe('the product list', () => {
  it('takes catalogue changes without reading the whole list again', async () => {
    mount();
    await ready();
    emitCatalog({ reason: 'pull', products: { changed: [{ id: 9, name: 'ঘি', price: 900, stock: 4 }], removedIds: [2] } });
    emitCatalog({ reason: 'pull', products: { changed: [{ id: 9, name: 'ঘি', price: 900, stock: 4 }], removedIds: [2] } });
    expect(allTab()).toBe('সব (৩)');
    emitCatalog({ reason: 'pull', products: { changed: [{ id: 10, name: 'লবণ', price: 40, stock: 4 }], removedIds: [] } });
    expect(allTab()).toBe('সব (৪)');
    emitCatalog({ reason: 'pull', customers: { changed: [{ id: 1, name: 'x' }], removedIds: [] } });
    expect(data.fetchProductsQuick).toHaveBeenCalledTimes(1);
    // A scan finds the product the change brought.
    const user = userEvent.setup({ delay: null });
    data.fetchProductsQuick.mockClear();
    await user.type(screen.getByTestId('sell-search'), '8900000002{Enter}');
    await waitFor(() => expect(screen.getByTestId('sell-error').textContent).toContain('বারকোডে কোনো পণ্য নেই'));
  });

  it("the cart's lines follow a change of their products: less stock lowers the quantity, a new price shows", async () => {
    mount();
    await ready();
    wedge([...chars('8901234567'), 'Enter']);
    wedge([...chars('8901234567'), 'Enter']);
    wedge([...chars('8901234567'), 'Enter']);
    wedge([...chars('8900000003'), 'Enter']);
    await waitFor(() => expect(lines()).toHaveLength(2));
    expect(within(lines()[0]).getByTestId('line-qty').textContent).toBe('৩');

    emitCatalog({ reason: 'pull', products: { changed: [{ ...products[0], price: 120, stock: 2 }], removedIds: [] } });
    await waitFor(() => expect(within(lines()[0]).getByTestId('line-qty').textContent).toBe('২'));
    // 2 × ৳120 + 1 × ৳200; the other line is as it was.
    expect(within(cart()).getByTestId('cart-total').textContent).toContain('৪৪০');
    expect(within(lines()[1]).getByTestId('line-qty').textContent).toBe('১');
  });

  it('a second visit to the counter paints the held list at once, without a reload', async () => {
    mount();
    await ready();
    emitCatalog({ reason: 'sale', products: { changed: [{ id: 10, name: 'লবণ', price: 40, stock: 4 }], removedIds: [] } });
    cleanup();
    data.fetchProductsQuick.mockClear();
    mount();
    expect(allTab()).toBe('সব (৪)');
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(data.fetchProductsQuick).not.toHaveBeenCalled();
  });

  it('shortcuts stand aside while a return dialog is open', async () => {
    const user = userEvent.setup({ delay: null });
    mount();
    await ready();
    await user.keyboard('{Alt>}r{/Alt}');
    await screen.findByRole('dialog');
    await user.keyboard('{F4}');
    await user.keyboard('{F7}');
    expect(screen.queryByTestId('sell-error')).toBeNull();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
