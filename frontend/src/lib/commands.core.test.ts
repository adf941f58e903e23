// The generated command list against the real core: the file must be what
// `nuvark-pos --list-commands` gives today, and the listing must be the table
// the dispatcher checks calls against.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { nuvarkBin } from '../test/stdio-core';

const bin = nuvarkBin();
const frontend = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const generated = join(frontend, 'src/lib/commands.ts');
const scratch = mkdtempSync(join(tmpdir(), 'nuvark-commands-'));

function check(out: string) {
  return spawnSync(process.execPath, ['scripts/gen-commands.mjs', '--check', '--out', out], {
    cwd: frontend,
    env: { ...process.env, NUVARK_BIN: bin ?? '' },
    encoding: 'utf8',
    timeout: 30_000,
  });
}

interface Listed {
  name: string;
  params: Array<{ key: string; type: string; optional: boolean }>;
}

describe.skipIf(!bin)('the command list', () => {
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));

  it('lib/commands.ts matches the binary, and a drifted copy is caught', () => {
    const ok = check(generated);
    expect(ok.stderr).toBe('');
    expect(ok.status).toBe(0);
    const text = readFileSync(generated, 'utf8');
    const cases = [
      ['a command gone from the table', text.replace(/^ {2}db_get_products: .*\n/m, '')],
      [
        'a parameter with another type',
        text.replace('db_get_product_by_barcode: { code: string }', 'db_get_product_by_barcode: { code: number }'),
      ],
    ];
    for (const [what, drifted] of cases) {
      expect(drifted, what).not.toBe(text);
      const copy = join(scratch, 'commands.ts');
      writeFileSync(copy, drifted);
      const r = check(copy);
      expect(r.status, what).toBe(1);
      expect(r.stderr, what).toContain('does not match the command table');
    }
  });

  it('lists the table the dispatcher checks calls against', () => {
    const listed = JSON.parse(spawnSync(bin!, ['--list-commands'], { encoding: 'utf8', timeout: 30_000 }).stdout) as Listed[];
    const byName = new Map(listed.map((c) => [c.name, c]));
    expect(byName.get('db_get_product_by_barcode')?.params).toEqual([{ key: 'code', type: 'text', optional: false }]);
    // Every listed command is known to the dispatcher, and a required
    // parameter left out is refused by name before the command runs.
    const home = mkdtempSync(join(scratch, 'home-'));
    for (const c of listed.filter((c) => c.params.some((p) => !p.optional)).slice(0, 6)) {
      const r = spawnSync(bin!, ['--call', c.name, '{}'], {
        env: { ...process.env, LOCALAPPDATA: home, HOME: home },
        encoding: 'utf8',
        timeout: 30_000,
      });
      const first = c.params.find((p) => !p.optional)!;
      expect(r.status, c.name).toBe(1);
      expect(r.stderr, c.name).toContain(`missing required key ${first.key}`);
    }
    const unknown = spawnSync(bin!, ['--call', 'no_such_command', '{}'], {
      env: { ...process.env, LOCALAPPDATA: home, HOME: home },
      encoding: 'utf8',
      timeout: 30_000,
    });
    expect(unknown.stderr).toMatch(/command \S+ not found/);
    expect(byName.has('no_such_command')).toBe(false);
  });
});
