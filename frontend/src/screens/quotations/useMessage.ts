// The quotation screens' message line: a result that hides itself after a
// few seconds.
import { useEffect, useRef, useState } from 'react';
import type { Rec } from './quotation';

export const MESSAGE_MS = 3_000;

/** A record member that is an object, or an empty record. */
export const obj = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});

export function useMessage(): [{ ok: boolean; text: string } | null, (ok: boolean, text: string) => void] {
  const [msg, setMsg] = useState<{ ok: boolean; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    msg,
    (ok, text) => {
      setMsg({ ok, text });
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setMsg(null), MESSAGE_MS);
    },
  ];
}
