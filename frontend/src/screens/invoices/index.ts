export { InvoicesPage as default, InvoicesPage } from './InvoicesPage';
