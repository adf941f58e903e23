// Faults that tests switch on over HTTP, to exercise the client's retry,
// time-out and idempotency paths against a real server.
import { HttpError, type Body } from './http.js';
import { intLoose, text } from './util.js';

export interface FaultState {
  /** Answer the next N matching requests with `status` instead of handling them. */
  fail_next: number;
  status: 502 | 503 | 504;
  /** Hold the next N matching requests for `delay_ms` before handling them. */
  delay_next: number;
  delay_ms: number;
  /** Handle (and commit) the next N matching writes, then cut the connection unanswered. */
  drop_next: number;
  /** Pushed rows with these local_ids are rejected with `reject_reason`, untouched. */
  reject_local_ids: string[];
  reject_reason: string;
  /** Only requests whose path starts with this are affected (all API paths when empty). */
  path_prefix: string;
}

const GATEWAY_TEXT: Record<number, string> = {
  502: 'Bad Gateway (502)',
  503: 'Service Unavailable (503)',
  504: 'Gateway Timeout (504)',
};

function initial(): FaultState {
  return {
    fail_next: 0,
    status: 503,
    delay_next: 0,
    delay_ms: 0,
    drop_next: 0,
    reject_local_ids: [],
    reject_reason: 'পরীক্ষার জন্য প্রত্যাখ্যাত।',
    path_prefix: '',
  };
}

export class Faults {
  state: FaultState = initial();

  reset(): void {
    this.state = initial();
  }

  /** Merges a switch request; unknown keys and bad values are refused whole. */
  configure(body: Body): FaultState {
    const next = { ...this.state };
    const count = (k: 'fail_next' | 'delay_next' | 'drop_next') => {
      if (!(k in body)) return;
      const n = intLoose(body[k]);
      if (n === null || n < 0 || n > 10_000) throw new HttpError(422, `${k} must be a whole number from 0 to 10000`, { [k]: ['invalid'] });
      next[k] = n;
    };
    const known = ['fail_next', 'status', 'delay_next', 'delay_ms', 'drop_next', 'reject_local_ids', 'reject_reason', 'path_prefix'];
    for (const k of Object.keys(body)) {
      if (!known.includes(k)) throw new HttpError(422, `unknown fault switch: ${k}`, { [k]: ['unknown'] });
    }
    count('fail_next');
    count('delay_next');
    count('drop_next');
    if ('status' in body) {
      const s = intLoose(body.status);
      if (s !== 502 && s !== 503 && s !== 504) throw new HttpError(422, 'status must be 502, 503 or 504', { status: ['invalid'] });
      next.status = s;
    }
    if ('delay_ms' in body) {
      const d = intLoose(body.delay_ms);
      if (d === null || d < 0 || d > 600_000) throw new HttpError(422, 'delay_ms must be from 0 to 600000', { delay_ms: ['invalid'] });
      next.delay_ms = d;
    }
    if ('reject_local_ids' in body) {
      const ids = body.reject_local_ids;
      if (!Array.isArray(ids) || !ids.every((x) => typeof x === 'string'))
        throw new HttpError(422, 'reject_local_ids must be a list of texts', { reject_local_ids: ['invalid'] });
      next.reject_local_ids = ids as string[];
    }
    if ('reject_reason' in body) next.reject_reason = text(body.reject_reason) ?? next.reject_reason;
    if ('path_prefix' in body) next.path_prefix = text(body.path_prefix) ?? '';
    this.state = next;
    return this.state;
  }

  private matches(path: string): boolean {
    return path.startsWith(this.state.path_prefix || '/api/');
  }

  /** A gateway failure to answer instead of handling, or null. */
  takeFailure(path: string): { status: number; message: string } | null {
    if (this.state.fail_next < 1 || !this.matches(path)) return null;
    this.state.fail_next--;
    return { status: this.state.status, message: GATEWAY_TEXT[this.state.status] };
  }

  takeDelay(path: string): number {
    if (this.state.delay_next < 1 || !this.matches(path)) return 0;
    this.state.delay_next--;
    return this.state.delay_ms;
  }

  takeDrop(method: string, path: string): boolean {
    if (method === 'GET' || method === 'HEAD' || this.state.drop_next < 1 || !this.matches(path)) return false;
    this.state.drop_next--;
    return true;
  }

  rejectReason(localId: string): string | null {
    return this.state.reject_local_ids.includes(localId) ? this.state.reject_reason : null;
  }
}
