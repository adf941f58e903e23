// Puts the bundled Bengali face under the two asset paths the page shell names.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const src = join(root, 'node_modules/@fontsource/noto-sans-bengali/files');
mkdirSync(join(root, 'public/fonts'), { recursive: true });
copyFileSync(join(src, 'noto-sans-bengali-bengali-400-normal.woff2'), join(root, 'public/fonts/solaimanlipi-normal.woff2'));
copyFileSync(join(src, 'noto-sans-bengali-bengali-700-normal.woff2'), join(root, 'public/fonts/solaimanlipi-bold.woff2'));
