// @vitest-environment happy-dom
// Editing the shop record on screen: the receipt switches, the risk-days
// field and a failed save that keeps the edits.
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

// A plain function, not a spy: the save's rejection must reach only the screen.
const sent: unknown[] = [];
let answer: () => Promise<unknown> = () => Promise.resolve({ message: 'ok', data: {} });
vi.mock('../../services/pos-data', () => ({
  fetchPosSettings: () =>
    Promise.resolve({ shop_name: 'মায়ের দোকান', receipt: { auto_print_enabled: false, show_modal_after_sale: true } }),
}));
vi.mock('../../services/pos-data/settings', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data/settings')>()),
  updatePosSettings: (rec: unknown) => {
    sent.push(rec);
    return answer();
  },
}));

const { ShopSettingsPanel } = await import('./ShopSettingsTabs');

describe('shop settings tabs', () => {
  beforeEach(() => {
    sent.length = 0;
  });

  it('turning auto print on turns the receipt dialog off; off leaves it off', async () => {
    render(<ShopSettingsPanel tab="receipt" />);
    const auto = (await screen.findByLabelText(/স্বয়ংক্রিয় প্রিন্ট/)) as HTMLInputElement;
    const dialog = screen.getByLabelText(/রসিদ ডায়ালগ দেখান/) as HTMLInputElement;
    expect(dialog.checked).toBe(true);
    fireEvent.click(auto);
    expect(auto.checked).toBe(true);
    expect(dialog.checked).toBe(false);
    fireEvent.click(auto);
    expect(dialog.checked).toBe(false);
  });

  it('stores risk days of 0 as 30 and a negative entry as 1', async () => {
    render(<ShopSettingsPanel tab="credit" />);
    const days = (await screen.findByLabelText(/ঝুঁকির দিন/)) as HTMLInputElement;
    fireEvent.change(days, { target: { value: '0' } });
    fireEvent.blur(days);
    expect(days.value).toBe('30');
    fireEvent.change(days, { target: { value: '-9' } });
    fireEvent.blur(days);
    expect(days.value).toBe('1');
  });

  it('a failed save shows why and keeps what was typed', async () => {
    answer = async () => {
      throw new Error('সার্ভার সেটিংস নেয়নি।');
    };
    render(<ShopSettingsPanel tab="shop" />);
    const name = (await screen.findByLabelText(/দোকানের নাম/)) as HTMLInputElement;
    fireEvent.change(name, { target: { value: 'বাবার দোকান' } });
    fireEvent.click(screen.getByRole('button', { name: 'সংরক্ষণ' }));
    expect(await screen.findByText('সার্ভার সেটিংস নেয়নি।')).toBeTruthy();
    expect(name.value).toBe('বাবার দোকান');
    expect(sent[0]).toMatchObject({ shop_name: 'বাবার দোকান' });
  });
});
