// Server and store records are read leniently: these two guards are the
// whole of it.

export const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export const listOf = <T = unknown>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** A member as display text: text as it is, a finite number written out, anything else empty. */
export const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** Text, or null when the member is not text or a number (for readers that treat "absent" apart). */
export const optStr = (v: unknown): string | null =>
  typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : null;

/** A member as a number: numbers and numeric text are read, anything else is 0. */
export const num = (v: unknown): number => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
};

/** A nested record member; anything that is not a record reads as an empty one. */
export const rec = (v: unknown): Record<string, unknown> => (isObject(v) ? v : {});

/** A record's id as a list key: text or number as they are, anything else undefined. */
export const keyOf = (v: unknown): string | number | undefined => (typeof v === 'string' || typeof v === 'number' ? v : undefined);
