export { HalkhataPage as default, HalkhataPage } from './HalkhataPage';
