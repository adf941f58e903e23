// The local store's records as the data service answers them.

export interface LocalProduct {
  id: number;
  name: string;
  sku: string;
  barcode: string | null;
  unit: string | null;
  price: number;
  purchase_price: number;
  stock: number;
  low_stock_threshold?: number;
  pos_category_id: number | null;
  is_active: boolean;
  updated_at: string | null;
  selling_price?: number;
  [k: string]: unknown;
}

export interface LocalCustomer {
  id: number;
  name: string;
  phone: string | null;
  email: string | null;
  due_balance: number;
  updated_at: string | null;
  [k: string]: unknown;
}

export interface LocalInvoice {
  id: number;
  local_id: string;
  invoice_number: string;
  status: string;
  total: number;
  paid_amount: number;
  customer_name: string | null;
  customer_phone: string | null;
  items?: Array<{ pos_product_id: number; product_name: string; quantity: number; line_total: number; [k: string]: unknown }>;
  created_at: string;
  [k: string]: unknown;
}

export interface Page<T> {
  data: T[];
  meta: { current_page: number; last_page: number; per_page: number; total: number; [k: string]: unknown };
  [k: string]: unknown;
}

export interface DesktopPrinter {
  name: string;
  isDefault: boolean;
  isOnline: boolean;
  isShared: boolean;
  portName: string | null;
  driverName: string | null;
  statusText: string;
}

export interface SilentPrintOptions {
  html: string;
  printerName?: string | null;
  paperType?: string;
  landscape?: boolean;
  marginMm?: number;
  copies?: number;
  colorMode?: string;
  duplex?: string;
  scalePercent?: number;
  [k: string]: unknown;
}
