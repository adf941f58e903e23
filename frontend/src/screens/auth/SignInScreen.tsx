import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { ApiError } from '../../services/api-client';
import {
  clearRememberedLogin,
  getSession,
  loadRememberedLogin,
  login,
  markSetupComplete,
  readAuthBranding,
  readSignOutNotice,
  saveRememberedLogin,
  waitForSessionReady,
  type AuthBranding,
  type SessionUser,
} from '../../services/session';
import { requestSync } from '../../services/events';
import { checkAccountBinding } from '../../services/sync-engine';
import { errorMessageOf } from '../../lib/friendly-error';
import './sign-in.css';

export const APP_VERSION = '0.1.0';

export interface SignInScreenProps {
  /**
   * Runs after a sign-in has been accepted and before the start page opens;
   * by default the account binding check of the local store (another
   * account's data is emptied first). Its failure does not keep the user out.
   */
  onSignedIn?: (user: SessionUser) => Promise<unknown> | void;
  /** Where to go once signed in; the entry route picks the start page. */
  startPath?: string;
}

// Only ordinary web images reach the <img>; anything else shows the letter mark.
export function safeLogoUrl(url: string | null): string | null {
  if (!url) return null;
  const u = url.trim();
  if (/^https?:\/\//i.test(u) || /^data:image\/(png|jpe?g|gif|webp);base64,/i.test(u)) return u;
  return null;
}

export function brandMark(shopName: string): string {
  const first = [...shopName.trim()][0];
  return first ?? 'দ';
}

function SidePanel({ branding }: { branding: AuthBranding | null }) {
  if (!branding) {
    return (
      <aside className="signin-side">
        <img className="signin-logo" src="/logo.svg" alt="" width={80} height={80} />
        <h1 className="signin-product">Nuvark POS</h1>
        <p className="signin-tagline">বিক্রয় · স্টক · ইনভয়েস</p>
        <p className="signin-hint">ডেস্কটপ সফটওয়্যার — অফলাইনেও বিক্রি চালু থাকে</p>
      </aside>
    );
  }
  const logo = safeLogoUrl(branding.shopLogoUrl);
  return (
    <aside className="signin-side">
      {logo ? (
        <img className="signin-logo" src={logo} alt="" width={80} height={80} />
      ) : (
        <div className="signin-mark" aria-hidden="true">
          {brandMark(branding.shopName)}
        </div>
      )}
      <h1 className="signin-product">{branding.shopName.trim() || 'Nuvark POS'}</h1>
      <p className="signin-tagline">বিক্রয় · স্টক · ইনভয়েস</p>
      <p className="signin-hint">ডেস্কটপ সফটওয়্যার — অফলাইনেও বিক্রি চালু থাকে</p>
    </aside>
  );
}

function firstFieldError(err: unknown, field: string): string | null {
  if (!(err instanceof ApiError) || !err.errors) return null;
  const list = err.errors[field];
  return Array.isArray(list) && typeof list[0] === 'string' ? list[0] : null;
}

export function SignInScreen({ onSignedIn = (user) => checkAccountBinding(user.id), startPath = '/' }: SignInScreenProps) {
  const navigate = useNavigate();
  const [checking, setChecking] = useState(true);
  const [loginText, setLoginText] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [remember, setRemember] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(() => readSignOutNotice());
  const [fieldErrors, setFieldErrors] = useState<{ email: string | null; password: string | null }>({ email: null, password: null });
  const [branding] = useState<AuthBranding | null>(() => readAuthBranding());
  const loginRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  // The field that takes the focus when the form first appears: the password
  // when a login is remembered without one.
  const [firstFocus, setFirstFocus] = useState<'login' | 'password'>('login');

  useEffect(() => {
    let live = true;
    (async () => {
      await waitForSessionReady();
      if (!live) return;
      const { token, user } = getSession();
      if (token && user) {
        navigate(startPath, { replace: true });
        return;
      }
      const remembered = await loadRememberedLogin().catch(() => null);
      if (!live) return;
      if (remembered) {
        setLoginText(remembered.login);
        setPassword(remembered.password);
        setRemember(true);
      }
      setFirstFocus(remembered?.login && !remembered.password ? 'password' : 'login');
      setChecking(false);
    })();
    return () => {
      live = false;
    };
  }, [navigate, startPath]);

  useEffect(() => {
    if (checking) return;
    (firstFocus === 'password' ? passwordRef : loginRef).current?.focus();
  }, [checking, firstFocus]);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    setError(null);
    setFieldErrors({ email: null, password: null });
    if (!loginText.trim()) {
      setFieldErrors({ email: 'ইমেইল, ইউজারনেম বা মোবাইল দিন।', password: null });
      loginRef.current?.focus();
      return;
    }
    if (!password) {
      setFieldErrors({ email: null, password: 'পাসওয়ার্ড দিন।' });
      passwordRef.current?.focus();
      return;
    }
    setBusy(true);
    try {
      const user = await login(loginText, password);
      if (remember) await saveRememberedLogin(loginText, password);
      else await clearRememberedLogin();
      markSetupComplete();
      try {
        await onSignedIn(user);
      } catch (err) {
        console.error('account binding check failed:', err);
      }
      requestSync('boot');
      navigate(startPath, { replace: true });
    } catch (err) {
      setError(errorMessageOf(err) || 'কিছু একটা ভুল হয়েছে — আবার চেষ্টা করুন।');
      setFieldErrors({ email: firstFieldError(err, 'email'), password: firstFieldError(err, 'password') });
      setBusy(false);
    }
  }

  return (
    <div className="signin-frame">
      <SidePanel branding={branding} />
      <main className="signin-column">
        <div className="signin-card">
          <h2 className="signin-title">সাইন ইন</h2>
          <p className="signin-subtitle">আপনার Nuvark অ্যাকাউন্টে প্রবেশ করুন</p>
          {checking ? (
            <p className="signin-wait">প্রস্তুত হচ্ছে…</p>
          ) : (
            <form className="signin-form" onSubmit={submit} noValidate>
              {error && (
                <div className="signin-error" role="alert">
                  {error}
                </div>
              )}
              <label className="signin-label" htmlFor="signin-login">
                ইমেইল, ইউজারনেম বা মোবাইল
              </label>
              <input
                id="signin-login"
                ref={loginRef}
                className="signin-input"
                type="text"
                autoComplete="username"
                placeholder="ইমেইল, ইউজারনেম বা মোবাইল নম্বর"
                value={loginText}
                onChange={(e) => setLoginText(e.target.value)}
                aria-invalid={fieldErrors.email ? true : undefined}
                disabled={busy}
              />
              {fieldErrors.email && <p className="signin-field-error">{fieldErrors.email}</p>}

              <label className="signin-label" htmlFor="signin-password">
                পাসওয়ার্ড
              </label>
              <div className="signin-password">
                <input
                  id="signin-password"
                  ref={passwordRef}
                  className="signin-input"
                  type={showPassword ? 'text' : 'password'}
                  autoComplete="current-password"
                  placeholder="আপনার পাসওয়ার্ড লিখুন"
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                  aria-invalid={fieldErrors.password ? true : undefined}
                  disabled={busy}
                />
                <button type="button" className="signin-toggle" onClick={() => setShowPassword((v) => !v)} tabIndex={-1}>
                  {showPassword ? 'লুকান' : 'দেখান'}
                </button>
              </div>
              {fieldErrors.password && <p className="signin-field-error">{fieldErrors.password}</p>}

              <label className="signin-remember">
                <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} disabled={busy} />
                আমাকে মনে রাখুন
              </label>

              <button type="submit" className="signin-submit" disabled={busy}>
                {busy ? 'প্রবেশ করা হচ্ছে…' : 'সাইন ইন'}
              </button>
            </form>
          )}
        </div>
        <footer className="signin-foot">{`Nuvark POS · v${APP_VERSION}`}</footer>
      </main>
    </div>
  );
}
