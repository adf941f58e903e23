// Starts devcloud, the stand-in back office, on a free loopback port with a
// fresh demo shop, for one test file; and points a running program at it.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after } from 'node:test';
import { freePort } from './driver.mjs';

export const DEVCLOUD_MAIN = process.env.NUVARK_DEVCLOUD_MAIN ?? new URL('../../devcloud/dist/src/main.js', import.meta.url).pathname;

export const POS = '/api/v1/softwares/pos';
export const OWNER = { email: 'owner@nuvark.test', password: 'owner1234' };
export const CASHIER = { email: 'cashier@nuvark.test', password: 'cashier1234' };

// Every server of this test file not stopped yet: ended after the file's tests.
const running = new Set();
after(async () => {
  for (const cloud of [...running]) await cloud.stop();
});
process.once('exit', () => {
  for (const cloud of running) cloud.kill();
});

export function devcloudAvailable() {
  return existsSync(DEVCLOUD_MAIN);
}

// `port` restarts a server on the same address (a program keeps its base
// address); `dbDir` keeps the store of an earlier run when given.
export async function startDevcloud({ port, dbDir, fresh = true } = {}) {
  if (!devcloudAvailable()) throw new Error(`devcloud not found at ${DEVCLOUD_MAIN}: set NUVARK_DEVCLOUD_MAIN`);
  const dir = dbDir ?? mkdtempSync(join(tmpdir(), 'nuvark-e2e-cloud-'));
  const p = port ?? (await freePort());
  const args = [DEVCLOUD_MAIN, '--port', String(p), '--db', join(dir, 'devcloud.sqlite'), '--quiet'];
  if (fresh) args.push('--fresh');
  const env = { ...process.env };
  // The demo passwords are the documented defaults.
  delete env.DEVCLOUD_OWNER_PASSWORD;
  delete env.DEVCLOUD_CASHIER_PASSWORD;
  const child = spawn(process.execPath, args, { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  const kill = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  };
  let log = '';
  child.stdout.on('data', (d) => {
    log += d;
  });
  child.stderr.on('data', (d) => {
    log += d;
  });
  const url = `http://127.0.0.1:${p}`;

  const end = Date.now() + 20000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`devcloud exited (${child.exitCode}): ${log}`);
    try {
      const r = await fetch(`${url}/api/v1/desktop/version`, { signal: AbortSignal.timeout(1000) });
      await r.arrayBuffer();
      break; // any HTTP answer means it listens
    } catch {
      if (Date.now() > end) {
        kill();
        throw new Error(`timed out after 20 s waiting for devcloud to answer on ${url}: ${log}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async function call(method, path, body, token) {
    const headers = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(url + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(20000),
    });
    const text = await res.text();
    let parsed = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      /* not JSON */
    }
    return { status: res.status, body: parsed };
  }

  const cloud = {
    url,
    port: p,
    dir,
    call,
    kill,
    log: () => log,
    async login(who = OWNER) {
      const r = await call('POST', '/api/v1/auth/login', { email: who.email, password: who.password, client: 'desktop' });
      if (r.status !== 200) throw new Error(`devcloud login failed: ${JSON.stringify(r.body)}`);
      return r.body.token;
    },
    // Stops the server; `keepData` leaves its store for a restart.
    async stop({ keepData = false } = {}) {
      running.delete(cloud);
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const t = setTimeout(kill, 5000);
        await gone;
        clearTimeout(t);
      }
      if (!keepData && !dbDir) rmSync(dir, { recursive: true, force: true });
    },
  };
  running.add(cloud);
  return cloud;
}

// Readies a newly started program for a sign-in against `url`: forgets any
// session a previous program left in the desktop's keyring (one keyring
// serves every program of a test run) and sets the page's base address,
// which the page reads when it starts, so it is reloaded.
export async function pointProgramAt(app, url) {
  const { driver } = app;
  // Let the first page finish its start (which stores back any session it
  // found), so that the clearing below comes after it.
  await driver.wait(
    async () => driver.executeScript('return /^#\\/(login|dashboard)/.test(location.hash)'),
    20000,
    'the program never showed its first screen',
  );
  for (const name of ['vault_clear_session', 'vault_clear_login_credentials']) {
    const r = await app.invoke(name, {});
    if (r.error) throw new Error(`${name}: ${r.error}`);
  }
  await driver.executeScript("localStorage.setItem('nuvark_desktop_api_url', arguments[0])", url);
  await driver.navigate().refresh();
  await driver.wait(
    async () =>
      driver.executeScript(
        "return localStorage.getItem('nuvark_desktop_api_url') === arguments[0] && !!document.querySelector('#root > *')",
        url,
      ),
    10000,
    'the page never came back after the reload with the new base address',
  );
}
