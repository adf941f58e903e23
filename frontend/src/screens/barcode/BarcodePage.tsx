// The barcode label and sticker studio: pick products into a print queue,
// choose a layout and what each sticker carries, see one sticker, print them
// all through the silent print path.
import { useEffect, useMemo, useState } from 'react';
import { formatMoney, formatNumber, toBnDigits } from '../../lib/format';
import { friendlyErrorText } from '../../lib/friendly-error';
import { code128DataUri } from '../../receipts/barcode';
import { cachedShopSettings, documentOptions, printDocument } from '../../receipts/print';
import { readPrintSettings } from '../../receipts/print-settings';
import { fetchPosProducts, fetchPosSettings, peekPosProducts, type Rec } from '../../services/pos-data';
import { Badge, Banner, Button, Card } from '../../ui';
import {
  buildLabelDocument,
  DEFAULT_OPTIONS,
  expandQueue,
  LAYOUTS,
  layoutOf,
  MAX_PER_PRINT,
  previewLook,
  priceText,
  queueAdd,
  queueRemove,
  queueSet,
  queueStep,
  queueTotal,
  stickerCode,
  TEXT_NO_CODE,
  TEXT_TOO_MANY,
  type QueueEntry,
  type StickerOptions,
} from './labels';
import './barcode.css';

const STEPS = [-1, 1, 5, 10, 20];

function initialShopName(): string {
  const s = cachedShopSettings();
  const n = typeof s?.shop_name === 'string' ? s.shop_name.trim() : '';
  return n || DEFAULT_OPTIONS.shopName;
}

