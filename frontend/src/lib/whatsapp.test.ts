import { describe, expect, it } from 'vitest';
import { fillTemplate, normalizeBdPhone, smsParts, whatsappUrl } from './whatsapp';

describe('normalizeBdPhone', () => {
  it.each([
    ['01700-000000', '8801700000000'],
    ['1700000000', '8801700000000'],
    ['+880 1700 000000', '8801700000000'],
    ['8801700000000', '8801700000000'],
    ['০১৭০০০০০০০০', '8801700000000'],
    ['12345', '12345'], // any other number keeps its digits
    ['', null],
    ['no phone', null],
    [null, null],
  ])('%j → %j', (input, out) => {
    expect(normalizeBdPhone(input)).toBe(out);
  });
});

describe('fillTemplate', () => {
  const tags = { name: 'Rahim', due: '৳ ১,২০০', phone: '01700000000', shop: 'Karim Store' };

  it('fills both tag forms in one template', () => {
    expect(fillTemplate('{name}, আপনার বাকি {{due}} - {{shop}}', tags)).toBe('Rahim, আপনার বাকি ৳ ১,২০০ - Karim Store');
  });

  it('puts a value holding a tag in as typed, without expanding it', () => {
    const filled = fillTemplate('{{name}} owes {{due}}', { ...tags, name: 'A {{due}} B {shop}' });
    expect(filled).toBe('A {{due}} B {shop} owes ৳ ১,২০০');
  });

  it('leaves unknown tags and stray braces alone; an absent value is empty', () => {
    expect(fillTemplate('{{unknown}} {x y} {', tags)).toBe('{{unknown}} {x y} {');
    expect(fillTemplate('[{{phone}}]', { phone: undefined })).toBe('[]');
    // Keys of Object.prototype are not tags.
    expect(fillTemplate('{{constructor}}', tags)).toBe('{{constructor}}');
  });
});

describe('whatsappUrl', () => {
  it('normalises the number and URL-encodes the whole text', () => {
    const url = whatsappUrl('01700-000000', 'বাকি ৳ ১০০&x=1\nধন্যবাদ!');
    expect(url).toBe(`https://wa.me/8801700000000?text=${encodeURIComponent('বাকি ৳ ১০০&x=1\nধন্যবাদ!')}`);
    expect(url).not.toMatch(/[\s&]x=1/);
    expect(new URL(url!).searchParams.get('text')).toBe('বাকি ৳ ১০০&x=1\nধন্যবাদ!');
  });

  it('is null without a usable number', () => {
    expect(whatsappUrl('  ', 'hi')).toBeNull();
  });
});

describe('smsParts', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    ['a', 1],
    ['x'.repeat(160), 1],
    ['x'.repeat(161), 2],
    ['x'.repeat(321), 3],
  ])('%#: %j takes %d', (text, parts) => {
    expect(smsParts(text)).toBe(parts);
  });
});
