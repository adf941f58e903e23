// The sale invoice as the counter stores it and the receipts print and show
// it: one record from the local store or the server. Members beyond the id
// are read leniently (older records and the server differ in what they carry).

export interface InvoiceItem {
  id?: number;
  pos_product_id: number;
  product_name?: string;
  quantity: number;
  returned_quantity?: number;
  unit_price?: number;
  discount?: number;
  line_total?: number;
}

export interface SaleInvoice {
  /** The server's id; 0 while the sale is only in the local queue. */
  id: number;
  local_id?: string | null;
  invoice_number?: string;
  status?: string;
  payment_method?: string;
  subtotal?: number;
  discount?: number;
  tax_amount?: number;
  total?: number;
  paid_amount?: number;
  customer_name?: string | null;
  customer_phone?: string | null;
  customer_email?: string | null;
  customer_due_balance?: number | null;
  is_archived?: boolean;
  created_at?: string;
  pos_branch_id?: number | null;
  items?: InvoiceItem[];
  meta?: unknown;
  [key: string]: unknown;
}