export function BarcodePage() {
  const [products, setProducts] = useState<Rec[]>(() => peekPosProducts() ?? []);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState('');
  const [queue, setQueue] = useState<QueueEntry[]>([]);
  const [opts, setOpts] = useState<StickerOptions>(() => ({ ...DEFAULT_OPTIONS, shopName: initialShopName() }));
  const [printing, setPrinting] = useState(false);
  const [message, setMessage] = useState<{ tone: 'ok' | 'error' | 'warn'; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    fetchPosProducts()
      .then((list) => live && setProducts(list))
      .catch((err) => console.error('label products read failed:', err))
      .finally(() => live && setLoading(false));
    fetchPosSettings()
      .then((s) => {
        const n = typeof s?.shop_name === 'string' ? s.shop_name.trim() : '';
        if (live && n) setOpts((o) => ({ ...o, shopName: n }));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const q = search.trim().toLowerCase();
  const matches = useMemo(() => {
    const out: Rec[] = [];
    for (const p of products) {
      if (out.length >= 40) break;
      if (
        !q ||
        String(p.name ?? '')
          .toLowerCase()
          .includes(q) ||
        String(p.barcode ?? '')
          .toLowerCase()
          .includes(q) ||
        String(p.sku ?? '')
          .toLowerCase()
          .includes(q)
      )
        out.push(p);
    }
    return out;
  }, [products, q]);

  const total = queueTotal(queue);
  const queued = new Set(queue.map((e) => String(e.product.id)));
  const set = <K extends keyof StickerOptions>(k: K, v: StickerOptions[K]) => setOpts((o) => ({ ...o, [k]: v }));
  const previewProduct = queue[0]?.product ?? products.find((p) => stickerCode(p)) ?? null;
  const layout = layoutOf(opts.layout);

  async function print() {
    if (!total || printing) return;
    if (total > MAX_PER_PRINT) {
      setMessage({ tone: 'error', text: TEXT_TOO_MANY });
      return;
    }
    setPrinting(true);
    setMessage(null);
    try {
      const stickers = expandQueue(queue);
      const html = buildLabelDocument(stickers, opts, documentOptions().fontBase);
      const settings = readPrintSettings();
      // A4 sheets go out on A4 whatever the receipt paper is; rolls use the machine's paper.
      await printDocument(html, layout.kind === 'a4' ? { ...settings, paperType: 'a4', orientation: 'portrait' } : settings);
      setMessage({ tone: 'ok', text: `${toBnDigits(stickers.length)}টি স্টিকার প্রিন্টে পাঠানো হয়েছে।` });
    } catch (err) {
      setMessage({ tone: 'error', text: friendlyErrorText(err, 'generic') });
    } finally {
      setPrinting(false);
    }
  }

  return (
    <div className="bc-screen">
      <header className="bc-head">
        <h1>বারকোড লেবেল ও স্টিকার স্টুডিও</h1>
        <Button onClick={() => void print()} disabled={!total || printing} data-action="print-top">
          স্টিকার প্রিন্ট করুন ({toBnDigits(total)}টি)
        </Button>
      </header>
      {message && (
        <Banner tone={message.tone} onClose={() => setMessage(null)}>
          {message.text}
        </Banner>
      )}
      <div className="bc-cols">
        <div className="bc-left">
          <Card title={`${formatNumber(products.length)}টি পণ্য`}>
            <input
              type="search"
              className="pd-search bc-search"
              aria-label="পণ্য খুঁজুন"
              placeholder="পণ্যের নাম, বারকোড বা SKU দিয়ে খুঁজুন..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            {!matches.length ? (
              <p className="bc-empty">{loading ? 'লোড হচ্ছে…' : 'কোনো পণ্য পাওয়া যায়নি'}</p>
            ) : (
              <ul className="bc-picker">
                {matches.map((p) => {
                  const code = stickerCode(p);
                  return (
                    <li key={String(p.id)} data-product-id={String(p.id)}>
                      <div className="bc-pname">{String(p.name ?? '')}</div>
                      <div className="bc-pmeta">
                        {formatMoney(p.selling_price ?? p.price)} · <code>{code ?? `ID: ${String(p.id)}`}</code>
                      </div>
                      {code ? (
                        <Button variant="subtle" onClick={() => setQueue((qq) => queueAdd(qq, p, 1))} data-action="queue-add">
                          {queued.has(String(p.id)) ? '+ আরও যোগ' : '+ কিউতে নিন'}
                        </Button>
                      ) : (
                        <Badge tone="amber" title={TEXT_NO_CODE}>
                          কোড নেই
                        </Badge>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </Card>
          <Card
            title={`প্রিন্ট কিউ (${toBnDigits(queue.length)}টি আইটেম)`}
            action={
              queue.length ? (
                <span className="bc-qhead">
                  মোট {toBnDigits(total)}টি স্টিকার
                  <Button variant="subtle" onClick={() => setQueue([])}>
                    কিউ খালি করুন
                  </Button>
                </span>
              ) : undefined
            }
          >
            {!queue.length ? (
              <div className="bc-empty">
                <p>প্রিন্ট কিউ বর্তমানে খালি</p>
                <small>উপরের তালিকা থেকে পণ্যের পাশে "+ কিউতে নিন" বাটনে চাপুন</small>
              </div>
            ) : (
              <ul className="bc-queue">
                {queue.map((e) => (
                  <li key={String(e.product.id)} data-queue-id={String(e.product.id)}>
                    <span className="bc-pname">{String(e.product.name ?? '')}</span>
                    <span className="bc-steps">
                      {STEPS.map((s) => (
                        <button key={s} type="button" onClick={() => setQueue((qq) => queueStep(qq, e.product.id, s))}>
                          {s < 0 ? '−' : `+${toBnDigits(s)}`}
                        </button>
                      ))}
                      <input
                        aria-label="স্টিকার সংখ্যা"
                        inputMode="numeric"
                        value={String(e.qty)}
                        onChange={(ev) => setQueue((qq) => queueSet(qq, e.product.id, ev.target.value))}
                      />
                      <button type="button" title="কিউ থেকে মুছুন" onClick={() => setQueue((qq) => queueRemove(qq, e.product.id))}>
                        ✕
                      </button>
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </Card>
        </div>
        <div className="bc-right">
          <Card title="লেআউট">
            <div className="bc-layouts">
              {LAYOUTS.map((l) => (
                <button
                  key={l.id}
                  type="button"
                  className={opts.layout === l.id ? 'on' : ''}
                  data-layout={l.id}
                  onClick={() => set('layout', l.id)}
                >
                  <b>{l.label}</b>
                  <small>{l.description}</small>
                  <Badge tone={l.kind === 'a4' ? 'green' : 'blue'}>{l.kind === 'a4' ? 'A4 শিট' : 'রোল'}</Badge>
                </button>
              ))}
            </div>
            <div className="bc-options">
              <label>
                <input type="checkbox" checked={opts.showShop} onChange={(e) => set('showShop', e.target.checked)} /> দোকানের নাম
              </label>
              <input
                aria-label="দোকানের নাম"
                value={opts.shopName}
                disabled={!opts.showShop}
                onChange={(e) => set('shopName', e.target.value)}
              />
              <label>
                <input type="checkbox" checked={opts.showName} onChange={(e) => set('showName', e.target.checked)} /> পণ্যের নাম
              </label>
              <label>
                <input type="checkbox" checked={opts.showPrice} onChange={(e) => set('showPrice', e.target.checked)} /> দাম
              </label>
              <label>
                <input type="checkbox" checked={opts.showCode} onChange={(e) => set('showCode', e.target.checked)} /> কোড লেখা
              </label>
              <label className="bc-tag">
                অতিরিক্ত ট্যাগ বা সাইজ (যেমন: Size: L, Batch: A)
                <input value={opts.customTag} onChange={(e) => set('customTag', e.target.value)} />
              </label>
            </div>
          </Card>
          <Card title="প্রিভিউ">
            {previewProduct ? (
              <StickerPreview product={previewProduct} opts={opts} />
            ) : (
              <p className="bc-empty">প্রিভিউ দেখার জন্য পণ্য সিলেক্ট করুন</p>
            )}
            <p className="bc-ready">{total ? `কিউতে মোট ${toBnDigits(total)}টি স্টিকার রেডি` : 'বাম থেকে পণ্য কিউতে যোগ করে প্রিন্ট করুন'}</p>
            <Button onClick={() => void print()} disabled={!total || printing} data-action="print">
              {printing ? 'প্রিন্ট হচ্ছে…' : 'স্টিকার প্রিন্ট শুরু করুন'}
            </Button>
          </Card>
        </div>
      </div>
    </div>
  );
}

function StickerPreview({ product, opts }: { product: Rec; opts: StickerOptions }) {
  const small = opts.layout === 'thermal_38x25';
  const code = stickerCode(product);
  const uri = code ? code128DataUri(code, previewLook(opts)) : null;
  const shop = opts.shopName.trim();
  const tag = opts.customTag.trim();
  return (
    <div
      className={`bc-preview${small ? ' small' : ''}`}
      style={{ width: small ? 180 : 230, minHeight: small ? 120 : 145 }}
      data-testid="sticker-preview"
    >
      {opts.showShop && shop && <div className="shop">{shop}</div>}
      {opts.showName && <div className="name">{String(product.name ?? '')}</div>}
      {uri ? <img src={uri} alt={code ?? ''} className="bc-img" /> : <div className="bc-text">{code ?? TEXT_NO_CODE}</div>}
      {opts.showPrice && <div className="price">{priceText(product.selling_price ?? product.price)}</div>}
      {tag && <div className="tag">{tag}</div>}
    </div>
  );
}

export default BarcodePage;
