// The few shop settings the frame shows (name, phone, owner, full-screen
// selling), read through the POS data module so the cache and the offline
// copy are shared with the settings screen.
import { useEffect, useState } from 'react';
import { peekCache } from '../services/screen-cache';

export interface ShopHeaderSettings {
  shop_name?: string | null;
  shop_phone?: string | null;
  owner_name?: string | null;
  sell_fullscreen?: boolean | null;
}

function pickSettings(v: unknown): ShopHeaderSettings | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const d = o.data && typeof o.data === 'object' && !('shop_name' in o) ? (o.data as Record<string, unknown>) : o;
  return d as ShopHeaderSettings;
}

async function readSettings(): Promise<ShopHeaderSettings | null> {
  const d = await import('../services/pos-data');
  return pickSettings(await d.fetchPosSettings());
}

/** Re-read whenever `routeKey` changes; failures keep the last value. */
export function useShopSettings(routeKey: string): ShopHeaderSettings | null {
  const [settings, setSettings] = useState<ShopHeaderSettings | null>(() => pickSettings(peekCache('pos-settings')));
  useEffect(() => {
    let live = true;
    readSettings().then(
      (s) => {
        if (live && s) setSettings(s);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [routeKey]);
  return settings;
}

export function shellTitle(s: ShopHeaderSettings | null): { title: string; subtitle: string } {
  const name = typeof s?.shop_name === 'string' ? s.shop_name.trim() : '';
  const phone = typeof s?.shop_phone === 'string' ? s.shop_phone.trim() : '';
  const owner = typeof s?.owner_name === 'string' ? s.owner_name.trim() : '';
  return { title: name || 'আমার দোকান', subtitle: phone || owner };
}
