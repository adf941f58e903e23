import crypto from 'node:crypto';
import type { DB } from './db.js';
import { HttpError, invalid, type Body, type Ctx, type Router } from './http.js';
import { stamp, trimmed } from './util.js';

// Stored form: "scrypt$N$salt-hex$hash-hex". N is kept in the record so a
// cheaper cost used for test stores still verifies after a change.
const SCRYPT_N = 16384;

export function hashPassword(password: string, n = SCRYPT_N): string {
  const salt = crypto.randomBytes(16);
  const hash = crypto.scryptSync(password, salt, 32, { N: n });
  return `scrypt$${n}$${salt.toString('hex')}$${hash.toString('hex')}`;
}

export function verifyPassword(password: string, stored: string): boolean {
  const [scheme, n, salt, hash] = stored.split('$');
  if (scheme !== 'scrypt' || !salt || !hash) return false;
  const expected = Buffer.from(hash, 'hex');
  const got = crypto.scryptSync(password, Buffer.from(salt, 'hex'), expected.length, { N: Number(n) });
  return crypto.timingSafeEqual(expected, got);
}

const sha256 = (s: string) => crypto.createHash('sha256').update(s).digest('hex');

export const ALL_PERMISSIONS = [
  'pos.dashboard.view',
  'pos.sell',
  'pos.halkhata.collect',
  'pos.inventory.manage',
  'pos.reports.view',
  'pos.settings.manage',
  'tenant.team.manage',
];

const ROLE_PERMISSIONS: Record<string, string[]> = {
  owner: ALL_PERMISSIONS,
  super_admin: ALL_PERMISSIONS,
  manager: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect', 'pos.inventory.manage', 'pos.reports.view', 'tenant.team.manage'],
  staff: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect'],
  pos_cashier: ['pos.dashboard.view', 'pos.sell', 'pos.halkhata.collect'],
  pos_stock_keeper: ['pos.dashboard.view', 'pos.inventory.manage'],
  pos_accountant: ['pos.dashboard.view', 'pos.reports.view'],
  pos_manager: ALL_PERMISSIONS,
};

interface UserRow {
  id: number;
  name: string;
  username: string | null;
  email: string | null;
  phone: string | null;
  password_hash: string;
  roles: string;
  permissions: string;
  tenant_role: string | null;
  is_company_owner: number;
  email_verified_at: string | null;
}

export function userProfile(u: UserRow) {
  return {
    id: u.id,
    name: u.name,
    username: u.username,
    email: u.email,
    phone: u.phone,
    email_verified_at: u.email_verified_at,
    roles: JSON.parse(u.roles) as string[],
    permissions: JSON.parse(u.permissions) as string[],
    is_platform_staff: false,
    is_company_owner: u.is_company_owner === 1,
    tenant_role: u.tenant_role,
    company_id: 1,
  };
}

export function permissionsOf(db: DB, userId: number): Set<string> {
  const u = db.prepare('SELECT roles, permissions FROM users WHERE id = ?').get(userId) as UserRow | undefined;
  const out = new Set<string>();
  if (!u) return out;
  for (const p of JSON.parse(u.permissions) as string[]) out.add(p);
  for (const r of JSON.parse(u.roles) as string[]) for (const p of ROLE_PERMISSIONS[r] ?? []) out.add(p);
  return out;
}

export function requirePermission(db: DB, ctx: Ctx, perm: string): void {
  if (ctx.userId === null || !permissionsOf(db, ctx.userId).has(perm)) {
    throw new HttpError(403, 'এই কাজের অনুমতি আপনার নেই।');
  }
}

export interface NewUser {
  name: string;
  username: string;
  email: string;
  phone: string;
  password: string;
  roles: string[];
  tenantRole: string;
  owner: boolean;
}

export function createUser(db: DB, u: NewUser, scryptN?: number): number {
  const now = stamp();
  const r = db
    .prepare(
      `INSERT INTO users (name, username, email, phone, password_hash, roles, permissions, tenant_role, is_company_owner, email_verified_at, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, '[]', ?, ?, ?, ?, ?)`,
    )
    .run(
      u.name,
      u.username,
      u.email,
      u.phone,
      hashPassword(u.password, scryptN),
      JSON.stringify(u.roles),
      u.tenantRole,
      u.owner ? 1 : 0,
      now,
      now,
      now,
    );
  return Number(r.lastInsertRowid);
}

function issueToken(db: DB, userId: number): string {
  const token = crypto.randomBytes(32).toString('hex');
  db.prepare('INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)').run(sha256(token), userId, stamp());
  return token;
}

/** The user id of a valid bearer token, or null. */
export function authenticate(db: DB, header: string | undefined): number | null {
  const m = /^Bearer\s+(\S+)$/i.exec(header ?? '');
  if (!m) return null;
  const row = db.prepare('SELECT user_id FROM tokens WHERE token_hash = ?').get(sha256(m[1])) as { user_id: number } | undefined;
  return row ? row.user_id : null;
}

function findLogin(db: DB, login: string): UserRow | undefined {
  return db
    .prepare('SELECT * FROM users WHERE lower(email) = lower(@v) OR lower(username) = lower(@v) OR phone = @v LIMIT 1')
    .get({ v: login }) as UserRow | undefined;
}

