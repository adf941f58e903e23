export { ProductsPage, ProductsImportPage, PRODUCT_TABS } from './ProductsPage';
export { default } from './ProductsPage';
