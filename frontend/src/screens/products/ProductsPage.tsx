// The products screen: tabs for products, categories, brands and the
// workbook import, chosen by the address's `tab` parameter.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { isDesktopShell } from '../../lib/shell-bridge';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { fetchPosBrands, fetchPosCategories, fetchPosProducts, type Rec } from '../../services/pos-data';
import { Banner } from '../../ui';
import { ImportTab } from '../import/ImportTab';
import { BrandsTab, CategoriesTab } from './CatalogTabs';
import { ProductsTab } from './ProductsTab';
import './products.css';

export type ProductsTabKey = 'products' | 'categories' | 'brands' | 'import';

export const PRODUCT_TABS: ReadonlyArray<{ key: ProductsTabKey; label: string }> = [
  { key: 'products', label: 'পণ্য' },
  { key: 'categories', label: 'ক্যাটাগরি' },
  { key: 'brands', label: 'ব্র্যান্ড' },
  { key: 'import', label: 'ইমপোর্ট / এক্সপোর্ট' },
];

export function tabOf(v: string | null): ProductsTabKey {
  return PRODUCT_TABS.find((t) => t.key === v)?.key ?? 'products';
}

export function ProductsPage({ initialTab }: { initialTab?: ProductsTabKey }) {
  const [params, setParams] = useSearchParams();
  const tab = params.get('tab') ? tabOf(params.get('tab')) : (initialTab ?? 'products');
  const [categories, setCategories] = useState<Rec[]>([]);
  const [brands, setBrands] = useState<Rec[]>([]);
  const [products, setProducts] = useState<Rec[] | null>(null);
  const [feedback, setFeedback] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const loadLists = useCallback((force = false) => {
    fetchPosCategories({ force })
      .then(setCategories)
      .catch(() => undefined);
    fetchPosBrands({ force })
      .then(setBrands)
      .catch(() => undefined);
  }, []);

  useEffect(() => {
    loadLists();
    // A burst of catalogue changes (an import) reads the lists once.
    let t: ReturnType<typeof setTimeout> | undefined;
    const onUpdate = () => {
      clearTimeout(t);
      t = setTimeout(() => loadLists(), 400);
    };
    window.addEventListener(EV_CATALOG_UPDATED, onUpdate);
    return () => {
      clearTimeout(t);
      window.removeEventListener(EV_CATALOG_UPDATED, onUpdate);
    };
  }, [loadLists]);

  // The category and brand tabs count products from the local list when the server gives no count.
  useEffect(() => {
    if ((tab === 'categories' || tab === 'brands') && isDesktopShell())
      fetchPosProducts()
        .then(setProducts)
        .catch(() => undefined);
  }, [tab]);

  useEffect(() => () => clearTimeout(timer.current), []);
  const onFeedback = useCallback((m: string) => {
    setFeedback(m);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setFeedback(''), 3000);
  }, []);

  const choose = (key: ProductsTabKey) => {
    const next = new URLSearchParams(params);
    next.set('tab', key);
    setParams(next);
  };

  const changed = useCallback(() => loadLists(true), [loadLists]);
  return (
    <div className="pd-screen">
      <nav className="pd-tabs" role="tablist" aria-label="পণ্য">
        {PRODUCT_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={t.key === tab}
            className={t.key === tab ? 'on' : ''}
            data-tab={t.key}
            onClick={() => choose(t.key)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      {feedback && <Banner tone="ok">{feedback}</Banner>}
      {tab === 'products' && <ProductsTab categories={categories} brands={brands} onFeedback={onFeedback} onCatalogChanged={changed} />}
      {tab === 'categories' && <CategoriesTab items={categories} products={products} onFeedback={onFeedback} onChanged={changed} />}
      {tab === 'brands' && <BrandsTab items={brands} products={products} onFeedback={onFeedback} onChanged={changed} />}
      {tab === 'import' && <ImportTab onFeedback={onFeedback} onImported={changed} />}
    </div>
  );
}

export function ProductsImportPage() {
  return <ProductsPage initialTab="import" />;
}

export default ProductsPage;
