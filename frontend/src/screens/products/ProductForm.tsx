// The product form (create and edit) in a panel over the list. Offline, a
// save becomes a queued mutation; the picture needs the server.
import { useEffect, useMemo, useRef, useState } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { isOfflineMode } from '../../services/desktop-data';
import { createPosProduct, updatePosProduct, type Rec } from '../../services/pos-data';
import { deletePosProductImage, uploadPosProductImage } from '../../services/pos-data/products';
import { Banner, Button, Sheet } from '../../ui';
import { buildProductPayload, emptyForm, formFromProduct, UNIT_GROUPS, type ProductForm as Form } from './form';

/** A picture address from the server, used only when it is a web or inline image address. */
export function safeImageUrl(v: unknown): string | null {
  return typeof v === 'string' && /^(https?:\/\/|data:image\/(png|jpe?g|webp|gif);)/i.test(v.trim()) ? v.trim() : null;
}

export const TEXT_IMAGE_UPLOADING = 'ছবি আপলোড...';
const NO_BARCODE_NOTE = 'বারকোড না দিলে সেভে ইউনিক ১৩-অঙ্কের কোড তৈরি হবে — পরে এডিট থেকে পরিবর্তন করা যাবে।';

interface Props {
  product: Rec | null;
  categories: Rec[];
  brands: Rec[];
  onClose: () => void;
  onSaved: (message: string) => void;
}

export function ProductFormPanel({ product, categories, brands, onClose, onSaved }: Props) {
  const original = useMemo(() => (product ? formFromProduct(product) : null), [product]);
  const [form, setForm] = useState<Form>(() => original ?? emptyForm());
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<'' | 'saving' | 'image'>('');
  const [picture, setPicture] = useState<File | null>(null);
  const [removePicture, setRemovePicture] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  useEffect(() => nameRef.current?.focus(), []);

  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const text = (key: keyof Form) => ({
    value: String(form[key]),
    onChange: (e: React.ChangeEvent<HTMLInputElement>) => set(key, e.target.value as never),
  });

  async function save() {
    if (busy) return;
    setError('');
    const built = buildProductPayload(form, original);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    setBusy('saving');
    try {
      const id = product ? Number(product.id) : null;
      const res = (id !== null ? await updatePosProduct(id, built.payload) : await createPosProduct(built.payload)) as {
        message?: string;
        data?: Rec;
      };
      const saved = (res?.data ?? {}) as Rec;
      let message = typeof res?.message === 'string' && res.message ? res.message : 'সংরক্ষিত হয়েছে।';
      if (id === null && !form.barcode.trim() && typeof saved.barcode === 'string' && saved.barcode)
        message = `পণ্য যোগ হয়েছে · বারকোড ${saved.barcode}`;
      const targetId = id ?? (typeof saved.id === 'number' ? saved.id : null);
      if ((picture || removePicture) && targetId !== null) {
        setBusy('image');
        const pic = picture ? await uploadPosProductImage(targetId, picture, picture.name) : await deletePosProductImage(targetId);
        if (pic?.message) message = `${message} · ${pic.message}`;
      }
      onSaved(message);
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
      setBusy('');
    }
  }

  const offline = isOfflineMode();
  const pictureUrl = safeImageUrl(product?.image_url);
  const hasPicture = !!pictureUrl && !removePicture;
  return (
    <Sheet open title={product ? 'পণ্য এডিট' : 'নতুন পণ্য'} onClose={onClose}>
      <form
        className="pd-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        {error && <Banner tone="error">{error}</Banner>}
        <label>
          নাম *
          <input ref={nameRef} name="name" {...text('name')} maxLength={255} />
        </label>
        <div className="pd-grid">
          <label>
            ক্যাটাগরি
            <select name="pos_category_id" value={form.pos_category_id} onChange={(e) => set('pos_category_id', e.target.value)}>
              <option value="">— নির্বাচন —</option>
              {categories.map((c) => (
                <option key={String(c.id)} value={String(c.id)}>
                  {String(c.name_bn || c.name || '')}
                </option>
              ))}
            </select>
          </label>
          <label>
            ব্র্যান্ড
            <select name="pos_brand_id" value={form.pos_brand_id} onChange={(e) => set('pos_brand_id', e.target.value)}>
              <option value="">— নির্বাচন —</option>
              {brands.map((b) => (
                <option key={String(b.id)} value={String(b.id)}>
                  {String(b.name ?? '')}
                </option>
              ))}
            </select>
          </label>
          <label>
            বারকোড
            <input name="barcode" placeholder="স্ক্যান বা টাইপ করুন" {...text('barcode')} />
            <small>খালি রাখলে স্বয়ংক্রিয় তৈরি হবে</small>
          </label>
          <label>
            SKU
            <input name="sku" {...text('sku')} />
          </label>
          <label>
            ক্রয়মূল্য (৳)
            <input name="purchase_price" inputMode="numeric" {...text('purchase_price')} />
          </label>
          <label>
            বিক্রয়মূল্য (৳) *
            <input name="selling_price" inputMode="numeric" {...text('selling_price')} />
          </label>
          <label>
            পাইকারি মূল্য (৳)
            <input name="wholesale_price" inputMode="numeric" {...text('wholesale_price')} />
          </label>
          <label>
            ইউনিটের ধরন
            <select name="unit" value={form.unit} onChange={(e) => set('unit', e.target.value)}>
              {UNIT_GROUPS.map((g) => (
                <optgroup key={g.label} label={g.label}>
                  {g.units.map(([code, label]) => (
                    <option key={code} value={code}>
                      {label}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
          </label>
          <label>
            স্টক পরিমাণ *
            <input name="stock" inputMode="numeric" {...text('stock')} />
          </label>
          <label>
            কম স্টক সতর্কতা
            <input name="low_stock_threshold" inputMode="numeric" {...text('low_stock_threshold')} />
          </label>
        </div>
        <label className="pd-check">
          <input
            type="checkbox"
            name="is_online_visible"
            checked={form.is_online_visible}
            onChange={(e) => set('is_online_visible', e.target.checked)}
          />
          🌐 অনলাইন স্টোরে প্রদর্শন করুন
        </label>
        {!form.is_online_visible && <small className="pd-note">অনলাইন স্টোরে লুকানো পণ্য শুধু দোকানে বিক্রি হবে।</small>}
        {!product && <small className="pd-note">{NO_BARCODE_NOTE}</small>}
        <fieldset className="pd-picture" disabled={offline}>
          <legend>ছবি</legend>
          {offline && <small className="pd-note">ছবি আপলোড করতে অনলাইনে যান।</small>}
          {hasPicture && !picture && (
            <div className="pd-picture-row">
              <img src={pictureUrl!} alt="" className="pd-thumb" />
              <Button variant="subtle" onClick={() => setRemovePicture(true)}>
                ছবি মুছুন
              </Button>
            </div>
          )}
          <input
            type="file"
            accept="image/png,image/jpeg,image/webp,image/gif"
            onChange={(e) => {
              setPicture(e.target.files?.[0] ?? null);
              setRemovePicture(false);
            }}
          />
        </fieldset>
        <div className="pd-actions">
          <Button variant="subtle" onClick={onClose} disabled={!!busy}>
            বাতিল
          </Button>
          <Button type="submit" disabled={!!busy}>
            {busy === 'image' ? TEXT_IMAGE_UPLOADING : busy === 'saving' ? 'সংরক্ষণ হচ্ছে…' : 'সংরক্ষণ করুন'}
          </Button>
        </div>
      </form>
    </Sheet>
  );
}
