// Hooks and helpers the back-office screens share: the debounced search, the
// feedback message that hides itself, the wide/narrow switch, and the text of
// an error.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export const SEARCH_DELAY_MS = 300;
export const FEEDBACK_MS = 3_000;
export const WIDE_PX = 1024;

/** The message of an error as the user should read it, or the fallback when it carries none. */
export const errorText = (err: unknown, fallback = 'কিছু একটা ভুল হয়েছে।'): string =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

/** `value` once it has stayed unchanged for `ms`. */
export function useDebounced<T>(value: T, ms = SEARCH_DELAY_MS): T {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export interface Feedback {
  text: string;
  tone: 'ok' | 'error';
}

/** A message that hides itself after three seconds; an empty text hides it at once. */
export function useFeedback(ms = FEEDBACK_MS): [Feedback | null, (text: string, tone?: 'ok' | 'error') => void] {
  const [fb, setFb] = useState<Feedback | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const show = useCallback(
    (text: string, tone: 'ok' | 'error' = 'ok') => {
      clearTimeout(timer.current);
      setFb(text ? { text, tone } : null);
      if (text) timer.current = setTimeout(() => setFb(null), ms);
    },
    [ms],
  );
  useEffect(() => () => clearTimeout(timer.current), []);
  return [fb, show];
}

/** Whether the window is wide enough for tables. */
export function useWide(): boolean {
  const read = () => (typeof window === 'undefined' || typeof window.innerWidth !== 'number' ? true : window.innerWidth >= WIDE_PX);
  const [wide, setWide] = useState(read);
  useEffect(() => {
    const on = () => setWide(read());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return wide;
}

/** Keeps the latest value of a callback for handlers installed once. */
export function useLatest<T>(value: T) {
  const r = useRef(value);
  r.current = value;
  return r;
}

/**
 * A function that stays the same across renders and always calls the latest
 * `fn`: a handler handed to a memoised child without making it draw again.
 * Not for use during rendering (it sees the last committed `fn`).
 */
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const r = useRef(fn);
  useLayoutEffect(() => {
    r.current = fn;
  });
  return useCallback((...args: A) => r.current(...args), []);
}
