export { BarcodePage } from './BarcodePage';
export { default } from './BarcodePage';
