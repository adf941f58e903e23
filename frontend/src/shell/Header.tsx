// The header: page title, sync chip, SMS balance, notifications, the account
// hub, sign-out and the account menu.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { formatCount } from '../lib/format';
import { isDesktopShell } from '../lib/shell-bridge';
import { logout, type SessionUser } from '../services/session';
import { useDismiss } from '../ui';
import {
  hubUrl,
  markAllNotificationsRead,
  markNotificationRead,
  playChime,
  readNotifications,
  readSmsBalance,
  readUnreadCount,
  setSoundEnabled,
  smsPageUrl,
  soundEnabled,
  type NotificationEntry,
} from './cloud';
import { followServerLink, openExternal } from './links';
import { isCompanyOwner, POS_BASE, type PageTitle } from './modules';
import { SyncChip } from './SyncChip';

export const SMS_FIRST_READ_MS = 4_000;
export const SMS_POLL_MS = 300_000;
export const NOTIFY_POLL_MS = 25_000;

/** Signs out after the system's yes/no question; answers whether it happened. */
export async function confirmAndSignOut(navigate: (to: string, opts?: { replace?: boolean }) => void): Promise<boolean> {
  if (!window.confirm('আপনি কি নিশ্চিত যে লগআউট করতে চান?')) return false;
  try {
    await logout();
  } catch (err) {
    console.error('sign-out request failed:', err);
  }
  navigate('/login', { replace: true });
  return true;
}

export async function openHub(): Promise<void> {
  try {
    await openExternal(hubUrl());
  } catch (err) {
    const msg = err instanceof Error && err.message ? err.message : '';
    window.alert(msg || 'Nuvark Hub খোলা যায়নি।');
  }
}

function SmsBalance() {
  const [balance, setBalance] = useState<number | null>(null);
  useEffect(() => {
    const read = () =>
      readSmsBalance().then(
        (b) => b !== null && setBalance(b),
        () => undefined,
      );
    const first = setTimeout(read, SMS_FIRST_READ_MS);
    const poll = setInterval(read, SMS_POLL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(poll);
    };
  }, []);
  if (balance === null || balance > 4) return null;
  const out = balance <= 0;
  const hint = out ? 'SMS ব্যালেন্স শেষ — প্যাক কিনুন' : 'SMS ব্যালেন্স কম — রিচার্জ করুন';
  return (
    <button
      type="button"
      className={`nv-hdr-pill ${out ? 'nv-pill-red' : 'nv-pill-amber'}`}
      title={hint}
      aria-label={hint}
      onClick={() => void openExternal(smsPageUrl()).catch(() => undefined)}
    >
      {out ? '⚠ শেষ' : `SMS ${formatCount(balance)}`}
    </button>
  );
}

