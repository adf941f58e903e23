import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { openDb, isEmpty, latestStamp, type DB } from './db.js';
import {
  FileReply,
  HttpError,
  StreamReply,
  Router,
  errorBody,
  parseJsonBody,
  parseMultipart,
  readBody,
  sendFile,
  sendJson,
  type Ctx,
} from './http.js';
import { authenticate, registerAuthRoutes } from './auth.js';
import { registerSyncRoutes } from './sync.js';
import { registerRoutes } from './routes/index.js';
import { Faults } from './faults.js';
import { seedDemo, seedProducts, type SeedOptions } from './seed.js';
import { seedClock } from './util.js';

export interface ServerOptions {
  /** SQLite file; ':memory:' for a throw-away store. */
  dbFile: string;
  fresh?: boolean;
  host?: string;
  /** 0 picks a free port. */
  port?: number;
  seed?: SeedOptions;
  /** Extra generated products (on top of the demo shop) for performance work. */
  seedProducts?: number;
  otp?: string;
  /** Log one line per request. */
  log?: boolean;
}

export interface RunningServer {
  url: string;
  port: number;
  db: DB;
  faults: Faults;
  close(): Promise<void>;
}

export function buildRouter(db: DB, faults: Faults, otp: string): Router {
  const r = new Router();
  registerAuthRoutes(r, db, { otp });
  registerSyncRoutes(r, db, faults);
  registerRoutes(r, db);

  // Test controls. Loopback only, like the server itself; no token needed.
  r.get('/__devcloud/health', () => ({ ok: true }), { auth: false });
  r.get('/__devcloud/faults', () => ({ data: faults.state }), { auth: false });
  r.post('/__devcloud/faults', (ctx) => ({ message: 'ok', data: faults.configure(ctx.body) }), { auth: false });
  r.del(
    '/__devcloud/faults',
    () => {
      faults.reset();
      return { message: 'ok', data: faults.state };
    },
    { auth: false },
  );
  return r;
}

const sleep = (ms: number) => new Promise((res) => setTimeout(res, ms));

export async function startServer(opts: ServerOptions): Promise<RunningServer> {
  const db = openDb(opts.dbFile, opts.fresh ?? false);
  seedClock(latestStamp(db));
  if (isEmpty(db)) seedDemo(db, opts.seed ?? {});
  if (opts.seedProducts && opts.seedProducts > 0) seedProducts(db, opts.seedProducts);
  const faults = new Faults();
  const router = buildRouter(db, faults, opts.otp ?? process.env.DEVCLOUD_OTP ?? '123456');

  const server = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      console.error('devcloud: unhandled', err);
      if (!res.headersSent) sendJson(res, 500, { message: 'সার্ভারে সমস্যা হয়েছে।' });
      else res.destroy();
    });
  });

  async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const started = Date.now();
    const url = new URL(req.url ?? '/', 'http://localhost');
    const path = url.pathname.replace(/\/+$/, '') || '/';
    const method = (req.method ?? 'GET').toUpperCase();
    if (opts.log) res.on('finish', () => console.log(`${method} ${path} ${res.statusCode} ${Date.now() - started}ms`));

    // Lets the desktop's web view call us from its own origin.
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, Accept');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    if (method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }

    const isControl = path.startsWith('/__devcloud/');
    if (!isControl) {
      const delay = faults.takeDelay(path);
      if (delay > 0) await sleep(delay);
      const failure = faults.takeFailure(path);
      if (failure) {
        sendJson(res, failure.status, { message: failure.message });
        return;
      }
    }

    const matched = router.match(method, path);
    try {
      if (matched === null) throw new HttpError(404, `পাথ পাওয়া যায়নি: ${path}`);
      if (matched === 'method') throw new HttpError(405, `${method} এই পাথে চলে না।`);
      const userId = authenticate(db, req.headers.authorization);
      if (matched.route.auth && userId === null) throw new HttpError(401, 'Unauthenticated.');
      const raw = method === 'GET' || method === 'HEAD' ? Buffer.alloc(0) : await readBody(req);
      const ctype = req.headers['content-type'] ?? '';
      let body = {};
      let files: Ctx['files'] = [];
      if (/^multipart\/form-data/i.test(ctype)) ({ fields: body, files } = parseMultipart(raw, ctype));
      else body = parseJsonBody(raw);
      const ctx: Ctx = { req, res, method, path, query: url.searchParams, params: matched.params, body, files, userId };
      const drop = !isControl && faults.takeDrop(method, path);
      const result = await matched.route.handler(ctx);
      if (drop) {
        // The change is committed; the client never hears so.
        req.socket.destroy();
        return;
      }
      if (result instanceof StreamReply) {
        res.writeHead(200, { 'Content-Type': result.contentType, 'Cache-Control': 'no-store' });
        await result.write(res);
        res.end();
      } else if (result instanceof FileReply) sendFile(res, result);
      else sendJson(res, 200, result ?? { message: 'ok' });
    } catch (err) {
      if (err instanceof HttpError) {
        sendJson(res, err.status, errorBody(err));
        return;
      }
      if (err instanceof Error && /SQLITE_CONSTRAINT/.test((err as { code?: string }).code ?? '')) {
        sendJson(res, 422, { message: 'তথ্যটি অন্য রেকর্ডের সাথে সাংঘর্ষিক।' });
        return;
      }
      throw err;
    }
  }

  const host = opts.host ?? '127.0.0.1';
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(opts.port ?? 8000, host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  return {
    url: `http://${host}:${port}`,
    port,
    db,
    faults,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          db.close();
          resolve();
        });
      }),
  };
}
