import { describe, expect, it } from 'vitest';
import {
  collectionError,
  creditGauge,
  creditPolicyOf,
  excessOf,
  halfOf,
  isOverLimit,
  isRisky,
  ledgerLabel,
  smsTextFor,
  whatsappReminderText,
} from './credit';

const NBSP = '\u00A0';
const noPolicy = creditPolicyOf(null);

describe('limits', () => {
  it.each([
    // [customer, settings, over, excess]
    [{ due_balance: 7 }, { credit_policy: { default_limit: 5000 } }, false, 0],
    [{ due_balance: 5001 }, null, true, 1],
    [{ due_balance: 5000 }, null, false, 0],
    [{ due_balance: 300, credit_limit: 200 }, null, true, 100],
    [{ due_balance: 300, credit_limit: null }, { credit_policy: { default_limit: 250 } }, true, 50],
    [{ due_balance: 1, credit_limit: 0 }, null, true, 1],
  ])('%j under %j: over %s by %d', (c, settings, over, excess) => {
    const policy = creditPolicyOf(settings);
    expect(isOverLimit(c, policy)).toBe(over);
    expect(excessOf(c, policy)).toBe(excess);
  });

  it('marks a customer with a due silent for the policy days as risky', () => {
    const now = Date.parse('2026-03-31T00:00:00Z');
    const policy = creditPolicyOf({ credit_policy: { halkhata_risk_days: 10 } });
    expect(isRisky({ due_balance: 5, updated_at: '2026-03-21T00:00:00Z' }, policy, now)).toBe(true);
    expect(isRisky({ due_balance: 5, updated_at: '2026-03-22T00:00:00Z' }, policy, now)).toBe(false);
    expect(isRisky({ due_balance: 0, updated_at: '2020-01-01T00:00:00Z' }, policy, now)).toBe(false);
    expect(isRisky({ due_balance: 5 }, noPolicy, now)).toBe(false); // no date: 0 days
  });
});

describe('collection', () => {
  it.each([
    [7, 3],
    [2, 1],
    [1, null],
    [1200, 600],
  ])('half of %d is %j', (due, half) => {
    expect(halfOf(due)).toBe(half);
  });

  it('refuses 0, nothing and more than the due before any request', () => {
    expect(collectionError(0, 1200)).toBe('জমার পরিমাণ লিখুন।');
    expect(collectionError(null, 1200)).toBe('জমার পরিমাণ লিখুন।');
    expect(collectionError(1201, 1200)).toBe(`সর্বোচ্চ ৳${NBSP}১,২০০ জমা নেওয়া যাবে।`);
    expect(collectionError(1200, 1200)).toBeNull();
  });
});

describe('credit gauge', () => {
  it('4,000 owed on the general 5,000: 80 % in amber, 1,000 left', () => {
    expect(creditGauge({ due_balance: 4000 }, noPolicy)).toMatchObject({
      limit: 5000,
      personal: false,
      used: 80,
      fill: 80,
      tone: 'amber',
      over: false,
      remaining: 1000,
    });
  });
  it('a personal limit of 0 with a due: red, full, the whole due over', () => {
    expect(creditGauge({ due_balance: 250, credit_limit: 0 }, noPolicy)).toMatchObject({
      limit: 0,
      personal: true,
      used: 100,
      fill: 100,
      tone: 'red',
      over: true,
      excess: 250,
      remaining: 0,
    });
  });
  it('under 80 % is green', () => {
    expect(creditGauge({ due_balance: 100, credit_limit: 1000 }, noPolicy).tone).toBe('green');
  });
});

describe('reminder texts', () => {
  const shop = { name: 'করিম স্টোর', phone: '01800000000' };

  it('WhatsApp: greeting, due, request, contact, thanks', () => {
    expect(whatsappReminderText({ name: 'রহিম', due_balance: 1200 }, shop).split('\n')).toEqual([
      'আসসালামু আলাইকুম রহিম ভাই/ম্যাম,',
      'করিম স্টোর-এ আপনার পূর্বের বকেয়া হিসাব রয়েছে ৳ ১,২০০।',
      'সুবিধাজনক সময়ে বকেয়া পরিশোধ করে হিসাব হালনাগাদ করার জন্য অনুরোধ করা হচ্ছে।',
      'যোগাযোগ: 01800000000',
      'ধন্যবাদ!',
    ]);
    const noShop = whatsappReminderText({ name: 'রহিম', due_balance: 5 }, { name: '', phone: '' });
    expect(noShop).toContain('আমাদের দোকান-এ');
    expect(noShop).not.toContain('যোগাযোগ');
  });

  it('SMS: both tag forms filled once; a name holding a tag stays as typed', () => {
    const c = { name: 'Rahim {{due}}', due_balance: 700, phone: '01700000000' };
    expect(smsTextFor('  {name} owes {{due}} - {{shop}} ({phone})  ', c, shop)).toBe(
      `Rahim {{due}} owes ৳${NBSP}৭০০ - করিম স্টোর (01700000000)`,
    );
  });

  it('ledger labels: the description, else the kind', () => {
    expect(ledgerLabel({ description: 'বিল INV-1', entry_type: 'sale_baki' })).toBe('বিল INV-1');
    expect(ledgerLabel({ description: ' ', entry_type: 'payment_received' })).toBe('টাকা জমা');
    expect(ledgerLabel({ entry_type: 'write_off' })).toBe('write_off');
  });
});
