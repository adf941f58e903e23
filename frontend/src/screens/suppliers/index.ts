export { SuppliersPage as default, SuppliersPage } from './SuppliersPage';
