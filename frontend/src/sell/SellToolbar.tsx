// The row above the product grid: the search box that also takes typed and
// scanned codes, the counter's buttons, and the branch, category and brand
// filters.

import { memo, type RefObject } from 'react';
import { formatCount } from '../lib/format';
import type { BrandOption, CategoryTab } from './catalog';
import type { PricingTier } from './types';
import type { BranchOption } from './useBranch';

export interface SellToolbarProps {
  searchRef: RefObject<HTMLInputElement | null>;
  search: string;
  onSearch: (text: string) => void;
  /** Enter in the search box: the typed code, already trimmed and non-empty. */
  onCode: (code: string) => void;
  tier: PricingTier;
  onCamera: () => void;
  onToggleTier: () => void;
  onHeld: () => void;
  onReturn: () => void;
  onHelp: () => void;
}

export const SellToolbar = memo(function SellToolbar(p: SellToolbarProps) {
  return (
    <div className="sell-toolbar">
      <input
        ref={p.searchRef}
        className="sell-search-input"
        data-testid="sell-search"
        placeholder="পণ্যের নাম, বারকোড বা SKU… (F2)"
        value={p.search}
        onChange={(e) => p.onSearch(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
          e.preventDefault();
          const code = p.search.trim();
          p.onSearch('');
          if (code) p.onCode(code);
        }}
        autoComplete="off"
      />
      <button type="button" className="sell-btn" onClick={p.onCamera} title="ক্যামেরা">
        📷
      </button>
      <button type="button" className={`sell-btn${p.tier === 'wholesale' ? ' is-on' : ''}`} onClick={p.onToggleTier}>
        {p.tier === 'wholesale' ? 'পাইকারি' : 'খুচরা'} <kbd>F3</kbd>
      </button>
      <button type="button" className="sell-btn" onClick={p.onHeld}>
        হোল্ড বিল <kbd>F8</kbd>
      </button>
      <button type="button" className="sell-btn" onClick={p.onReturn}>
        রিটার্ন
      </button>
      <button type="button" className="sell-btn" onClick={p.onHelp} title="কিবোর্ড শর্টকাট (F1)">
        ?
      </button>
    </div>
  );
});

export interface SellFiltersProps {
  branches: BranchOption[];
  branchId: number | null;
  onBranch: (id: number | null) => void;
  productCount: number;
  tabs: CategoryTab[];
  category: number | null;
  onCategory: (id: number | null) => void;
  brands: BrandOption[];
  brand: number | null;
  onBrand: (id: number | null) => void;
}

export const SellFilters = memo(function SellFilters(p: SellFiltersProps) {
  return (
    <div className="sell-filters">
      {p.branches.length > 1 && (
        <select value={p.branchId ?? ''} onChange={(e) => p.onBranch(e.target.value === '' ? null : Number(e.target.value))}>
          {p.branches.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name ?? `শাখা ${b.id}`}
            </option>
          ))}
        </select>
      )}
      <div className="sell-tabs">
        <button type="button" className={p.category === null ? 'is-on' : ''} onClick={() => p.onCategory(null)}>
          সব ({formatCount(p.productCount)})
        </button>
        {p.tabs.map((t) => (
          <button key={t.id} type="button" className={p.category === t.id ? 'is-on' : ''} onClick={() => p.onCategory(t.id)}>
            {t.emoji} {t.label} ({formatCount(t.count)})
          </button>
        ))}
      </div>
      <select value={p.brand ?? ''} onChange={(e) => p.onBrand(e.target.value === '' ? null : Number(e.target.value))}>
        <option value="">সব ব্র্যান্ড</option>
        <option value="-1">ব্র্যান্ড নেই</option>
        {p.brands.map((b) => (
          <option key={b.id} value={b.id}>
            {b.name}
          </option>
        ))}
      </select>
    </div>
  );
});
