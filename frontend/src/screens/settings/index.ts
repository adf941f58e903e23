import { SettingsScreen } from './SettingsScreen';

export { SettingsScreen };
export { PRINTER_SETTINGS_PATH, SETTINGS_TABS, tabFromSearch } from './tabs';
export default SettingsScreen;
