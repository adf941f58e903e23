// @vitest-environment happy-dom
// SMS reminders say "sent" only once the server answered that they went.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({
  calls: [] as { path: string; body?: any }[],
  release: null as null | ((v: unknown) => void),
  fail: null as unknown,
}));
vi.mock('../../services/api-client', async (importOriginal) => {
  const orig = await importOriginal<typeof import('../../services/api-client')>();
  return {
    ...orig,
    apiRequest: async (path: string, opts: any = {}) => {
      api.calls.push({ path, body: opts.body });
      if (path.endsWith('/sms/balance')) return { balance: 10, sms_mock: true, sms_live: false };
      if (api.fail) throw api.fail;
      return new Promise((resolve) => {
        api.release = resolve;
      });
    },
  };
});

import { ApiError } from '../../services/api-client';
import { SmsDialog } from './SmsDialog';

const shop = { name: 'করিম স্টোর', phone: '' };
const customers = [
  { id: 1, name: 'রহিম', phone: '01700000000', due_balance: 1200 },
  { id: 2, name: 'করিম', phone: '01800000000', due_balance: 300 },
  { id: 3, name: 'জামাল', phone: null, due_balance: 50 },
];

beforeEach(() => {
  api.calls = [];
  api.release = null;
  api.fail = null;
});

describe('SMS reminders', () => {
  it('shows sending until the server answers, then its message and balance; recipients without a phone are left out', async () => {
    const sent = vi.fn();
    render(<SmsDialog customers={customers} shop={shop} template="{{name}}: {{due}}" onSent={sent} onClose={() => undefined} />);
    await screen.findByText('টেস্ট মোড — SMS লগ হবে, ফোনে যাবে না।');
    expect(screen.getByText('SMS-ready: ২ / ৩ জন')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText('SMS পাঠান'));
    });
    expect(screen.getByText('পাঠানো হচ্ছে…')).toBeTruthy();
    expect(sent).not.toHaveBeenCalled();
    const bulk = api.calls.find((c) => c.path === '/api/v1/sms/send-bulk');
    expect(bulk?.body.items).toEqual([
      { to: '01700000000', message: 'রহিম: ৳\u00a0১,২০০', meta: { customer_id: 1, due_balance: 1200 } },
      { to: '01800000000', message: 'করিম: ৳\u00a0৩০০', meta: { customer_id: 2, due_balance: 300 } },
    ]);
    await act(async () => {
      api.release!({ message: '২টি SMS পাঠানো হয়েছে।', balance: 8 });
    });
    expect(sent).toHaveBeenCalledWith('২টি SMS পাঠানো হয়েছে। বর্তমান balance: ৮ SMS');
  });

  it('a refused send shows the first balance error and is not reported as sent', async () => {
    api.fail = new ApiError('invalid', { status: 422, body: { message: 'invalid', errors: { balance: ['SMS ব্যালেন্স যথেষ্ট নয়।'] } } });
    const sent = vi.fn();
    render(<SmsDialog customers={[customers[0]]} shop={shop} template="{{name}}" onSent={sent} onClose={() => undefined} />);
    await screen.findByText('টেস্ট মোড — SMS লগ হবে, ফোনে যাবে না।');
    await act(async () => {
      fireEvent.click(screen.getByText('SMS পাঠান'));
    });
    expect((await screen.findByRole('alert')).textContent).toBe('SMS ব্যালেন্স যথেষ্ট নয়।');
    expect(api.calls.some((c) => c.path === '/api/v1/sms/send')).toBe(true);
    expect(sent).not.toHaveBeenCalled();
  });
});