function Notifications() {
  const navigate = useNavigate();
  const [count, setCount] = useState(0);
  const [open, setOpen] = useState(false);
  const [items, setItems] = useState<NotificationEntry[] | null>(null);
  const [sound, setSound] = useState(soundEnabled);
  const prev = useRef<number | null>(null);
  const btnRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, [btnRef, panelRef], close);

  useEffect(() => {
    const read = () =>
      readUnreadCount()
        .catch(() => 0)
        .then((n) => {
          if (prev.current !== null && n > prev.current && soundEnabled()) playChime();
          prev.current = n;
          setCount(n);
        });
    void read();
    const poll = setInterval(read, NOTIFY_POLL_MS);
    return () => clearInterval(poll);
  }, []);

  useEffect(() => {
    if (!open) return;
    setItems(null);
    readNotifications().then(setItems, () => setItems([]));
  }, [open]);

  const choose = async (n: NotificationEntry) => {
    if (!n.read) {
      try {
        await markNotificationRead(n.id);
        setCount((c) => Math.max(0, c - 1));
        prev.current = Math.max(0, (prev.current ?? 1) - 1);
      } catch {
        // the entry stays unread
      }
    }
    setOpen(false);
    if (n.action_url) followServerLink(n.action_url, (path) => navigate(path));
  };

  return (
    <div className="nv-hdr-pop">
      <button
        ref={btnRef}
        type="button"
        className="nv-hdr-icon"
        aria-label="নোটিফিকেশন"
        title="নোটিফিকেশন"
        onClick={() => setOpen((o) => !o)}
      >
        🔔
        {count > 0 && <span className="nv-dot-badge">{count > 9 ? '৯+' : formatCount(count)}</span>}
      </button>
      {open && (
        <div ref={panelRef} className="nv-popover nv-notify-panel" role="dialog" aria-label="নোটিফিকেশন">
          <div className="nv-popover-title nv-row-between">
            <span>নোটিফিকেশন</span>
            <span className="nv-row-gap">
              <button
                type="button"
                className="nv-link-btn"
                title={sound ? 'পুশ সাউন্ড সক্রিয় (ক্লিক করে মিউট করুন)' : 'পুশ সাউন্ড বন্ধ (ক্লিক করে চালু করুন)'}
                onClick={() => {
                  const next = !sound;
                  setSoundEnabled(next);
                  setSound(next);
                  if (next) playChime();
                }}
              >
                {sound ? '🔊' : '🔇'}
              </button>
              <button
                type="button"
                className="nv-link-btn"
                onClick={() =>
                  markAllNotificationsRead().then(
                    () => {
                      setCount(0);
                      prev.current = 0;
                      setItems((list) => list?.map((n) => ({ ...n, read: true })) ?? list);
                    },
                    () => undefined,
                  )
                }
              >
                সব read
              </button>
            </span>
          </div>
          {items === null ? (
            <div className="nv-muted nv-pad">লোড হচ্ছে…</div>
          ) : items.length === 0 ? (
            <div className="nv-muted nv-pad">কোনো নোটিফিকেশন নেই</div>
          ) : (
            <ul className="nv-notify-list">
              {items.map((n) => (
                <li key={String(n.id)}>
                  <button type="button" className={`nv-notify-item${n.read ? '' : ' nv-unread'}`} onClick={() => void choose(n)}>
                    <strong>{n.title_bn}</strong>
                    <span>{n.body_bn}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

function AccountMenu({ user }: { user: SessionUser }) {
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const btnRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, [btnRef, menuRef], close);
  const name = user.name?.trim() || 'ব্যবহারকারী';
  const contact = user.email?.trim() || user.phone?.trim() || '';
  const initial = Array.from(name)[0] ?? 'ব';
  const go = (to: string) => {
    setOpen(false);
    navigate(to);
  };
  return (
    <div className="nv-hdr-pop">
      <button
        ref={btnRef}
        type="button"
        className="nv-avatar"
        aria-label="অ্যাকাউন্ট মেনু"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {initial}
      </button>
      {open && (
        <div ref={menuRef} className="nv-popover nv-account-menu" role="menu">
          <div className="nv-account-head">
            <strong>{name}</strong>
            {contact && <span>{contact}</span>}
          </div>
          <button type="button" role="menuitem" onClick={() => go(`${POS_BASE}/settings`)}>
            দোকান সেটিংস
          </button>
          <button type="button" role="menuitem" onClick={() => go(POS_BASE)}>
            POS ড্যাশবোর্ড
          </button>
          <button type="button" role="menuitem" onClick={() => go(`${POS_BASE}/products`)}>
            পণ্য তালিকা
          </button>
          <button type="button" role="menuitem" onClick={() => go(`${POS_BASE}/halkhata`)}>
            হালখাতা ও বকেয়া
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              void openHub();
            }}
          >
            {isDesktopShell() ? 'Nuvark Hub (ব্রাউজার)' : 'Nuvark Hub'}
          </button>
          <button
            type="button"
            role="menuitem"
            className="nv-danger-item"
            disabled={leaving}
            onClick={async () => {
              setLeaving(true);
              const done = await confirmAndSignOut(navigate);
              if (!done) setLeaving(false);
            }}
          >
            {leaving ? 'লগআউট হচ্ছে…' : 'লগআউট'}
          </button>
        </div>
      )}
    </div>
  );
}

export function Header({
  title,
  user,
  onMore,
  homeButton,
}: {
  title: PageTitle;
  user: SessionUser;
  onMore: () => void;
  homeButton: boolean;
}) {
  const navigate = useNavigate();
  return (
    <header className="nv-header">
      <div className="nv-header-title">
        {homeButton && (
          <button type="button" className="nv-btn nv-btn-subtle nv-home-btn" onClick={() => navigate(POS_BASE)}>
            🏠 হোম
          </button>
        )}
        <div className="nv-title-text">
          <h1 data-page-title>{title.title}</h1>
          {title.subtitle && <p>{title.subtitle}</p>}
        </div>
      </div>
      <div className="nv-header-actions">
        {isDesktopShell() && <SyncChip />}
        {isCompanyOwner(user) && <SmsBalance />}
        <Notifications />
        <button type="button" className="nv-hdr-link nv-wide-only" onClick={() => void openHub()}>
          Nuvark Hub
        </button>
        <button type="button" className="nv-hdr-link nv-wide-only" onClick={() => void confirmAndSignOut(navigate)}>
          লগআউট
        </button>
        <button type="button" className="nv-hdr-icon nv-narrow-only" aria-label="আরও মেনু" onClick={onMore}>
          ⋮
        </button>
        <AccountMenu user={user} />
      </div>
    </header>
  );
}
