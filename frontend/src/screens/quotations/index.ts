export { QuotationsScreen, default } from './QuotationsScreen';
