// Test launcher for devcloud, the stand-in back office: one fresh demo shop
// per call, on a free loopback port, stopped by the test that started it.
//
// The server's entry script is taken from NUVARK_DEVCLOUD_MAIN, else from the
// repository's own devcloud build.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const POS = '/api/v1/softwares/pos';

// The test's own calls to the server use the fetch of the test process as it
// was at load, so a test that stubs the page's fetch to watch (or break) what
// the program sends does not see, or break, its own arrangements.
const testFetch: typeof fetch = globalThis.fetch.bind(globalThis);

export interface DemoLogin {
  email: string;
  username: string;
  phone: string;
  password: string;
}

// Passwords are handed to the server at start, so the tests never depend on
// the demo shop's own defaults.
export const OWNER: DemoLogin = { email: 'owner@nuvark.test', username: 'owner', phone: '01700000001', password: 'test-owner-pass' };
export const CASHIER: DemoLogin = {
  email: 'cashier@nuvark.test',
  username: 'cashier',
  phone: '01700000002',
  password: 'test-cashier-pass',
};

export interface FaultSwitches {
  fail_next?: number;
  status?: 502 | 503 | 504;
  delay_next?: number;
  delay_ms?: number;
  drop_next?: number;
  reject_local_ids?: string[];
  reject_reason?: string;
  path_prefix?: string;
}

export interface Reply {
  status: number;
  body: any;
}

export interface Devcloud {
  url: string;
  port: number;
  /** A plain HTTP call to the server (no client logic), with an optional bearer token. */
  call(method: string, path: string, body?: unknown, token?: string | null): Promise<Reply>;
  /** Signs a demo account in and answers its token and user. */
  login(who?: DemoLogin): Promise<{ token: string; user: any }>;
  faults(sw: FaultSwitches): Promise<void>;
  resetFaults(): Promise<void>;
  stop(): Promise<void>;
}

function repoRoot(): string {
  return resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
}

export function devcloudMain(): string | null {
  const fromEnv = process.env.NUVARK_DEVCLOUD_MAIN;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  const root = repoRoot();
  for (const p of [join(root, 'devcloud/dist/main.js'), join(root, 'devcloud/dist/src/main.js')]) {
    if (existsSync(p)) return p;
  }
  return null;
}

export function devcloudAvailable(): boolean {
  return devcloudMain() !== null;
}

const running = new Set<ChildProcess>();
process.once('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

export async function startDevcloud(opts: { seedProducts?: number; startTimeoutMs?: number } = {}): Promise<Devcloud> {
  const main = devcloudMain();
  if (!main) throw new Error('devcloud build not found: set NUVARK_DEVCLOUD_MAIN or build devcloud');
  const dir = mkdtempSync(join(tmpdir(), 'nuvark-devcloud-'));
  const args = [main, '--port', '0', '--host', '127.0.0.1', '--fresh', '--quiet', '--db', join(dir, 'devcloud.sqlite')];
  if (opts.seedProducts) args.push('--seed-products', String(opts.seedProducts));
  const child = spawn(process.execPath, args, {
    cwd: dir,
    env: {
      ...process.env,
      DEVCLOUD_OWNER_PASSWORD: OWNER.password,
      DEVCLOUD_CASHIER_PASSWORD: CASHIER.password,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  running.add(child);
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += String(d)));

  const url = await new Promise<string>((res, rej) => {
    let out = '';
    const timer = setTimeout(() => rej(new Error(`devcloud did not start in time: ${stderr}`)), opts.startTimeoutMs ?? 20_000);
    child.stdout!.on('data', (d) => {
      out += String(d);
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        res(m[1]);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      rej(new Error(`devcloud exited (${code}) before listening: ${stderr}`));
    });
  });
  child.stdout!.resume();

  const call = async (method: string, path: string, body?: unknown, token?: string | null): Promise<Reply> => {
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await testFetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    let parsed: unknown = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      // binary or HTML answers stay text
    }
    return { status: res.status, body: parsed };
  };

  const control = async (method: string, body?: unknown) => {
    const r = await call(method, '/__devcloud/faults', body);
    if (r.status !== 200) throw new Error(`devcloud fault switch refused: ${JSON.stringify(r.body)}`);
  };

  return {
    url,
    port: Number(new URL(url).port),
    call,
    async login(who = OWNER) {
      const r = await call('POST', '/api/v1/auth/login', { email: who.email, password: who.password, client: 'desktop' });
      if (r.status !== 200) throw new Error(`devcloud login failed: ${JSON.stringify(r.body)}`);
      return { token: r.body.token as string, user: r.body.user };
    },
    faults: (sw) => control('POST', sw),
    resetFaults: () => control('DELETE'),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise<void>((res) => child.once('exit', () => res()));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await gone;
        clearTimeout(timer);
      }
      running.delete(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
