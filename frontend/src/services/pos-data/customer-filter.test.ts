import { describe, expect, it } from 'vitest';
import { customersPageOf, type CustomerFilter } from './customer-filter';

const NOW = Date.parse('2026-06-01T00:00:00Z');
const OLD = '2026-04-01T00:00:00Z'; // 61 days before
const NEW = '2026-05-30T00:00:00Z';
const list = [
  { id: 1, name: 'Rahim Uddin', phone: '01711111111', due_balance: 1200, updated_at: NEW },
  { id: 2, name: 'করিম', phone: '01822222222', due_balance: 6000, updated_at: OLD },
  { id: 3, name: 'Jamal', phone: null, due_balance: 0, updated_at: OLD },
  { id: 4, name: 'Salma', phone: '01933333333', due_balance: 300, credit_limit: 200, address: 'Mirpur Road', updated_at: null },
  { id: 5, name: 'Babul', phone: '01700000000', due_balance: 1200, updated_at: NEW },
  { id: 6, name: 'Nasir', phone: null, due_balance: -50, updated_at: NEW },
];

describe('the local customers page', () => {
  it.each<[CustomerFilter, number[]]>([
    [{}, [1, 2, 3, 4, 5, 6]],
    [{ dueFilter: 'has_due', sort: 'due_desc' }, [2, 5, 1, 4]],
    [{ dueFilter: 'no_due' }, [3, 6]],
    [{ dueFilter: 'over_limit' }, [2, 4]],
    [{ dueFilter: 'risk' }, [2, 4]], // no date counts as long ago
    [{ dueFilter: 'has_due', sort: 'due_desc', minDue: 1000 }, [2, 5, 1]],
    [{ search: '  RAHIM ' }, [1]],
    [{ search: 'mirpur' }, [4]],
    [{ search: '0170' }, [5]],
    [{ search: 'করি' }, [2]],
    [{ dueFilter: 'has_due', sort: 'due_desc', perPage: 2, page: 2 }, [1, 4]],
    [{ dueFilter: 'has_due', search: 'nobody' }, []],
  ])('%j → %j', (filter, ids) => {
    const page = customersPageOf(list, filter, NOW);
    expect(page.data.map((c) => c.id)).toEqual(ids);
  });

  it('counts over every customer whatever the filter; pages like the server', () => {
    const page = customersPageOf(list, { dueFilter: 'has_due', perPage: 3, page: 2 }, NOW);
    expect(page.counts).toEqual({ all: 6, has_due: 4, no_due: 2, total_due_amount: 8700, over_limit: 2, risk: 2 });
    expect(page.meta).toEqual({ current_page: 2, last_page: 2, per_page: 3, total: 4 });
  });

  it('sees a changed list as a new list', () => {
    const a = [...list];
    expect(customersPageOf(a, { dueFilter: 'has_due' }, NOW).meta.total).toBe(4);
    const b = a.map((c) => (c.id === 1 ? { ...c, due_balance: 0 } : c));
    expect(customersPageOf(b, { dueFilter: 'has_due' }, NOW).meta.total).toBe(3);
  });
});
