// The back-office paths the screens call, under /api/v1/softwares/pos and
// /api/v1: one file per feature.
import type { DB } from '../db.js';
import { HttpError, type Router } from '../http.js';
import { registerProducts } from './products.js';
import { registerCustomers } from './customers.js';
import { registerInvoices } from './invoices.js';
import { registerInventory } from './inventory.js';
import { registerBooks } from './books.js';
import { registerQuotations } from './quotations.js';
import { registerSettings } from './settings.js';
import { registerReports } from './reports.js';
import { registerSms } from './sms.js';
import { registerMisc } from './misc.js';

export function registerRoutes(r: Router, db: DB): void {
  registerProducts(r, db);
  registerCustomers(r, db);
  registerInvoices(r, db);
  registerInventory(r, db);
  registerBooks(r, db);
  registerQuotations(r, db);
  registerSettings(r, db);
  registerReports(r, db);
  registerSms(r, db);
  registerMisc(r, db);
}

export { HttpError };
