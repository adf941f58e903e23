// @vitest-environment happy-dom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, expect, test, vi } from 'vitest';

const calls = vi.hoisted(() => ({ stock: vi.fn(), movement: vi.fn(), pending: vi.fn(), dispose: vi.fn() }));
vi.mock('../../services/pos-data', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data')>()),
  fetchPosInventoryStock: calls.stock,
  fetchPosInventoryMovements: calls.pending,
  fetchPosBranches: async () => [{ id: 2, name: 'প্রধান', is_default: true }],
  fetchPosCategories: async () => [],
  createPosStockMovement: calls.movement,
  updatePosDamageDisposition: calls.dispose,
}));

import { InventoryPage } from './InventoryPage';

const in20Days = new Date(Date.now() + 20 * 86_400_000).toISOString().slice(0, 10);
const STOCK = [
  { id: 1, name: 'সাবান', stock: 5, unit: 'pcs' },
  { id: 2, name: 'দুধ', stock: 5, unit: 'liter', expiry_date: in20Days },
  { id: 3, name: 'চাল', stock: 40, unit: 'kg', low_stock_threshold: 10 },
];

beforeEach(() => {
  for (const f of Object.values(calls)) f.mockReset();
  calls.stock.mockResolvedValue(STOCK);
  calls.pending.mockResolvedValue([
    { id: 70, type: 'damage', quantity: 2, product_name: 'ডিম', unit: 'pcs', note: 'ভাঙা / নষ্ট', created_at: '2026-03-10T04:00:00Z' },
  ]);
  localStorage.clear();
  sessionStorage.clear();
});

const row = (id: number) =>
  screen.getByText((_t, el) => el?.getAttribute('data-testid') === 'stock-row' && el.getAttribute('data-product-id') === String(id));

test('states, counts and the stock after a movement, for the default branch', async () => {
  render(<InventoryPage />);
  await waitFor(() => expect(screen.getAllByTestId('stock-row')).toHaveLength(3));
  expect(calls.stock).toHaveBeenCalledWith(2);
  expect(within(row(1)).getByTestId('stock-state').textContent).toBe('কম স্টক');
  expect(within(row(2)).getByTestId('stock-state').textContent).toBe('মেয়াদ শেষ');
  expect(within(row(3)).getByTestId('stock-state').textContent).toBe('ঠিক আছে');
  expect(screen.getByTestId('count-low').textContent).toBe('১');

  calls.movement.mockResolvedValue({ message: 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।', data: { id: 0, stock_after: 17 } });
  calls.stock.mockReturnValue(new Promise(() => undefined)); // the reload stays pending: the answer's figure must show on its own
  fireEvent.click(within(row(1)).getByTestId('act-in'));
  const dialog = await screen.findByRole('dialog');
  fireEvent.change(within(dialog).getByTestId('movement-quantity'), { target: { value: '12' } });
  expect(within(dialog).getByTestId('movement-preview').textContent).toContain('১৭');
  fireEvent.click(within(dialog).getByTestId('movement-save'));
  await waitFor(() => expect(within(row(1)).getByTestId('stock-qty').textContent).toContain('১৭'));
  expect(calls.movement).toHaveBeenCalledWith({ pos_product_id: 1, type: 'in', quantity: 12, pos_branch_id: 2 });
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(screen.getByText('স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।')).toBeTruthy();
});

test('a damage decision takes the record off the list', async () => {
  calls.dispose.mockResolvedValue({ message: 'নিষ্পত্তি হালনাগাদ হয়েছে।' });
  render(<InventoryPage />);
  await waitFor(() => expect(calls.pending).toHaveBeenCalledWith({ type: 'damage', pendingOnly: true }));
  fireEvent.click(await screen.findByText('নষ্ট'));
  const dialog = await screen.findByTestId('damage-decisions');
  expect(dialog.textContent).toContain('১টি রেকর্ডে সিদ্ধান্ত বাকি');
  expect(dialog.textContent).toContain('−২');
  fireEvent.click(within(dialog).getByText('সাপ্লায়ারে ফেরত'));
  await waitFor(() => expect(screen.getByTestId('damage-decisions').textContent).toContain('সিদ্ধান্ত বাকি কোনো নষ্ট রেকর্ড নেই।'));
  expect(calls.dispose).toHaveBeenCalledWith(70, 'supplier_return');
});
