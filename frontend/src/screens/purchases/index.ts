export { PurchasesPage as default, PurchasesPage } from './PurchasesPage';
