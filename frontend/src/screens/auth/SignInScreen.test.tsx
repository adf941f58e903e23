import { renderToString } from 'react-dom/server';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { installPage, type Page } from '../../test/stdio-core';

let page: Page | null = null;
afterEach(() => {
  page?.restore();
  page = null;
});

async function render(branding?: unknown): Promise<string> {
  page = installPage();
  if (branding !== undefined) page.localStorage.setItem('nuvark_desktop_auth_branding', JSON.stringify(branding));
  vi.resetModules();
  const { SignInScreen } = await import('./SignInScreen');
  return renderToString(
    <MemoryRouter>
      <SignInScreen />
    </MemoryRouter>,
  );
}

describe('sign-in frame', () => {
  test('without shop branding: the product panel, title and version line', async () => {
    const html = await render();
    for (const text of [
      'Nuvark POS',
      'বিক্রয় · স্টক · ইনভয়েস',
      'ডেস্কটপ সফটওয়্যার — অফলাইনেও বিক্রি চালু থাকে',
      'সাইন ইন',
      'আপনার Nuvark অ্যাকাউন্টে প্রবেশ করুন',
      'Nuvark POS · v0.1.0',
    ]) {
      expect(html).toContain(text);
    }
    expect(html).toContain('src="/logo.svg"');
  });

  // [branding, expected mark or logo, expected name]
  const CASES: [unknown, string, string][] = [
    [{ userId: 1, shopName: ' মায়ের দোয়া স্টোর ', shopLogoUrl: null }, '>ম</div>', 'মায়ের দোয়া স্টোর'],
    [{ userId: 1, shopName: '', shopLogoUrl: null }, '>দ</div>', 'Nuvark POS'],
    [
      { userId: 1, shopName: 'Rahim Store', shopLogoUrl: 'https://cdn.example.test/logo.png' },
      'src="https://cdn.example.test/logo.png"',
      'Rahim Store',
    ],
    // only web images reach the page; anything else gets the letter mark
    [{ userId: 1, shopName: 'Rahim Store', shopLogoUrl: 'javascript:alert(1)' }, '>R</div>', 'Rahim Store'],
  ];
  test.each(CASES)('shop branding %j', async (branding, mark, name) => {
    const html = await render(branding);
    expect(html).toContain(mark);
    expect(html).toContain(`<h1 class="signin-product">${name}</h1>`);
    expect(html).not.toContain('javascript:');
  });
});
