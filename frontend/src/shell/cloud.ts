// Addresses of the cloud service's own pages (account hub, SMS packs), which
// open in the system browser, and the small reads the header polls.
import { getApiBaseUrl } from '../services/api-base';
import { apiRequest } from '../services/api-client';
import { playOnPageAudio } from '../sell/sounds';

export function cloudPage(path: string): string {
  return `${getApiBaseUrl()}${path}`;
}
export const hubUrl = () => cloudPage('/hub');
export const smsPageUrl = () => cloudPage('/hub/sms');

const num = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v)
    ? v
    : typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))
      ? Number(v)
      : null;

// Answers carry a figure at the top level or under `data`.
function figure(body: unknown, ...keys: string[]): number | null {
  const o = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  const d = (o.data && typeof o.data === 'object' ? o.data : {}) as Record<string, unknown>;
  for (const k of keys) {
    const v = num(o[k]) ?? num(d[k]);
    if (v !== null) return v;
  }
  return null;
}

export async function readSmsBalance(): Promise<number | null> {
  return figure(await apiRequest('/api/v1/sms/balance'), 'balance');
}

export async function readUnreadCount(): Promise<number> {
  return figure(await apiRequest('/api/v1/notifications/unread-count'), 'count', 'unread_count') ?? 0;
}

export interface NotificationEntry {
  id: number | string;
  title_bn: string;
  body_bn: string;
  action_url: string | null;
  read: boolean;
}

export async function readNotifications(): Promise<NotificationEntry[]> {
  const body = (await apiRequest('/api/v1/notifications')) as { data?: unknown } | unknown[];
  const list = Array.isArray(body) ? body : Array.isArray((body as { data?: unknown }).data) ? (body as { data: unknown[] }).data : [];
  return list.map((raw) => {
    const o = (raw ?? {}) as Record<string, unknown>;
    return {
      id: o.id as number | string,
      title_bn: typeof o.title_bn === 'string' ? o.title_bn : '',
      body_bn: typeof o.body_bn === 'string' ? o.body_bn : '',
      action_url: typeof o.action_url === 'string' ? o.action_url : null,
      read: o.is_read === true || o.read === true || (typeof o.read_at === 'string' && o.read_at !== ''),
    };
  });
}

export function markNotificationRead(id: number | string): Promise<unknown> {
  return apiRequest(`/api/v1/notifications/${encodeURIComponent(String(id))}/read`, { method: 'POST', body: {} });
}

export function markAllNotificationsRead(): Promise<unknown> {
  return apiRequest('/api/v1/notifications/read-all', { method: 'POST', body: {} });
}

export async function readPendingStoreOrders(): Promise<number> {
  return figure(await apiRequest('/api/v1/softwares/pos/store-orders/pending-count'), 'count', 'pending') ?? 0;
}

export interface DesktopVersionInfo {
  latest_version: string;
  title_bn?: string | null;
  changelog_bn?: string | null;
  download_url?: string | null;
  is_mandatory?: boolean;
}

export async function readDesktopVersion(): Promise<DesktopVersionInfo | null> {
  const body = (await apiRequest('/api/v1/software/pos/desktop-version')) as Record<string, unknown>;
  const d = (typeof body?.latest_version === 'string' ? body : (body?.data as Record<string, unknown>)) ?? {};
  if (typeof d.latest_version !== 'string') return null;
  return {
    latest_version: d.latest_version,
    title_bn: typeof d.title_bn === 'string' ? d.title_bn : null,
    changelog_bn: typeof d.changelog_bn === 'string' ? d.changelog_bn : null,
    download_url: typeof d.download_url === 'string' ? d.download_url : null,
    is_mandatory: d.is_mandatory === true,
  };
}

/** The notification chime: two falling sine tones. */
export function playChime(): void {
  playOnPageAudio((ctx) => {
    const tone = (freq: number, gain: number, start: number, fallBy: number, stop: number) => {
      const osc = ctx.createOscillator();
      const g = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.value = freq;
      g.gain.setValueAtTime(gain, ctx.currentTime + start);
      g.gain.exponentialRampToValueAtTime(0.001, ctx.currentTime + fallBy);
      osc.connect(g).connect(ctx.destination);
      osc.start(ctx.currentTime + start);
      osc.stop(ctx.currentTime + stop);
    };
    tone(880, 0.12, 0, 0.28, 0.3);
    tone(1320, 0.14, 0.1, 0.45, 0.48);
  });
}

export const SOUND_KEY = 'nuvark_sound_enabled';
export function soundEnabled(): boolean {
  try {
    return localStorage.getItem(SOUND_KEY) !== 'false';
  } catch {
    return true;
  }
}
export function setSoundEnabled(on: boolean): void {
  try {
    localStorage.setItem(SOUND_KEY, on ? 'true' : 'false');
  } catch {
    // the choice lasts for this window only
  }
}
