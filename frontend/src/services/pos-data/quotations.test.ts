import { describe, expect, it } from 'vitest';
import { quotationHtml } from './quotations';

describe('the quotation document made on this machine', () => {
  it('writes data as text and forbids script', () => {
    const html = quotationHtml(
      {
        quotation_number: 'LOCAL-QT-1"><script>x()</script>',
        customer_name: 'রহিম <b>',
        items: [{ product_name: '<img src=x onerror=alert(1)>', quantity: 2, unit_price: 100, discount: 20 }],
        total: 180,
        meta: { tax_rate: 5 },
      },
      { shop_name: 'দোকান & সন্স' },
    );
    expect(html).not.toMatch(/<img|<script|<b>/);
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('দোকান &amp; সন্স');
    expect(html).toMatch(/<meta http-equiv="Content-Security-Policy" content="[^"]*script-src 'none'/);
    expect(html).toContain('১৮০');
  });
});
