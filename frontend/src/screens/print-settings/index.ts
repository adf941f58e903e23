import { PrintSettingsScreen } from './PrintSettingsScreen';

export { PrintSettingsScreen };
export default PrintSettingsScreen;
