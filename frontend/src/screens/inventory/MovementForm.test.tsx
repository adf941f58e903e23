// @vitest-environment happy-dom
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const calls = vi.hoisted(() => ({ movement: vi.fn(), products: vi.fn() }));

vi.mock('../../services/pos-data', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data')>()),
  createPosStockMovement: calls.movement,
  fetchPosProducts: calls.products,
}));
vi.mock('../../lib/shell-bridge', async (orig) => ({
  ...(await orig<typeof import('../../lib/shell-bridge')>()),
  isDesktopShell: () => true,
}));

import { MovementFormCard } from './MovementForm';

const soap = { id: 12, name: 'সাবান', stock: 5, unit: 'pcs' };

beforeEach(() => {
  calls.movement.mockReset();
  calls.products.mockReset();
  sessionStorage.clear();
});

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });
const save = () => fireEvent.click(screen.getByTestId('movement-save'));

describe('stock movement form', () => {
  test('out of 6 from a stock of 5 is refused before anything is sent', async () => {
    render(<MovementFormCard type="out" product={soap} branchId={null} onSaved={() => undefined} />);
    type('movement-quantity', '৬');
    save();
    expect((await screen.findByTestId('form-error')).textContent).toBe('সর্বোচ্চ ৫ বের করা যাবে।');
    expect(calls.movement).not.toHaveBeenCalled();
  });

  test('an adjustment of 10.5 is refused, never sent rounded', async () => {
    render(<MovementFormCard type="adjustment" product={soap} branchId={null} onSaved={() => undefined} />);
    type('movement-quantity', '10.5');
    save();
    expect((await screen.findByTestId('form-error')).textContent).toBe('ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।');
    expect(calls.movement).not.toHaveBeenCalled();
  });

  test('an adjustment to 0 is sent with its reason, and the stock after comes back', async () => {
    calls.movement.mockResolvedValue({ message: 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।', data: { id: 0, stock_after: 0 } });
    const onSaved = vi.fn();
    render(<MovementFormCard type="adjustment" product={soap} branchId={4} onSaved={onSaved} />);
    type('movement-quantity', '০');
    fireEvent.change(screen.getByTestId('movement-reason'), { target: { value: 'Stock Count' } });
    expect(screen.getByTestId('movement-preview').textContent).toContain('পার্থক্য:');
    save();
    await waitFor(() =>
      expect(onSaved).toHaveBeenCalledWith({ message: 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।', productId: 12, stockAfter: 0 }),
    );
    expect(calls.movement).toHaveBeenCalledWith({
      pos_product_id: 12,
      type: 'adjustment',
      quantity: 0,
      reason: 'Stock Count',
      pos_branch_id: 4,
    });
    // the form empties for the next count
    expect((screen.getByTestId('movement-quantity') as HTMLInputElement).value).toBe('');
  });

  test("the store's refusal stays in the form with what was typed", async () => {
    calls.movement.mockRejectedValue(new Error('স্টক অপর্যাপ্ত — পণ্য #12 (আছে 5, দরকার 5)'));
    const onSaved = vi.fn();
    render(<MovementFormCard type="damage" product={soap} branchId={null} onSaved={onSaved} />);
    type('movement-quantity', '5');
    type('damage-detail', 'ইঁদুরে কেটেছে');
    save();
    expect((await screen.findByTestId('form-error')).textContent).toBe('স্টক অপর্যাপ্ত — পণ্য #12 (আছে 5, দরকার 5)');
    expect(calls.movement).toHaveBeenCalledWith({ pos_product_id: 12, type: 'damage', quantity: 5, note: 'ভাঙা / নষ্ট — ইঁদুরে কেটেছে' });
    expect(onSaved).not.toHaveBeenCalled();
    expect((screen.getByTestId('movement-quantity') as HTMLInputElement).value).toBe('5');
  });

  test('on a tab the picker lists at most 100 products and a search reaches the rest', async () => {
    const catalogue = Array.from({ length: 250 }, (_, i) => ({
      id: i + 1,
      name: `পণ্য ${i + 1}`,
      sku: `SKU-${i + 1}`,
      stock: 10,
      unit: 'pcs',
    }));
    calls.products.mockResolvedValue(catalogue);
    calls.movement.mockResolvedValue({ message: 'ok', data: { stock_after: 13 } });
    render(<MovementFormCard type="in" branchId={null} onSaved={() => undefined} />);
    save();
    expect((await screen.findByTestId('form-error')).textContent).toBe('পণ্য নির্বাচন করুন।');
    fireEvent.focus(screen.getByTestId('movement-product-search'));
    await waitFor(() => expect(screen.getAllByTestId('picker-option')).toHaveLength(100));
    type('movement-product-search', 'sku-230');
    await waitFor(() => expect(screen.getAllByTestId('picker-option').map((o) => o.dataset.productId)).toEqual(['230']));
    fireEvent.click(screen.getByTestId('picker-option'));
    type('movement-quantity', '3');
    save();
    await waitFor(() => expect(calls.movement).toHaveBeenCalledWith({ pos_product_id: 230, type: 'in', quantity: 3 }));
  });
});
