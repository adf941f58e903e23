// @vitest-environment happy-dom
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, expect, test, vi } from 'vitest';

const calls = vi.hoisted(() => ({ create: vi.fn(), products: vi.fn() }));
vi.mock('../../services/pos-data', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data')>()),
  createPosPurchase: calls.create,
  fetchPosProducts: calls.products,
}));
vi.mock('../../lib/shell-bridge', async (orig) => ({
  ...(await orig<typeof import('../../lib/shell-bridge')>()),
  isDesktopShell: () => true,
}));

import { NewPurchase } from './NewPurchase';

const SUPPLIERS = [{ id: -1, name: 'রহিম ট্রেডার্স', due_balance: 200 }];

beforeEach(() => {
  calls.create.mockReset();
  calls.products.mockReset();
  calls.products.mockResolvedValue([
    { id: -3, name: 'নতুন চাল', purchase_price: 0, price: 70, stock: 0, unit: 'kg' },
    { id: 8, name: 'ডাল', purchase_price: 95, price: 120, stock: 4, unit: 'kg' },
  ]);
  sessionStorage.clear();
});

async function pick(index: number, name: string) {
  fireEvent.focus(screen.getByTestId(`line-product-${index}-search`));
  const option = await screen.findByText(
    (_t, el) => el?.getAttribute('data-testid') === 'picker-option' && !!el.textContent?.startsWith(name),
  );
  fireEvent.click(option);
}

test('a purchase with a partial payment: rates from the product, totals, due, and the payload', async () => {
  calls.create.mockResolvedValue({ message: 'স্থানীয় ক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।', data: {} });
  const onSaved = vi.fn();
  render(<NewPurchase suppliers={SUPPLIERS} presetSupplier="-1" onSaved={onSaved} />);
  expect((screen.getByTestId('purchase-supplier') as HTMLSelectElement).value).toBe('-1');
  await pick(0, 'নতুন চাল');
  expect((screen.getAllByTestId('line-rate')[0] as HTMLInputElement).value).toBe('70');
  fireEvent.change(screen.getAllByTestId('line-qty')[0], { target: { value: '১০' } });
  fireEvent.click(screen.getByTestId('line-add'));
  await pick(1, 'ডাল');
  expect((screen.getAllByTestId('line-rate')[1] as HTMLInputElement).value).toBe('95');
  fireEvent.change(screen.getByTestId('purchase-paid'), { target: { value: '500' } });
  expect(screen.getByTestId('purchase-total').textContent).toBe('৳\u00A0৭৯৫');
  expect(screen.getByTestId('purchase-due-preview').textContent).toBe('৳\u00A0২৯৫');

  fireEvent.change(screen.getByTestId('purchase-paid'), { target: { value: '796' } });
  fireEvent.click(screen.getByTestId('purchase-save'));
  expect((await screen.findByTestId('form-error')).textContent).toBe('পেইড পরিমাণ মোটের বেশি হতে পারে না।');
  expect(calls.create).not.toHaveBeenCalled();

  fireEvent.change(screen.getByTestId('purchase-paid'), { target: { value: '500' } });
  fireEvent.click(screen.getByTestId('purchase-save'));
  await waitFor(() => expect(onSaved).toHaveBeenCalledWith('স্থানীয় ক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।'));
  expect(calls.create).toHaveBeenCalledWith({
    pos_supplier_id: -1,
    paid_amount: 500,
    items: [
      { pos_product_id: -3, quantity: 10, unit_price: 70 },
      { pos_product_id: 8, quantity: 1, unit_price: 95 },
    ],
  });
});

test('a cash purchase sends no supplier; with no product it is refused', async () => {
  calls.create.mockResolvedValue({ message: 'ok', data: {} });
  render(<NewPurchase suppliers={SUPPLIERS} onSaved={() => undefined} />);
  fireEvent.click(screen.getByTestId('purchase-save'));
  expect((await screen.findByTestId('form-error')).textContent).toBe('কমপক্ষে একটি পণ্য যোগ করুন।');
  await pick(0, 'ডাল');
  fireEvent.change(screen.getByTestId('purchase-paid'), { target: { value: '95' } });
  fireEvent.click(screen.getByTestId('purchase-save'));
  await waitFor(() =>
    expect(calls.create).toHaveBeenCalledWith({
      pos_supplier_id: null,
      paid_amount: 95,
      items: [{ pos_product_id: 8, quantity: 1, unit_price: 95 }],
    }),
  );
});
