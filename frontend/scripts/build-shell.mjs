// Bundles the scripts that the desktop shell injects into the page (the
// command bridge and the link guard) into dist/__shell/.
import { build } from 'esbuild';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
for (const name of ['bridge', 'link-guard']) {
  await build({
    entryPoints: [join(root, 'shell', `${name}.ts`)],
    outfile: join(root, 'dist/__shell', `${name}.js`),
    bundle: true,
    format: 'iife',
    target: 'es2020',
    minify: true,
    logLevel: 'warning',
  });
}
