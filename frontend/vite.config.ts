import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The page's scripts as plain ASCII, every other character written as an
// escape: WebKit keeps a script's text at one byte a character only when
// every character fits in one, and a single Bengali letter (in a string, or
// in a pattern the minifier leaves as written) put the whole script at two
// (about half a megabyte more in the page's process at the counter).
function asciiScripts(): Plugin {
  return {
    name: 'nuvark-ascii-scripts',
    enforce: 'post',
    renderChunk(code) {
      if (!/[^\x00-\x7f]/.test(code)) return null;
      return { code: code.replace(/[^\x00-\x7f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`), map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), asciiScripts()],
  esbuild: { charset: 'ascii' },
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, assetsInlineLimit: 0, chunkSizeWarningLimit: 4096 },
  // Tests that start the native core or devcloud need headroom on a busy 2-core machine.
  test: {
    environment: 'node',
    setupFiles: ['src/test/setup-dom.ts'],
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
