// The small HTTP layer: a router keyed by method and path pattern, JSON and
// multipart bodies, and the error shape every client screen understands.
import type { IncomingMessage, ServerResponse } from 'node:http';

export type Json = null | boolean | number | string | Json[] | { [k: string]: Json };
export type Body = Record<string, unknown>;

/** A refusal the client shows: `message` always, `errors` for form fields. */
export class HttpError extends Error {
  constructor(
    public status: number,
    message: string,
    public errors?: Record<string, string[]>,
    public extra?: Record<string, unknown>,
  ) {
    super(message);
  }
}

/** 422 with one field error; the message repeats the first error as the client expects. */
export function invalid(field: string, text: string): HttpError {
  return new HttpError(422, text, { [field]: [text] });
}

export function notFound(text = 'পাওয়া যায়নি।'): HttpError {
  return new HttpError(404, text);
}

export interface UploadedFile {
  field: string;
  filename: string;
  contentType: string;
  data: Buffer;
}

export interface Ctx {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  path: string;
  query: URLSearchParams;
  params: Record<string, string>;
  body: Body;
  files: UploadedFile[];
  userId: number | null;
}

/** A binary answer (PDF, xlsx) instead of JSON. */
export class FileReply {
  constructor(
    public contentType: string,
    public filename: string,
    public data: Buffer,
  ) {}
}

/**
 * An answer written as it is read, for bodies too large to build first: the
 * status and headers go out at once and `write` sends the body piece by piece.
 */
export class StreamReply {
  constructor(
    public contentType: string,
    public write: (res: ServerResponse) => Promise<void>,
  ) {}
}

export type Handler = (ctx: Ctx) => unknown;

interface Route {
  method: string;
  parts: string[];
  handler: Handler;
  auth: boolean;
}

export class Router {
  private routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler, opts: { auth?: boolean } = {}): void {
    this.routes.push({
      method,
      parts: pattern.split('/').filter(Boolean),
      handler,
      auth: opts.auth !== false,
    });
  }

  get(p: string, h: Handler, o?: { auth?: boolean }) {
    this.add('GET', p, h, o);
  }
  post(p: string, h: Handler, o?: { auth?: boolean }) {
    this.add('POST', p, h, o);
  }
  put(p: string, h: Handler, o?: { auth?: boolean }) {
    this.add('PUT', p, h, o);
  }
  del(p: string, h: Handler, o?: { auth?: boolean }) {
    this.add('DELETE', p, h, o);
  }

  /**
   * Literal segments beat parameters, so `/products/quick` is never taken
   * for `/products/{id}` whatever the registration order.
   */
  match(method: string, path: string): { route: Route; params: Record<string, string> } | 'method' | null {
    const segs = path.split('/').filter(Boolean);
    let best: { route: Route; params: Record<string, string>; score: number } | null = null;
    let pathSeen = false;
    for (const route of this.routes) {
      if (route.parts.length !== segs.length) continue;
      const params: Record<string, string> = {};
      let score = 0;
      let ok = true;
      for (let i = 0; i < segs.length; i++) {
        const p = route.parts[i];
        if (p.startsWith(':')) {
          params[p.slice(1)] = decodeURIComponent(segs[i]);
        } else if (p === segs[i]) {
          score += 1;
        } else {
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      pathSeen = true;
      if (route.method !== method && !(method === 'HEAD' && route.method === 'GET')) continue;
      if (!best || score > best.score) best = { route, params, score };
    }
    if (best) return { route: best.route, params: best.params };
    return pathSeen ? 'method' : null;
  }
}

export async function readBody(req: IncomingMessage, limit = 64 * 1024 * 1024): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > limit) throw new HttpError(413, 'অনুরোধ খুব বড়।');
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks);
}

export function parseJsonBody(raw: Buffer): Body {
  if (raw.length === 0) return {};
  let value: unknown;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'JSON পড়া যায়নি।');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpError(400, 'JSON অবজেক্ট দরকার।');
  }
  return value as Body;
}

/** Enough of multipart/form-data for one upload field and a few text fields. */
export function parseMultipart(raw: Buffer, contentType: string): { fields: Body; files: UploadedFile[] } {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType);
  if (!m) throw new HttpError(400, 'multipart boundary নেই।');
  const boundary = Buffer.from('--' + (m[1] ?? m[2]).trim());
  const fields: Body = {};
  const files: UploadedFile[] = [];
  let pos = raw.indexOf(boundary);
  while (pos !== -1) {
    const start = pos + boundary.length;
    if (raw.slice(start, start + 2).toString() === '--') break;
    const headerEnd = raw.indexOf('\r\n\r\n', start);
    if (headerEnd === -1) break;
    const headers = raw.slice(start + 2, headerEnd).toString('utf8');
    const next = raw.indexOf(boundary, headerEnd + 4);
    if (next === -1) break;
    const data = raw.slice(headerEnd + 4, next - 2); // part ends with CRLF before the boundary
    const name = /name="([^"]*)"/i.exec(headers)?.[1] ?? '';
    const filename = /filename="([^"]*)"/i.exec(headers)?.[1];
    const type = /content-type:\s*([^\r\n]+)/i.exec(headers)?.[1] ?? 'application/octet-stream';
    if (filename !== undefined) files.push({ field: name, filename, contentType: type, data });
    else fields[name] = data.toString('utf8');
    pos = next;
  }
  return { fields, files };
}

export function sendJson(res: ServerResponse, status: number, value: unknown): void {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

export function sendFile(res: ServerResponse, file: FileReply): void {
  res.writeHead(200, {
    'Content-Type': file.contentType,
    'Content-Length': file.data.length,
    'Content-Disposition': `attachment; filename="${file.filename.replace(/[^\w.-]/g, '_')}"`,
    'Cache-Control': 'no-store',
  });
  res.end(file.data);
}

export function errorBody(err: HttpError): Record<string, unknown> {
  const body: Record<string, unknown> = { message: err.message };
  if (err.errors) body.errors = err.errors;
  if (err.extra) Object.assign(body, err.extra);
  return body;
}
