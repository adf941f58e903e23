export { ExpensesPage as default, ExpensesPage } from './ExpensesPage';
