import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness, CASHIER, OWNER, POS, type Harness } from './helpers.js';

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());

test('login accepts e-mail, user name or phone and answers user and token', async () => {
  for (const login of ['owner@nuvark.test', 'OWNER', '01700000001']) {
    const r = await h.call('POST', '/api/v1/auth/login', { email: login, password: OWNER.password, client: 'desktop' }, null);
    assert.equal(r.status, 200, login);
    assert.match(r.body.token, /^[0-9a-f]{64}$/);
    assert.equal(r.body.user.username, 'owner');
    assert.deepEqual(r.body.user.roles, ['owner']);
    assert.equal(r.body.user.is_company_owner, true);
  }
});

test('a wrong password is a form error, not a session error', async () => {
  const r = await h.call('POST', '/api/v1/auth/login', { email: 'owner', password: 'nope', client: 'desktop' }, null);
  assert.equal(r.status, 422);
  assert.ok(r.body.message);
  assert.ok(Array.isArray(r.body.errors.email));
  assert.equal(r.body.token, undefined);
});

test('stored passwords are hashed', () => {
  const rows = h.server.db.prepare('SELECT password_hash FROM users').all() as { password_hash: string }[];
  for (const r of rows) {
    assert.match(r.password_hash, /^scrypt\$/);
    assert.ok(!r.password_hash.includes(OWNER.password));
  }
});

test('paths answer 401 without a valid token, and after logout', async () => {
  assert.equal((await h.call('GET', `${POS}/products`, undefined, null)).status, 401);
  assert.equal((await h.call('GET', `${POS}/products`, undefined, 'f'.repeat(64))).status, 401);
  const login = await h.call('POST', '/api/v1/auth/login', { ...CASHIER, client: 'desktop' }, null);
  const token = login.body.token;
  const me = await h.call('GET', '/api/v1/auth/me', undefined, token);
  assert.equal(me.status, 200);
  assert.deepEqual(me.body.user.roles, ['pos_cashier']);
  assert.equal((await h.call('POST', '/api/v1/auth/logout', undefined, token)).status, 200);
  const after = await h.call('GET', '/api/v1/auth/me', undefined, token);
  assert.equal(after.status, 401);
  assert.equal(after.body.message, 'Unauthenticated.');
});

test('a cashier cannot change shop settings', async () => {
  const token = (await h.call('POST', '/api/v1/auth/login', { ...CASHIER, client: 'desktop' }, null)).body.token;
  const r = await h.call('PUT', `${POS}/settings`, { shop_name: 'অন্য নাম' }, token);
  assert.equal(r.status, 403);
  assert.notEqual((await h.call('GET', `${POS}/settings`)).body.shop_name, 'অন্য নাম');
});

test('registration asks for a code, then signs the new owner in', async () => {
  const reg = await h.call(
    'POST',
    '/api/v1/auth/register',
    {
      name: 'নতুন মালিক',
      username: 'newowner',
      email: 'new@nuvark.test',
      phone: '01799999999',
      password: 'long-enough-pw',
      password_confirmation: 'long-enough-pw',
      client: 'desktop',
    },
    null,
  );
  assert.equal(reg.status, 200);
  const id = reg.body.registration_id;
  const wrong = await h.call('POST', '/api/v1/auth/register/verify', { registration_id: id, otp: '000000', client: 'desktop' }, null);
  assert.equal(wrong.status, 422);
  const ok = await h.call('POST', '/api/v1/auth/register/verify', { registration_id: id, otp: '123456', client: 'desktop' }, null);
  assert.equal(ok.status, 200);
  assert.equal(ok.body.user.username, 'newowner');
  const again = await h.call(
    'POST',
    '/api/v1/auth/register',
    {
      name: 'x',
      username: 'newowner',
      email: 'other@nuvark.test',
      phone: '01788888888',
      password: 'long-enough-pw',
      password_confirmation: 'long-enough-pw',
    },
    null,
  );
  assert.equal(again.status, 422);
  assert.ok(again.body.errors.username);
});
