import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { installPage, type Page } from '../test/stdio-core';
import { friendlyErrorText, friendlyErrorTitle, type ErrorKind } from './friendly-error';

let page: Page;
beforeEach(() => {
  page = installPage();
  page.localStorage.setItem('nuvark_desktop_api_url', 'https://pos.example.test/');
});
afterEach(() => page.restore());

const DB_SYNC = 'সার্ভার ডেটাবেস সমস্যা — MySQL চালু ও migration ঠিক আছে কিনা দেখুন, তারপর আবার সিঙ্ক করুন।';
const DB_OTHER = 'সার্ভার ডেটাবেস সমস্যা — কিছুক্ষণ পর আবার চেষ্টা করুন।';
const FORM = 'ফর্মের কিছু তথ্য সঠিক নয় — আবার চেক করুন।';
const LOCAL = 'লোকাল ডেটা সংরক্ষণে সমস্যা — অ্যাপ রিস্টার্ট করে আবার সিঙ্ক করুন।';
const NET = 'নেটওয়ার্ক সংযোগ নেই — ইন্টারনেট সংযোগ বা pos.example.test সার্ভার চালু আছে কিনা দেখুন।';
const DEFAULTS: Record<ErrorKind, string> = {
  sync: 'সিঙ্ক ব্যর্থ — ইন্টারনেট ও সার্ভার চালু থাকলে আবার চেষ্টা করুন।',
  api: 'সার্ভার থেকে তথ্য আনা যায়নি — কিছুক্ষণ পর আবার চেষ্টা করুন।',
  network: 'নেটওয়ার্ক সংযোগ নেই — লোকাল ডেটা ব্যবহার করুন বা ইন্টারনেট চালু করুন।',
  generic: 'কিছু একটা ভুল হয়েছে — আবার চেষ্টা করুন।',
};
const longBengali = 'ক'.repeat(170);
const stack = `TypeError: x is undefined at /srv/app/node_modules/foo/bar.js:10:5 ${'and more '.repeat(12)}`;

// [what was thrown, kind, expected sentence]
const CASES: [unknown, ErrorKind, string][] = [
  // 1: nothing to say → the kind's default
  ['   ', 'sync', DEFAULTS.sync],
  [null, 'network', DEFAULTS.network],
  [new Error(''), 'api', DEFAULTS.api],
  [{}, 'generic', DEFAULTS.generic],
  // 2: network words name the configured host
  ['Network error while syncing', 'api', NET],
  [new Error('নেটওয়ার্ক এরর — কিছু'), 'generic', NET],
  // 3: wrapped HTTP client errors
  ['HTTP request returned status code 422: {"message":" পণ্য পাওয়া যায়নি "}', 'api', 'পণ্য পাওয়া যায়নি'],
  ['http request returned STATUS CODE 500: {"message":"   "}', 'sync', DEFAULTS.sync],
  ['HTTP request returned status code 502: <html>bad</html>', 'api', DEFAULTS.api],
  // 4, 5: payment gateway texts
  ['transaction verification feature is NOT enabled', 'generic', 'Trx verify সাময়িকভাবে unavailable — অনলাইন পেমেন্ট ব্যবহার করুন।'],
  ['Domain Mismatch for merchant', 'generic', 'গেটওয়ে Redirect URL মিলছে না — Command Center-এ URL ঠিক করুন অথবা manual TrxID ব্যবহার করুন।'],
  // 6: the client's own session and slowness texts pass unchanged
  ['সেশন শেষ — আবার লগইন করুন।', 'api', 'সেশন শেষ — আবার লগইন করুন।'],
  ['API ধীর — backend চালু আছে কিনা দেখুন', 'sync', 'API ধীর — backend চালু আছে কিনা দেখুন'],
  // 7–9: paging limits
  ['The per page field must not be greater than 50.', 'api', 'এক পৃষ্ঠায় সর্বোচ্চ ৫০টি রেকর্ড দেখানো যায়।'],
  ['The limit field must not be greater than 100.', 'api', 'একবারে সর্বোচ্চ ১০০টি পণ্য লোড করা যায়।'],
  ['The page field must be at least 1.', 'api', 'পৃষ্ঠা নম্বর সঠিক নয়।'],
  // 10: English validation → form text; a Bengali message is kept instead
  ['The name field is required.', 'generic', FORM],
  ['The email field must be a valid email address.', 'api', FORM],
  ['Validation failed', 'generic', FORM],
  ['নাম is required', 'generic', 'নাম is required'],
  // 11: missing hold bill
  ['No query results for model [App\\Models\\PosInvoice] 42', 'api', 'হোল্ড বিল পাওয়া যায়নি — বিল মুছে গেছে, সম্পন্ন হয়েছে, বা অন্য দোকানের।'],
  // 12: Bengali text is shown, cut at 160
  ['স্টক যথেষ্ট নেই।', 'sync', 'স্টক যথেষ্ট নেই।'],
  [longBengali, 'generic', `${'ক'.repeat(157)}…`],
  ['ক'.repeat(160), 'generic', 'ক'.repeat(160)],
  // 13: database trouble, worded by kind (Bengali with SQLSTATE lands here too)
  ['SQLSTATE[HY000] [2002] Connection refused', 'sync', DB_SYNC],
  ['MySQL server has gone away', 'api', DB_OTHER],
  ['ডেটা SQLSTATE[23000]', 'generic', DB_OTHER],
  ['Illuminate\\Database\\QueryException', 'sync', DB_SYNC],
  // 14: command bridge errors
  ['invalid args for db_queue_sale', 'sync', LOCAL],
  ['missing required key payloadJson', 'generic', LOCAL],
  ['command db_foo not found', 'generic', LOCAL],
  // 15: technical noise → default
  ['connect ECONNREFUSED 127.0.0.1:8000', 'network', DEFAULTS.network],
  ['Class "App\\Foo" not found', 'api', DEFAULTS.api],
  ['Error(code:   0)', 'generic', DEFAULTS.generic],
  ['View not found at /var/www/app.php line 3', 'api', DEFAULTS.api],
  ['syntax error, unexpected token', 'sync', DEFAULTS.sync],
  [stack, 'api', DEFAULTS.api],
  // 16: anything else, as it is (cut)
  ['Printer is out of paper', 'generic', 'Printer is out of paper'],
  ['  Printer offline  ', 'generic', 'Printer offline'],
  [`x${'y'.repeat(200)}`, 'generic', `x${'y'.repeat(156)}…`],
  // a native command rejects with a bare string; objects with a message work too
  [{ message: 'স্টক নেই' }, 'generic', 'স্টক নেই'],
];

describe('friendly error text', () => {
  test.each(CASES)('%s (%s)', (err, kind, expected) => {
    expect(friendlyErrorText(err, kind)).toBe(expected);
  });

  test('short titles by kind', () => {
    expect([friendlyErrorTitle('sync'), friendlyErrorTitle('network'), friendlyErrorTitle('api'), friendlyErrorTitle('generic')]).toEqual([
      'সিঙ্ক ব্যর্থ',
      'অফলাইন',
      'লোড ব্যর্থ',
      'সমস্যা হয়েছে',
    ]);
  });

  test('without a configured address the network text names the built-in host', () => {
    page.localStorage.removeItem('nuvark_desktop_api_url');
    expect(friendlyErrorText('Network error', 'api')).toBe('নেটওয়ার্ক সংযোগ নেই — ইন্টারনেট সংযোগ বা 127.0.0.1 সার্ভার চালু আছে কিনা দেখুন।');
  });
});
