// Test adapter: the page's command bridge played through a child
// `nuvark-pos --stdio` whose data folder is a fresh temporary one, plus a small
// stand-in for the page globals (window, storage, network flag, document) so
// that front-end services run in Node as they do in the web view.
//
// The binary is NUVARK_BIN, else <repo>/build/nuvark-pos.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export function nuvarkBin(): string | null {
  const fromEnv = process.env.NUVARK_BIN;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  const p = join(resolve(dirname(fileURLToPath(import.meta.url)), '../../..'), 'build/nuvark-pos');
  return existsSync(p) ? p : null;
}

const probeCache = new Map<string, boolean>();

/**
 * The commands of `names` that the binary does not know (all of them when
 * there is no binary). Synchronous, so that suites can decide to skip at
 * collection time.
 */
export function missingCommands(names: string[]): string[] {
  const bin = nuvarkBin();
  if (!bin) return [...names];
  const dir = mkdtempSync(join(tmpdir(), 'nuvark-probe-'));
  try {
    return names.filter((name) => {
      if (!probeCache.has(name)) {
        const r = spawnSync(bin, ['--call', name, '{}'], {
          env: { ...process.env, LOCALAPPDATA: dir, HOME: dir },
          encoding: 'utf8',
          timeout: 15_000,
        });
        const unknown = r.error !== undefined || /command \S+ not found/.test(r.stderr ?? '');
        probeCache.set(name, !unknown);
      }
      return !probeCache.get(name);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export interface StdioCore {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** The folder that stands in for LOCALAPPDATA. */
  dataDir: string;
  /** Ends the child and removes its data folder. */
  close(): Promise<void>;
}

const children = new Set<ChildProcess>();
process.once('exit', () => {
  for (const c of children) c.kill('SIGKILL');
});

export function startStdioCore(opts: { dataDir?: string } = {}): StdioCore {
  const bin = nuvarkBin();
  if (!bin) throw new Error('nuvark-pos not found: set NUVARK_BIN or build the native core');
  const ownDir = opts.dataDir === undefined;
  const dataDir = opts.dataDir ?? mkdtempSync(join(tmpdir(), 'nuvark-core-'));
  const child = spawn(bin, ['--stdio'], {
    env: { ...process.env, LOCALAPPDATA: dataDir, HOME: dataDir },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  children.add(child);
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += String(d)));

  // The child answers one line per request, in request order.
  const waiting: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void; name: string }> = [];
  let exited = false;
  const failAll = (why: string) => {
    while (waiting.length) waiting.shift()!.reject(why);
  };
  createInterface({ input: child.stdout! }).on('line', (line) => {
    const w = waiting.shift();
    if (!w) return;
    let msg: { ok?: unknown; error?: unknown };
    try {
      msg = JSON.parse(line);
    } catch {
      w.reject(`unreadable answer to ${w.name}: ${line}`);
      return;
    }
    if ('error' in msg) w.reject(msg.error);
    else w.resolve(msg.ok ?? null);
  });
  child.once('exit', (code) => {
    exited = true;
    children.delete(child);
    failAll(`nuvark-pos --stdio ended (${code}): ${stderr}`);
  });

  return {
    dataDir,
    invoke<T>(name: string, args: Record<string, unknown> = {}) {
      if (exited) return Promise.reject(`nuvark-pos --stdio is not running: ${stderr}`);
      return new Promise<T>((res, rej) => {
        waiting.push({ resolve: res as (v: unknown) => void, reject: rej, name });
        child.stdin!.write(JSON.stringify({ cmd: name, args }) + '\n');
      });
    },
    async close() {
      if (!exited) {
        const gone = new Promise<void>((res) => child.once('exit', () => res()));
        child.stdin!.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await gone;
        clearTimeout(timer);
      }
      if (ownDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// ---------------------------------------------------------------------------
// Page globals

export class MemoryStorage {
  private map = new Map<string, string>();
  get length() {
    return this.map.size;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.map.has(k) ? this.map.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, String(v));
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
  clear() {
    this.map.clear();
  }
}

export interface PageEvent {
  type: string;
  detail: unknown;
}

export interface Page {
  window: any;
  localStorage: MemoryStorage;
  sessionStorage: MemoryStorage;
  /** Every event dispatched on the window, in order. */
  events: PageEvent[];
  eventsOf(type: string): unknown[];
  /** Sets the network flag; `fire` also sends the browser's online/offline event. */
  setOnline(online: boolean, fire?: boolean): void;
  setVisible(visible: boolean): void;
  /** Puts the previous globals back. */
  restore(): void;
}

const GLOBALS = ['window', 'localStorage', 'sessionStorage', 'navigator', 'document'] as const;

/**
 * Installs a page: `invoke` present means inside the desktop shell (the marker
 * and the bridge function are set), absent means an ordinary browser.
 */
export function installPage(
  opts: { invoke?: (name: string, args?: Record<string, unknown>) => Promise<unknown>; online?: boolean } = {},
): Page {
  const saved = new Map<string, PropertyDescriptor | undefined>();
  for (const g of GLOBALS) saved.set(g, Object.getOwnPropertyDescriptor(globalThis, g));

  const target = new EventTarget();
  const events: PageEvent[] = [];
  const localStorage = new MemoryStorage();
  const sessionStorage = new MemoryStorage();
  const navigator = { onLine: opts.online ?? true, userAgent: 'node-test' };
  const docTarget = new EventTarget();
  const document = {
    visibilityState: 'visible' as 'visible' | 'hidden',
    addEventListener: docTarget.addEventListener.bind(docTarget),
    removeEventListener: docTarget.removeEventListener.bind(docTarget),
    dispatchEvent: docTarget.dispatchEvent.bind(docTarget),
  };
  const win: any = {
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent(ev: Event) {
      events.push({ type: ev.type, detail: (ev as CustomEvent).detail });
      return target.dispatchEvent(ev);
    },
    localStorage,
    sessionStorage,
    navigator,
    document,
    location: { hash: '#/', href: 'app://localhost/' },
    print: () => undefined,
  };
  if (opts.invoke) {
    win.__NUVARK_SHELL__ = true;
    win.__nuvarkInvoke = opts.invoke;
  }
  const values: Record<(typeof GLOBALS)[number], unknown> = { window: win, localStorage, sessionStorage, navigator, document };
  for (const g of GLOBALS) Object.defineProperty(globalThis, g, { value: values[g], configurable: true, writable: true });

  let restored = false;
  return {
    window: win,
    localStorage,
    sessionStorage,
    events,
    eventsOf: (type) => events.filter((e) => e.type === type).map((e) => e.detail),
    setOnline(online, fire = true) {
      navigator.onLine = online;
      if (fire) win.dispatchEvent(new Event(online ? 'online' : 'offline'));
    },
    setVisible(visible) {
      document.visibilityState = visible ? 'visible' : 'hidden';
      document.dispatchEvent(new Event('visibilitychange'));
    },
    restore() {
      // Only once: a page restored twice would put back globals it saw at its own start.
      if (restored) return;
      restored = true;
      for (const g of GLOBALS) {
        const d = saved.get(g);
        if (d) Object.defineProperty(globalThis, g, d);
        else delete (globalThis as Record<string, unknown>)[g];
      }
    },
  };
}
