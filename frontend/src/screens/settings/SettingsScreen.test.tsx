import { renderToString } from 'react-dom/server';
import { MemoryRouter } from 'react-router-dom';
import { describe, expect, test } from 'vitest';
import { SCREEN_LOADERS } from '../../shell/screens';
import { SettingsScreen } from './SettingsScreen';

function render(path: string): string {
  return renderToString(
    <MemoryRouter initialEntries={[path]}>
      <SettingsScreen />
    </MemoryRouter>,
  );
}

describe('settings screen', () => {
  test('the settings route loads it', async () => {
    const mod = await SCREEN_LOADERS.settings();
    expect(mod.default).toBe(SettingsScreen);
  });

  test('the printer tab shows the machine print settings', () => {
    const html = render('/dashboard/pos/settings?tab=printer');
    expect(html).toContain('ps-screen');
    expect(html).toMatch(/aria-selected="true"[^>]*data-tab="printer"/);
  });

  test.each(['/dashboard/pos/settings', '/dashboard/pos/settings?tab=nope'])('%s opens the shop tab', (path) => {
    const html = render(path);
    expect(html).not.toContain('ps-screen');
    expect(html).toMatch(/aria-selected="true"[^>]*data-tab="shop"/);
    expect(html).toContain('প্রিন্টার');
  });
});
