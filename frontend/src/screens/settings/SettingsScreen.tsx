// The settings screen: a tab bar over the settings of the shop (kept on the
// server) and of this machine (printer, theme, start page, export folders).
import { useSearchParams } from 'react-router-dom';
import { PrintSettingsScreen } from '../print-settings';
import { AppTab, ThemeTab } from './DeviceSettingsTabs';
import { ShopSettingsPanel } from './ShopSettingsTabs';
import { SETTINGS_TABS, tabFromSearch, type SettingsTab } from './tabs';
import './settings.css';

function TabBody({ tab }: { tab: SettingsTab }) {
  if (tab === 'printer') return <PrintSettingsScreen />;
  if (tab === 'theme') return <ThemeTab />;
  if (tab === 'app') return <AppTab />;
  return <ShopSettingsPanel tab={tab} />;
}

export function SettingsScreen() {
  const [params, setParams] = useSearchParams();
  const tab = tabFromSearch(params.toString());
  const choose = (key: SettingsTab) => {
    const next = new URLSearchParams(params);
    next.set('tab', key);
    setParams(next);
  };
  const current = SETTINGS_TABS.find((t) => t.key === tab)!;
  return (
    <div className="st-screen">
      <nav className="st-tabs" role="tablist" aria-label="সেটিংস">
        {SETTINGS_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={t.key === tab}
            className={t.key === tab ? 'on' : ''}
            data-tab={t.key}
            onClick={() => choose(t.key)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <div role="tabpanel" aria-label={current.label}>
        <TabBody tab={tab} />
      </div>
    </div>
  );
}

export default SettingsScreen;
