// Controls the back-office screens share: tabs, a labelled field, the money
// field, a filter chip, the pager, the feedback line and a form's footer.

import type { ReactNode } from 'react';
import { Button } from './Button';
import { digitsOnly, formatCount, toBnDigits } from '../lib/format';
import type { Feedback } from './hooks';
import './backoffice.css';

export function Tabs<T extends string>({
  tabs,
  value,
  onChange,
}: {
  tabs: { id: T; label: string }[];
  value: T;
  onChange: (t: T) => void;
}) {
  return (
    <div className="bk-tabs" role="tablist">
      {tabs.map((t) => (
        <button
          key={t.id}
          type="button"
          role="tab"
          data-tab={t.id}
          aria-selected={t.id === value}
          className={`bk-tab${t.id === value ? ' bk-tab-on' : ''}`}
          onClick={() => onChange(t.id)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

export function Field({ label, children, hint }: { label: string; children: ReactNode; hint?: ReactNode }) {
  return (
    <label className="bk-field">
      <span className="bk-field-label">{label}</span>
      {children}
      {hint && <span className="bk-field-hint">{hint}</span>}
    </label>
  );
}

/** A whole-taka field: keeps digits only, shows Bengali digits. */
export function AmountInput(props: {
  value: string;
  onChange: (digits: string) => void;
  label: string;
  autoFocus?: boolean;
  placeholder?: string;
  onEnter?: () => void;
}) {
  return (
    <label className="bo-field">
      <span>{props.label}</span>
      <input
        inputMode="numeric"
        value={toBnDigits(props.value)}
        placeholder={props.placeholder}
        data-autofocus={props.autoFocus ? true : undefined}
        onChange={(e) => props.onChange(digitsOnly(e.target.value).slice(0, 13))}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing && props.onEnter) {
            e.preventDefault();
            props.onEnter();
          }
        }}
      />
    </label>
  );
}

export function Chip(props: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={`bo-chip${props.active ? ' bo-chip-on' : ''}`} aria-pressed={props.active} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function PageNav({ page, lastPage, onPage }: { page: number; lastPage: number; onPage: (p: number) => void }) {
  return (
    <>
      <button type="button" className="nv-btn nv-btn-subtle" disabled={page <= 1} onClick={() => onPage(page - 1)} aria-label="আগের পাতা">
        ‹
      </button>
      <span>
        {toBnDigits(page)} / {toBnDigits(lastPage)}
      </span>
      <button
        type="button"
        className="nv-btn nv-btn-subtle"
        disabled={page >= lastPage}
        onClick={() => onPage(page + 1)}
        aria-label="পরের পাতা"
      >
        ›
      </button>
    </>
  );
}

/**
 * Pages of a list. Given a `total` (and the `unit` it counts), the count shows
 * beside the arrows and stays when there is one page; without it, a list of
 * one page shows no pager.
 */
export function Pager({
  page,
  lastPage,
  onPage,
  total,
  unit = '',
}: {
  page: number;
  lastPage: number;
  onPage: (p: number) => void;
  total?: number;
  unit?: string;
}) {
  if (total === undefined) {
    if (lastPage <= 1) return null;
    return (
      <div className="bk-pager">
        <PageNav page={page} lastPage={lastPage} onPage={onPage} />
      </div>
    );
  }
  return (
    <div className="bo-pager">
      <span className="bo-muted">
        মোট {formatCount(total)} {unit}
      </span>
      {lastPage > 1 && (
        <span className="bo-pager-nav">
          <PageNav page={page} lastPage={lastPage} onPage={onPage} />
        </span>
      )}
    </div>
  );
}

export function FeedbackLine({ fb }: { fb: Feedback | null }) {
  if (!fb) return null;
  return (
    <div className={`bo-feedback bo-feedback-${fb.tone}`} role={fb.tone === 'error' ? 'alert' : 'status'}>
      {fb.text}
    </div>
  );
}

/**
 * The end of a form: its error line (when there is one) and the save button,
 * which is disabled and shows `busyLabel` while the form is being saved.
 */
export function FormFooter({
  error,
  busy,
  label,
  busyLabel,
  saveTestId,
}: {
  error: string;
  busy: boolean;
  label: string;
  busyLabel: string;
  saveTestId: string;
}) {
  return (
    <>
      {error && (
        <div className="bk-error" role="alert" data-testid="form-error">
          {error}
        </div>
      )}
      <div className="bk-actions">
        <Button type="submit" data-testid={saveTestId} disabled={busy}>
          {busy ? busyLabel : label}
        </Button>
      </div>
    </>
  );
}
