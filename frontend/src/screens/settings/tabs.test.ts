import { describe, expect, it } from 'vitest';
import { tabFromSearch } from './tabs';

describe('tabFromSearch', () => {
  it.each([
    ['?tab=printer', 'printer'],
    ['tab=sms', 'sms'],
    ['?x=1&tab=app', 'app'],
    ['', 'shop'],
    ['?tab=', 'shop'],
    ['?tab=Printer', 'shop'],
    ['?tab=toString', 'shop'],
  ])('%s opens %s', (search, tab) => {
    expect(tabFromSearch(search)).toBe(tab);
  });
});
