// The account binding: the local store belongs to one shop; another shop's
// sign-in sets the unsynced work aside in a file before the store is emptied.
import { isObject, listOf } from '../../lib/records';
import { isDesktopShell } from '../../lib/shell-bridge';
import * as native from '../desktop-data/native';
import { emit, EV_BINDING_WARNING, requestSync } from '../events';
import { dropCategoryAndBrandEntries, dropProductEntries } from '../screen-cache';
import { getUser, onSessionChange } from '../session';
import type { BindingWarning } from '../sync-types';
import { KEY_BRANCHES, KEY_CATEGORIES, removeStored } from '../web-storage';
import { bindingOf, type BindingUser, getMeta, positiveInt, setMeta, TEXT_BINDING_BACKUP_FAILED } from './shared';

// ---------------------------------------------------------------- account binding

let bindingTail: Promise<unknown> = Promise.resolve();

/**
 * Makes sure the local store holds the data of this user's shop. Users of the
 * same shop share the store: their queues stay and are pushed under the new
 * session. When another shop signs in, every unsynced row is first written to
 * a file in the backup folder (and a warning names it), then the store is
 * emptied and bound to the new shop; if that file cannot be written nothing is
 * cleared. Answers true when the binding changed. A failed read of the
 * binding clears nothing. Checks run one after another.
 */
export function checkAccountBinding(user: number | string | BindingUser): Promise<boolean> {
  const run = bindingTail.then(() => bind(user));
  bindingTail = run.catch(() => undefined);
  return run;
}

function resolveUser(user: number | string | BindingUser): BindingUser {
  if (isObject(user)) return user;
  // Callers that pass only an id get the signed-in user's shop when it is that user.
  const current = getUser() as BindingUser | null;
  if (current && String(current.id) === String(user).trim()) return current;
  return { id: user };
}

async function bind(input: number | string | BindingUser): Promise<boolean> {
  if (!isDesktopShell()) return false;
  const user = resolveUser(input);
  const binding = bindingOf(user);
  const userId = positiveInt(user.id);
  if (!binding || userId === null) return false;
  let stored: string | null;
  let storedUser: string | null;
  try {
    stored = (await getMeta('account_binding'))?.trim() || null;
    storedUser = (await getMeta('account_user_id'))?.trim() || null;
  } catch (err) {
    // Not knowing whose data this is must never discard unsynced sales.
    console.error('account binding read failed:', err);
    return false;
  }
  // Stores bound before shops were known carry only the user id.
  const same = stored !== null ? stored === binding : storedUser === null || Number(storedUser) === userId;
  if (same && stored !== null) {
    if (storedUser !== String(userId)) await setMeta('account_user_id', String(userId));
    return false;
  }
  if (same) {
    await setMeta('account_binding', binding);
    await setMeta('account_user_id', String(userId));
    return storedUser === null;
  }
  const previous = stored ?? `user:${storedUser}`;
  const warning = await setAsideQueues(previous);
  await native.clearCatalog();
  await setMeta('account_binding', binding);
  await setMeta('account_user_id', String(userId));
  dropProductEntries();
  dropCategoryAndBrandEntries();
  removeStored(KEY_BRANCHES);
  removeStored(KEY_CATEGORIES);
  if (warning) {
    console.warn(warning.text);
    emit(EV_BINDING_WARNING, warning);
    // The owner must see where the other shop's unsent work went; the shell
    // shows this as a native message box.
    if (typeof window !== 'undefined' && typeof window.alert === 'function') setTimeout(() => window.alert(warning.text), 0);
  }
  return true;
}

/**
 * Writes every pending or failed row of both queues (full payloads, one JSON
 * object a line) to a file in the backup folder named with the date and the
 * old binding. Throws when the file cannot be written, so nothing is cleared.
 */
async function setAsideQueues(previous: string): Promise<BindingWarning | null> {
  const rows = await native.getQueuedRows();
  const sales = listOf(isObject(rows) ? rows.sales : null).filter(isObject);
  const mutations = listOf(isObject(rows) ? rows.mutations : null).filter(isObject);
  const count = sales.length + mutations.length;
  if (count === 0) return null;
  const lines = [
    ...sales.map((r) => JSON.stringify({ kind: 'sale', account: previous, ...r })),
    ...mutations.map((r) => JSON.stringify({ kind: 'mutation', account: previous, ...r })),
  ];
  const day = new Date().toISOString().slice(0, 10);
  const name = `nuvark-unsynced-${day}-${previous.replace(/[^a-z0-9]+/gi, '-')}-${Date.now()}.jsonl`;
  let file: string;
  try {
    const written = await native.writeBackupFile(name, lines.join('\n') + '\n');
    file = typeof written === 'string' && written ? written : name;
  } catch (err) {
    console.error('unsynced rows not set aside:', err);
    throw new Error(TEXT_BINDING_BACKUP_FAILED, { cause: err });
  }
  const bn = (n: number) => String(n).replace(/\d/g, (d) => '০১২৩৪৫৬৭৮৯'[Number(d)]);
  return {
    count,
    file,
    text: `অন্য দোকানের অ্যাকাউন্টে লগইন: আগের অ্যাকাউন্টের ${bn(count)}টি সিঙ্ক না হওয়া বিক্রয়/পরিবর্তন এই ফাইলে রাখা হয়েছে — ${file}`,
  };
}

let watchedUserId: string | null = null;
let unwatch: (() => void) | null = null;

/** Runs the binding check whenever the signed-in user is restored or changes; a new binding asks for a boot sync. */
export function watchAccountBinding(): void {
  if (unwatch) return;
  const check = () => {
    const user = getUser();
    const id = user ? String(user.id) : null;
    if (id === watchedUserId) return;
    watchedUserId = id;
    if (id === null) return;
    checkAccountBinding(user ?? id).then(
      (changed) => {
        if (changed) requestSync('boot');
      },
      (err) => console.error('account binding check failed:', err),
    );
  };
  unwatch = onSessionChange(check);
  check();
}

/** Forgets the binding queue and the account watcher; for tests. */
export function resetBindingForTests(): void {
  bindingTail = Promise.resolve();
  unwatch?.();
  unwatch = null;
  watchedUserId = null;
}
