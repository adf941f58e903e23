#!/usr/bin/env node
import { startServer } from './server.js';
import { DEMO_LOGINS } from './seed.js';

const USAGE = `devcloud — stand-in cloud back office for Nuvark POS

  node dist/src/main.js [--port 8000] [--db data/devcloud.sqlite] [--fresh] [--seed-products N] [--quiet]

  --port N             loopback port to listen on (0 picks a free one; default 8000)
  --host ADDR          loopback address to bind (default 127.0.0.1)
  --db FILE            SQLite file (default data/devcloud.sqlite; ":memory:" keeps nothing)
  --fresh              delete the store first and seed a new demo shop
  --seed-products N    add N generated products (for large catalogues)
  --quiet              no per-request log lines
`;

function parse(argv: string[]) {
  const out = {
    port: 8000,
    host: '127.0.0.1',
    db: process.env.DEVCLOUD_DB ?? 'data/devcloud.sqlite',
    fresh: false,
    seedProducts: 0,
    quiet: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${a} needs a value`);
      return v;
    };
    const whole = (v: string, name: string) => {
      if (!/^\d+$/.test(v)) throw new Error(`${name} must be a whole number`);
      return Number(v);
    };
    if (a === '--port') out.port = whole(value(), '--port');
    else if (a.startsWith('--port=')) out.port = whole(a.slice(7), '--port');
    else if (a === '--host') out.host = value();
    else if (a === '--db') out.db = value();
    else if (a === '--fresh') out.fresh = true;
    else if (a === '--seed-products') out.seedProducts = whole(value(), '--seed-products');
    else if (a === '--quiet') out.quiet = true;
    else if (a === '--help' || a === '-h') {
      process.stdout.write(USAGE);
      process.exit(0);
    } else throw new Error(`unknown option ${a}`);
  }
  if (out.port > 65535) throw new Error('--port must be at most 65535');
  // A development server with demo passwords never listens beyond this machine.
  if (!/^(127\.\d+\.\d+\.\d+|localhost|::1)$/.test(out.host)) throw new Error('--host must be a loopback address');
  return out;
}

async function main() {
  let args;
  try {
    args = parse(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`devcloud: ${(err as Error).message}\n\n${USAGE}`);
    process.exit(2);
  }
  const t0 = Date.now();
  const server = await startServer({
    dbFile: args.db,
    fresh: args.fresh,
    host: args.host,
    port: args.port,
    seedProducts: args.seedProducts,
    log: !args.quiet,
  });
  console.log(`devcloud listening on ${server.url} (store ${args.db}, ready in ${Date.now() - t0} ms)`);
  console.log(`demo logins: ${DEMO_LOGINS.owner.email} (owner), ${DEMO_LOGINS.cashier.email} (cashier); passwords in README`);
  const stop = () => {
    server.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err) => {
  console.error('devcloud: failed to start:', err instanceof Error ? err.message : err);
  process.exit(1);
});
