// Screen tests run in a DOM environment; unmount what each test rendered so
// the next one starts from an empty document.
import { afterEach } from 'vitest';

if (typeof document !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => cleanup());
}
