import { describe, expect, it } from 'vitest';
import { buildCompleteHoldBody, buildHoldPayload, buildSalePayload } from './payload';

const items = [{ pos_product_id: 5, quantity: 2, unit_price: 42.5, discount: 0 }];

describe('sale payload', () => {
  it('cash walk-in: members in order, no reference, null customer, no branch', () => {
    const p = buildSalePayload({ items, discount: 10, paymentMethod: 'cash', paymentRef: 'IGNORED', paidAmount: 75, customerId: null });
    expect(Object.keys(p)).toEqual(['items', 'discount', 'tax_rate', 'payment_method', 'paid_amount', 'status', 'pos_customer_id']);
    expect(p).toEqual({
      items,
      discount: 10,
      tax_rate: 0,
      payment_method: 'cash',
      paid_amount: 75,
      status: 'completed',
      pos_customer_id: null,
    });
  });

  it('QR wallet sale carries every optional member, in order', () => {
    const p = buildSalePayload({
      items,
      discount: 0,
      paymentMethod: 'bkash',
      paymentRef: 'TRX9',
      onlinePaymentId: 31,
      paidAmount: 85,
      customerId: 7,
      branchId: 2,
    });
    expect(Object.keys(p)).toEqual([
      'items',
      'discount',
      'tax_rate',
      'payment_method',
      'payment_ref',
      'online_payment_id',
      'paid_amount',
      'status',
      'pos_customer_id',
      'pos_branch_id',
    ]);
    expect(JSON.stringify(p)).toBe(
      '{"items":[{"pos_product_id":5,"quantity":2,"unit_price":42.5,"discount":0}],"discount":0,"tax_rate":0,' +
        '"payment_method":"bkash","payment_ref":"TRX9","online_payment_id":31,"paid_amount":85,"status":"completed",' +
        '"pos_customer_id":7,"pos_branch_id":2}',
    );
  });

  it('an empty TrxID is left out; item members keep their order whatever the input order', () => {
    const shuffled = [{ discount: 1, unit_price: 3, quantity: 2, pos_product_id: 9 }];
    const p = buildSalePayload({ items: shuffled, discount: 0, paymentMethod: 'nagad', paymentRef: '', paidAmount: 5, customerId: null });
    expect('payment_ref' in p).toBe(false);
    expect(Object.keys((p.items as object[])[0])).toEqual(['pos_product_id', 'quantity', 'unit_price', 'discount']);
  });
});

describe('a bill converted from a quotation', () => {
  const link = { from_quotation_id: -3, quotation_number: 'LOCAL-QT-3', quotation_shipping: 40 };

  it('its sale carries the quotation in meta, last; a sale of no quotation has no meta', () => {
    const sale = { items, discount: 0, paymentMethod: 'cash' as const, paidAmount: 85, customerId: 7 };
    const p = buildSalePayload({ ...sale, quotation: link });
    expect(Object.keys(p).at(-1)).toBe('meta');
    expect(p.meta).toEqual(link);
    expect('meta' in buildSalePayload({ ...sale, quotation: null })).toBe(false);
  });

  it('held again, it keeps the quotation beside the tier', () => {
    const p = buildHoldPayload({ items, discount: 0, tier: 'retail', wholesaleSavings: 0, quotation: link });
    expect(p.meta).toEqual({ pricing_tier: 'retail', wholesale_savings: 0, ...link });
  });
});

describe('hold payload and hold completion', () => {
  it('hold: members in order with the tier and savings in meta', () => {
    const p = buildHoldPayload({ items, discount: 5, branchId: 3, tier: 'wholesale', wholesaleSavings: 16 });
    expect(JSON.stringify(p)).toBe(
      '{"items":[{"pos_product_id":5,"quantity":2,"unit_price":42.5,"discount":0}],"discount":5,"tax_rate":0,"status":"hold",' +
        '"payment_method":"cash","paid_amount":0,"pos_branch_id":3,"meta":{"pricing_tier":"wholesale","wholesale_savings":16}}',
    );
    expect(Object.keys(buildHoldPayload({ items, discount: 0, tier: 'retail', wholesaleSavings: 0 }))).not.toContain('pos_branch_id');
  });

  it('completion body carries no items', () => {
    const b = buildCompleteHoldBody({
      paidAmount: 100,
      paymentMethod: 'cash',
      paymentRef: null,
      customerId: null,
      branchId: 1,
      tier: 'retail',
      wholesaleSavings: 0,
    });
    expect(JSON.stringify(b)).toBe(
      '{"paid_amount":100,"payment_method":"cash","pos_customer_id":null,"pos_branch_id":1,"meta":{"pricing_tier":"retail","wholesale_savings":0}}',
    );
  });
});
