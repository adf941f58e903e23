// The counter's branch: the list the shop has and the one this machine sells
// from, remembered across visits. A ref follows the choice so async flows
// (a barcode look-up, a hold) use the branch as it is when they run.

import { useCallback, useRef, useState } from 'react';

const BRANCH_KEY = 'pos-active-branch-id';

export interface BranchOption {
  id: number;
  name?: string;
  is_default?: boolean;
}

function readBranch(): number | null {
  try {
    const v = localStorage.getItem(BRANCH_KEY);
    const n = v === null ? NaN : Number(v);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}
function storeBranch(id: number | null) {
  try {
    if (id === null) localStorage.removeItem(BRANCH_KEY);
    else localStorage.setItem(BRANCH_KEY, String(id));
  } catch {
    /* storage unavailable: the choice lasts for this visit */
  }
}

export function useBranch() {
  const [branches, setBranches] = useState<BranchOption[]>([]);
  const [branchId, setBranchId] = useState<number | null>(readBranch);
  const branchRef = useRef(branchId);
  branchRef.current = branchId;

  const choose = useCallback((id: number | null) => {
    setBranchId(id);
    branchRef.current = id;
    storeBranch(id);
  }, []);

  /** Takes the shop's list; a remembered branch that is gone gives way to the default. */
  const takeList = useCallback(
    (list: BranchOption[] | null | undefined) => {
      setBranches(list ?? []);
      if (list?.length && !list.some((b) => b.id === branchRef.current)) choose((list.find((b) => b.is_default) ?? list[0]).id);
    },
    [choose],
  );

  return { branches, branchId, branchRef, choose, takeList };
}