export function registerAuthRoutes(r: Router, db: DB, opts: { otp: string }): void {
  r.post(
    '/api/v1/auth/login',
    (ctx) => {
      const login = trimmed(ctx.body.email);
      const password = typeof ctx.body.password === 'string' ? ctx.body.password : '';
      const errors: Record<string, string[]> = {};
      if (!login) errors.email = ['ইমেইল, ইউজারনেম বা ফোন দিন।'];
      if (!password) errors.password = ['পাসওয়ার্ড দিন।'];
      if (Object.keys(errors).length) throw new HttpError(422, Object.values(errors)[0][0], errors);
      const user = findLogin(db, login!);
      if (!user || !verifyPassword(password, user.password_hash)) {
        throw invalid('email', 'ইমেইল/ইউজারনেম বা পাসওয়ার্ড সঠিক নয়।');
      }
      return { message: 'লগইন সফল হয়েছে।', token: issueToken(db, user.id), user: userProfile(user) };
    },
    { auth: false },
  );

  r.post('/api/v1/auth/logout', (ctx) => {
    const m = /^Bearer\s+(\S+)$/i.exec(ctx.req.headers.authorization ?? '');
    if (m) db.prepare('DELETE FROM tokens WHERE token_hash = ?').run(sha256(m[1]));
    return { message: 'লগআউট হয়েছে।' };
  });

  r.get('/api/v1/auth/me', (ctx) => {
    const u = db.prepare('SELECT * FROM users WHERE id = ?').get(ctx.userId) as UserRow;
    return { user: userProfile(u), data: userProfile(u) };
  });

  r.post(
    '/api/v1/auth/register',
    (ctx) => {
      const b = ctx.body;
      const errors: Record<string, string[]> = {};
      const need = (k: string, label: string) => {
        if (!trimmed(b[k])) errors[k] = [`${label} দিন।`];
      };
      need('name', 'নাম');
      need('username', 'ইউজারনেম');
      need('email', 'ইমেইল');
      need('phone', 'ফোন নম্বর');
      const password = typeof b.password === 'string' ? b.password : '';
      if (password.length < 8) errors.password = ['পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের হতে হবে।'];
      else if (password !== b.password_confirmation) errors.password = ['পাসওয়ার্ড দুটি মেলেনি।'];
      if (typeof b.email === 'string' && b.email.trim() && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(b.email.trim())) {
        errors.email = ['The email field must be a valid email address.'];
      }
      for (const k of ['username', 'email', 'phone'] as const) {
        const v = trimmed(b[k]);
        if (v && !errors[k] && db.prepare(`SELECT 1 FROM users WHERE lower(${k}) = lower(?)`).get(v)) {
          errors[k] = ['এটি আগেই ব্যবহৃত হয়েছে।'];
        }
      }
      if (Object.keys(errors).length) throw new HttpError(422, Object.values(errors)[0][0], errors);
      const id = crypto.randomUUID();
      const payload = {
        name: trimmed(b.name),
        username: trimmed(b.username),
        email: trimmed(b.email),
        phone: trimmed(b.phone),
        password_hash: hashPassword(password),
      };
      db.prepare('INSERT INTO registrations (id, payload, otp_hash, created_at) VALUES (?, ?, ?, ?)').run(
        id,
        JSON.stringify(payload),
        sha256(opts.otp),
        stamp(),
      );
      return { message: 'যাচাই কোড পাঠানো হয়েছে।', registration_id: id, data: { registration_id: id } };
    },
    { auth: false },
  );

  r.post(
    '/api/v1/auth/register/verify',
    (ctx) => {
      const id = trimmed(ctx.body.registration_id);
      const otp = trimmed(ctx.body.otp) ?? (typeof ctx.body.otp === 'number' ? String(ctx.body.otp) : null);
      const row = id
        ? (db.prepare('SELECT * FROM registrations WHERE id = ?').get(id) as { payload: string; otp_hash: string } | undefined)
        : undefined;
      if (!row) throw invalid('registration_id', 'নিবন্ধন পাওয়া যায়নি — আবার শুরু করুন।');
      if (!otp || sha256(otp) !== row.otp_hash) throw invalid('otp', 'যাচাই কোড সঠিক নয়।');
      const p = JSON.parse(row.payload) as Body & { password_hash: string };
      const now = stamp();
      // A new sign-up joins the one demo shop as its owner.
      const res = db
        .prepare(
          `INSERT INTO users (name, username, email, phone, password_hash, roles, permissions, tenant_role, is_company_owner, email_verified_at, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, '["owner"]', '[]', 'owner', 1, ?, ?, ?)`,
        )
        .run(p.name, p.username, p.email, p.phone, p.password_hash, now, now, now);
      db.prepare('DELETE FROM registrations WHERE id = ?').run(id);
      const userId = Number(res.lastInsertRowid);
      const user = db.prepare('SELECT * FROM users WHERE id = ?').get(userId) as UserRow;
      return { message: 'নিবন্ধন সম্পন্ন।', token: issueToken(db, userId), user: userProfile(user) };
    },
    { auth: false },
  );
}
