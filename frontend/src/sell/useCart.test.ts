// The counter's cart reducer, driven through the life of a bill as a table of
// action sequences and the state each must leave.
import { describe, expect, it } from 'vitest';
import { cartTotals } from './cart';
import type { PosProduct } from './types';
import { counterReducer, emptyCounter, isLocked, type CartAction, type CounterState } from './useCart';

const rice: PosProduct = { id: 1, name: 'চাল', price: 80, wholesale_price: 72, stock: 10, unit: 'kg' };
const soap: PosProduct = { id: 2, name: 'সাবান', price: 45, stock: 2 };
const pen: PosProduct = { id: 3, name: 'কলম', price: 10, stock: 0 };

const add = (product: PosProduct): CartAction => ({ type: 'add', product });
const serverHold: CartAction = {
  type: 'recall',
  hold: { id: 42, localId: null, invoiceNumber: 'INV-42', customer: null },
  items: [{ pos_product_id: 1, product_name: 'চাল', quantity: 3, unit_price: 75, discount: 0 }],
  stocks: new Map([[1, 2]]),
  discount: 10,
};
const localHold: CartAction = { ...serverHold, hold: { id: 0, localId: 'L-7', invoiceNumber: 'L-7', customer: null } } as CartAction;

const run = (actions: CartAction[], from: CounterState = emptyCounter()) => actions.reduce(counterReducer, from);
const lines = (s: CounterState) => s.cart.lines.map((l) => [l.productId, l.quantity]);

describe('counterReducer', () => {
  const cases: {
    name: string;
    actions: CartAction[];
    lines: [number, number][];
    lastAdd?: string | null;
    total?: number;
    locked?: boolean;
  }[] = [
    { name: 'add puts a line of one', actions: [add(rice)], lines: [[1, 1]], lastAdd: 'added', total: 80 },
    {
      name: 'scanning the same item again adds to its line',
      actions: [add(rice), add(soap), add(rice)],
      lines: [
        [1, 2],
        [2, 1],
      ],
      total: 205,
    },
    { name: 'an item out of stock is refused', actions: [add(pen)], lines: [], lastAdd: 'out_of_stock' },
    {
      name: 'adding past the stock stops at the stock',
      actions: [add(soap), add(soap), add(soap)],
      lines: [[2, 2]],
      lastAdd: 'max_reached',
    },
    {
      name: 'a quantity is capped by the limit',
      actions: [add(rice), { type: 'quantity', productId: 1, quantity: 25, limit: 10 }],
      lines: [[1, 10]],
    },
    {
      name: 'quantity 0 removes the line',
      actions: [add(rice), add(soap), { type: 'quantity', productId: 1, quantity: 0 }],
      lines: [[2, 1]],
    },
    { name: 'remove drops only that line', actions: [add(rice), add(soap), { type: 'remove', productId: 2 }], lines: [[1, 1]] },
    { name: 'wholesale tier re-prices the lines', actions: [add(rice), { type: 'tier', tier: 'wholesale' }], lines: [[1, 1]], total: 72 },
    { name: 'a flat discount comes off the total', actions: [add(rice), { type: 'discountInput', text: '5' }], lines: [[1, 1]], total: 75 },
    {
      name: 'a reload lowers quantities to the stock now seen',
      actions: [add(rice), add(rice), add(rice), { type: 'sync', stocks: new Map([[1, 2]]), byId: new Map([[1, { ...rice, price: 90 }]]) }],
      lines: [[1, 2]],
      total: 180,
    },
    {
      name: 'recalling a server hold loads its lines at the held price and locks them',
      actions: [add(soap), serverHold],
      lines: [[1, 3]],
      total: 215,
      locked: true,
    },
    { name: 'a locked hold refuses new items', actions: [serverHold, add(soap)], lines: [[1, 3]], lastAdd: 'locked', locked: true },
    {
      name: 'a locked hold refuses a tier change',
      actions: [serverHold, { type: 'tier', tier: 'wholesale' }],
      lines: [[1, 3]],
      total: 215,
      locked: true,
    },
    {
      name: 'a local hold stays editable',
      actions: [localHold, add(soap)],
      lines: [
        [1, 3],
        [2, 1],
      ],
      lastAdd: 'added',
      locked: false,
    },
    {
      name: 'clear after a sale empties the cart and forgets the hold',
      actions: [serverHold, { type: 'clear' }],
      lines: [],
      lastAdd: null,
      total: 0,
      locked: false,
    },
  ];

  it.each(cases)('$name', (c) => {
    const s = run(c.actions);
    expect(lines(s)).toEqual(c.lines);
    if (c.lastAdd !== undefined) expect(s.lastAdd).toBe(c.lastAdd);
    if (c.total !== undefined) expect(cartTotals(s.cart).total).toBe(c.total);
    if (c.locked !== undefined) expect(isLocked(s)).toBe(c.locked);
  });

  it('clear keeps the tier the cashier chose for the next bill', () => {
    const s = run([{ type: 'tier', tier: 'wholesale' }, add(rice), { type: 'clear' }]);
    expect(s.cart.tier).toBe('wholesale');
    expect(s.cart.discountInput).toBe('');
  });

  it('answers the same object when nothing changed, so the screen does not render', () => {
    const s = run([add(rice)]);
    expect(counterReducer(s, { type: 'remove', productId: 99 })).toBe(s);
    expect(counterReducer(s, { type: 'sync', stocks: new Map([[1, 10]]), byId: new Map() })).toBe(s);
    const empty = emptyCounter();
    expect(counterReducer(empty, { type: 'sync', stocks: new Map([[1, 0]]), byId: new Map() })).toBe(empty);
  });
});
