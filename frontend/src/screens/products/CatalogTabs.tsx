// The categories and brands tabs: lists with a product count each, a search,
// and create/edit/delete through the server.
import { useMemo, useState } from 'react';
import { formatNumber } from '../../lib/format';
import { friendlyErrorText } from '../../lib/friendly-error';
import { createPosBrand, createPosCategory, deletePosCategory, updatePosCategory, type Rec } from '../../services/pos-data';
import { Badge, Banner, Button, Card, EmptyState, Sheet } from '../../ui';

interface TabProps {
  items: Rec[];
  products: Rec[] | null;
  onFeedback: (m: string) => void;
  onChanged: () => void;
}

/** Products per category or brand: the server's count when given, else counted from the list. */
function countOf(item: Rec, products: Rec[] | null, key: 'pos_category_id' | 'pos_brand_id'): number {
  for (const k of ['products_count', 'product_count']) if (typeof item[k] === 'number') return item[k];
  if (!products) return 0;
  let n = 0;
  for (const p of products) if (String(p[key]) === String(item.id)) n++;
  return n;
}

export function CategoriesTab({ items, products, onFeedback, onChanged }: TabProps) {
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Rec | 'new' | null>(null);
  const [name, setName] = useState('');
  const [nameBn, setNameBn] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const shown = (c: Rec) => String(c.name_bn || c.name || '');
  const q = search.trim().toLowerCase();
  const list = useMemo(
    () =>
      items.filter(
        (c) =>
          !q ||
          shown(c).toLowerCase().includes(q) ||
          String(c.name ?? '')
            .toLowerCase()
            .includes(q),
      ),
    [items, q],
  );

  const open = (c: Rec | 'new') => {
    setEditing(c);
    setName(c === 'new' ? '' : String(c.name ?? ''));
    setNameBn(c === 'new' ? '' : String(c.name_bn ?? ''));
    setError('');
  };

  async function save() {
    if (!name.trim()) {
      setError('ক্যাটাগরির নাম লিখুন।');
      return;
    }
    setBusy(true);
    try {
      const res =
        editing === 'new'
          ? await createPosCategory({ name: name.trim(), ...(nameBn.trim() ? { name_bn: nameBn.trim() } : {}) })
          : await updatePosCategory(Number((editing as Rec).id), { name: name.trim(), name_bn: nameBn.trim() || null });
      onFeedback((res as { message?: string })?.message || 'সংরক্ষিত হয়েছে।');
      setEditing(null);
      onChanged();
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
    }
  }

  async function toggle(c: Rec) {
    try {
      const res = await updatePosCategory(Number(c.id), { is_active: c.is_active === false });
      onFeedback((res as { message?: string })?.message || 'সংরক্ষিত হয়েছে।');
      onChanged();
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    }
  }

  async function remove(c: Rec) {
    const n = countOf(c, products, 'pos_category_id');
    if (n > 0) {
      setError(`"${shown(c)}"-এ ${formatNumber(n)}টি পণ্য আছে — আগে পণ্য সরান।`);
      return;
    }
    if (!window.confirm(`"${shown(c)}" মুছে ফেলবেন?`)) return;
    try {
      const res = await deletePosCategory(Number(c.id));
      onFeedback((res as { message?: string })?.message || 'মুছে ফেলা হয়েছে।');
      onChanged();
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    }
  }

  return (
    <div className="pd-tab">
      <div className="pd-toolbar">
        <input
          type="search"
          className="pd-search"
          aria-label="ক্যাটাগরি খুঁজুন"
          placeholder="ক্যাটাগরি খুঁজুন..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <span className="pd-grow" />
        <Button onClick={() => open('new')}>+ নতুন ক্যাটাগরি</Button>
      </div>
      {error && !editing && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      <Card>
        {!list.length ? (
          <EmptyState icon="🗂" title="কোনো ক্যাটাগরি নেই" hint="ক্যাটাগরি যোগ করে পণ্য সাজান" />
        ) : (
          <ul className="pd-chips">
            {list.map((c) => (
              <li key={String(c.id)} data-category-id={String(c.id)}>
                <span className="pd-chip-name">{shown(c)}</span>
                {c.name_bn && c.name ? <small>{String(c.name)}</small> : null}
                <Badge tone="grey">{formatNumber(countOf(c, products, 'pos_category_id'))}টি পণ্য</Badge>
                {c.is_active === false && <Badge tone="amber">নিষ্ক্রিয়</Badge>}
                <Button variant="subtle" onClick={() => open(c)} aria-label={`${shown(c)} এডিট`}>
                  ✎
                </Button>
                <Button variant="subtle" onClick={() => void toggle(c)}>
                  {c.is_active === false ? 'সক্রিয় করুন' : 'নিষ্ক্রিয় করুন'}
                </Button>
                <Button variant="subtle" onClick={() => void remove(c)} aria-label={`${shown(c)} মুছুন`}>
                  🗑
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <Sheet open={!!editing} title={editing === 'new' ? 'নতুন ক্যাটাগরি' : 'ক্যাটাগরি এডিট'} onClose={() => setEditing(null)}>
        <form
          className="pd-form"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          {error && <Banner tone="error">{error}</Banner>}
          <label>
            ক্যাটাগরির নাম *
            <input value={name} onChange={(e) => setName(e.target.value)} autoFocus />
          </label>
          <label>
            বাংলা নাম
            <input value={nameBn} onChange={(e) => setNameBn(e.target.value)} />
          </label>
          <div className="pd-actions">
            <Button variant="subtle" onClick={() => setEditing(null)}>
              বাতিল
            </Button>
            <Button type="submit" disabled={busy}>
              সংরক্ষণ করুন
            </Button>
          </div>
        </form>
      </Sheet>
    </div>
  );
}

export function BrandsTab({ items, products, onFeedback, onChanged }: TabProps) {
  const [search, setSearch] = useState('');
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const q = search.trim().toLowerCase();
  const list = useMemo(
    () =>
      items.filter(
        (b) =>
          !q ||
          String(b.name ?? '')
            .toLowerCase()
            .includes(q),
      ),
    [items, q],
  );

  async function save() {
    if (!name.trim()) {
      setError('ব্র্যান্ডের নাম লিখুন।');
      return;
    }
    setBusy(true);
    try {
      const res = await createPosBrand({ name: name.trim() });
      onFeedback((res as { message?: string })?.message || 'সংরক্ষিত হয়েছে।');
      setAdding(false);
      setName('');
      onChanged();
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="pd-tab">
      <div className="pd-toolbar">
        <input
          type="search"
          className="pd-search"
          aria-label="ব্র্যান্ড খুঁজুন"
          placeholder="ব্র্যান্ড খুঁজুন..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <span className="pd-grow" />
        <Button
          onClick={() => {
            setAdding(true);
            setError('');
          }}
        >
          নতুন ব্র্যান্ড
        </Button>
      </div>
      <Card>
        {!list.length ? (
          <EmptyState icon="🏷" title="কোনো ব্র্যান্ড নেই" hint="ব্র্যান্ড যোগ করে পণ্য ফিল্টার করুন" />
        ) : (
          <ul className="pd-chips">
            {list.map((b) => (
              <li key={String(b.id)}>
                <span className="pd-chip-name">{String(b.name ?? '')}</span>
                <Badge tone="grey">{formatNumber(countOf(b, products, 'pos_brand_id'))}টি পণ্য</Badge>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <Sheet open={adding} title="নতুন ব্র্যান্ড" onClose={() => setAdding(false)}>
        <form
          className="pd-form"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          {error && <Banner tone="error">{error}</Banner>}
          <label>
            ব্র্যান্ডের নাম *
            <input value={name} placeholder="যেমন: Pran, Fresh" onChange={(e) => setName(e.target.value)} autoFocus />
          </label>
          <div className="pd-actions">
            <Button variant="subtle" onClick={() => setAdding(false)}>
              বাতিল
            </Button>
            <Button type="submit" disabled={busy}>
              সংরক্ষণ করুন
            </Button>
          </div>
        </form>
      </Sheet>
    </div>
  );
}
