// The colour theme is a choice of this machine (each counter may differ): the
// accent and frame colours of the interface, kept in local storage.

export const THEME_KEY = 'nuvark-pos-theme';

export interface ThemeChoice {
  key: string;
  label: string;
  accent: string;
  navy: string;
}

export const THEMES: readonly ThemeChoice[] = [
  { key: 'blue', label: 'নীল (ডিফল্ট)', accent: '#2563eb', navy: '#0b1530' },
  { key: 'green', label: 'সবুজ', accent: '#15803d', navy: '#0c2418' },
  { key: 'violet', label: 'বেগুনি', accent: '#7c3aed', navy: '#1c1236' },
  { key: 'amber', label: 'কমলা', accent: '#c2410c', navy: '#2a1608' },
];

export function themeByKey(key: unknown): ThemeChoice {
  return THEMES.find((t) => t.key === key) ?? THEMES[0];
}

export function readTheme(): ThemeChoice {
  try {
    return themeByKey(localStorage.getItem(THEME_KEY));
  } catch {
    return THEMES[0];
  }
}

/** Sets the colours on the page; the style sheets read them as variables. */
export function applyTheme(theme: ThemeChoice = readTheme()): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement.style;
  root.setProperty('--nv-blue', theme.accent);
  root.setProperty('--nv-navy', theme.navy);
}

export function saveTheme(key: string): ThemeChoice {
  const theme = themeByKey(key);
  try {
    localStorage.setItem(THEME_KEY, theme.key);
  } catch {
    // the theme still applies to this page
  }
  applyTheme(theme);
  return theme;
}
