export { ReportsScreen, default } from './ReportsScreen';
