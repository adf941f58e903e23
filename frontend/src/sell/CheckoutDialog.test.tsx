// @vitest-environment happy-dom
// Checkout as the cashier types: the customer of a due sale.
import { render, screen, waitFor, configure } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';

// A shared, busy machine: give screens time to settle before a wait gives up.
configure({ asyncUtilTimeout: 5000 });
import type { CartLine, PosCustomer } from './types';

const data = vi.hoisted(() => ({
  fetchGateways: vi.fn(async () => ({ bkash: false, nagad: false })),
  fetchCustomersPage: vi.fn(),
  createCustomer: vi.fn(),
  createOnlinePayment: vi.fn(),
  getOnlinePayment: vi.fn(),
}));
vi.mock('./data', () => data);
vi.mock('./sounds', () => ({ unlockAudio: () => undefined, playSaleChime: () => undefined }));

const { CheckoutDialog } = await import('./CheckoutDialog');
const { TEXT_CUSTOMER_REQUIRED } = await import('./checkout');

const line: CartLine = {
  productId: 1,
  name: 'চাল',
  unitPrice: 500,
  retailPrice: 500,
  wholesalePrice: null,
  pricingTier: 'retail',
  quantity: 1,
  lineDiscount: 0,
  stock: 50,
  imageUrl: null,
  unit: null,
};
const abul: PosCustomer = { id: 1, name: 'আবুল', phone: '01711000001', due_balance: 0 } as PosCustomer;
const abdul: PosCustomer = { id: 2, name: 'আবদুল করিম', phone: '01711000002', due_balance: 0 } as PosCustomer;

function open(onSubmit = vi.fn(async () => undefined)) {
  render(<CheckoutDialog total={500} lines={[line]} settings={null} busy={false} onSubmit={onSubmit} onClose={() => undefined} />);
  return onSubmit;
}

afterEach(() => vi.clearAllMocks());

describe('the customer of a due sale', () => {
  it('Enter picks from the search of exactly what is typed, waiting for it', async () => {
    const slow: Record<string, PosCustomer[]> = { আব: [abul], আবদ: [abdul] };
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    data.fetchCustomersPage.mockImplementation(async (q: string) => {
      if (q === 'আবদ') await gate;
      return slow[q] ?? [];
    });
    const user = userEvent.setup({ delay: null });
    const onSubmit = open();
    await user.type(screen.getByTestId('amount'), '100');
    const box = screen.getByPlaceholderText('নাম বা মোবাইল নম্বর');
    await user.type(box, 'আব');
    await screen.findByText('আবুল');
    // One more letter and Enter at once: the single older result must not be taken.
    await user.type(box, 'দ{Enter}');
    expect(screen.queryByText('পূর্বের বাকি:', { exact: false })).toBeNull();
    release();
    await screen.findByText('আবদুল করিম');
    await waitFor(() => expect(screen.getByText('পূর্বের বাকি:', { exact: false })).toBeTruthy());
    expect(screen.queryByText('আবুল')).toBeNull();
    expect(screen.getByText(/০১৭১১০০০০০২/)).toBeTruthy();
    await user.click(screen.getByTestId('confirm'));
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ customerId: 2, paidAmount: 100 })));
  });

  it('the "customer required" message goes once a customer is chosen', async () => {
    data.fetchCustomersPage.mockImplementation(async () => [abul]);
    const user = userEvent.setup({ delay: null });
    open();
    await user.type(screen.getByTestId('amount'), '100{Enter}');
    expect((await screen.findByTestId('checkout-message')).textContent).toBe(TEXT_CUSTOMER_REQUIRED);
    await user.type(screen.getByPlaceholderText('নাম বা মোবাইল নম্বর'), 'আবু{Enter}');
    await screen.findByText('পূর্বের বাকি:', { exact: false });
    expect(screen.queryByTestId('checkout-message')).toBeNull();
  });

  it("a recalled bill's customer is chosen from the start and goes with the sale", async () => {
    const user = userEvent.setup({ delay: null });
    const onSubmit = vi.fn(async () => undefined);
    render(
      <CheckoutDialog
        total={500}
        lines={[line]}
        settings={null}
        busy={false}
        initialCustomer={abdul}
        onSubmit={onSubmit}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByText('আবদুল করিম')).toBeTruthy();
    await user.type(screen.getByTestId('amount'), '500{Enter}');
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ customerId: 2, paidAmount: 500 })));
    expect(data.fetchCustomersPage).not.toHaveBeenCalled();
  });
});
