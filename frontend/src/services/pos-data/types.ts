// Records and answers the data module's operations share.

// Server records are read leniently; screens pick the members they know.
export type Rec = Record<string, unknown>;
export interface PageMeta {
  current_page: number;
  last_page: number;
  per_page: number;
  total: number;
  [k: string]: unknown;
}
export interface PageOf<T> {
  data: T[];
  meta: PageMeta;
  counts?: Rec;
}
export interface SaveAnswer<T = Rec> {
  message: string;
  data: T;
}

export const POS = '/api/v1/softwares/pos';
