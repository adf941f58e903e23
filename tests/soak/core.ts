// The native core as the page reaches it, for the soak: `nuvark-pos --stdio`
// on a data folder that outlives the process, so that it can be killed with
// SIGKILL at any moment and started again on the same store.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export function coreBin(): string {
  const bin = process.env.NUVARK_BIN ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '../..'), 'build/nuvark-pos');
  if (!existsSync(bin)) throw new Error(`nuvark-pos not found at ${bin}: build it or set NUVARK_BIN`);
  return bin;
}

export interface Core {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** SIGKILL: the requests in flight fail, whatever they had written stays or not as the store decides. */
  kill(): Promise<void>;
  /** Closes its input and waits for the end (SIGKILL after 10 s). */
  close(): Promise<void>;
  stderr(): string;
  readonly alive: boolean;
}

const children = new Set<ChildProcess>();
process.once('exit', () => {
  for (const c of children) c.kill('SIGKILL');
});

// How long one command may take before the soak calls the core stuck.
const COMMAND_MS = 60_000;

export function startCore(dataDir: string): Core {
  const child = spawn(coreBin(), ['--stdio'], {
    env: { ...process.env, LOCALAPPDATA: dataDir, HOME: dataDir },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  children.add(child);
  let err = '';
  child.stderr!.on('data', (d) => (err += String(d)));
  child.stdin!.on('error', () => undefined); // a write to a killed child
  const waiting: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void; name: string; timer: NodeJS.Timeout }> = [];
  let alive = true;
  const gone = new Promise<void>((res) => child.once('exit', () => res()));
  createInterface({ input: child.stdout! }).on('line', (line) => {
    const w = waiting.shift();
    if (!w) return;
    clearTimeout(w.timer);
    let msg: { ok?: unknown; error?: unknown };
    try {
      msg = JSON.parse(line);
    } catch {
      w.reject(`unreadable answer to ${w.name}: ${line.slice(0, 200)}`);
      return;
    }
    if ('error' in msg) w.reject(msg.error);
    else w.resolve(msg.ok ?? null);
  });
  child.once('exit', (code, signal) => {
    alive = false;
    children.delete(child);
    while (waiting.length) {
      const w = waiting.shift()!;
      clearTimeout(w.timer);
      w.reject(`nuvark-pos --stdio ended (${signal ?? code}) during ${w.name}`);
    }
  });
  return {
    get alive() {
      return alive;
    },
    stderr: () => err,
    invoke<T>(name: string, args: Record<string, unknown> = {}) {
      if (!alive) return Promise.reject(`nuvark-pos --stdio is not running (${name})`);
      return new Promise<T>((res, rej) => {
        const timer = setTimeout(
          () => rej(new Error(`timed out after ${COMMAND_MS / 1000} s waiting for the core to answer ${name}`)),
          COMMAND_MS,
        );
        waiting.push({ resolve: res as (v: unknown) => void, reject: rej, name, timer });
        child.stdin!.write(JSON.stringify({ cmd: name, args }) + '\n');
      });
    },
    async kill() {
      if (alive) child.kill('SIGKILL');
      await gone;
    },
    async close() {
      if (alive) {
        child.stdin!.end();
        const t = setTimeout(() => child.kill('SIGKILL'), 10_000);
        await gone;
        clearTimeout(t);
      }
    },
  };
}
