// The settings screen: a tab bar over the settings of the shop and of this
// machine. The printer tab is the machine's print settings; the tabs that
// edit the shop record on the server say where to change them for now.
import { useSearchParams } from 'react-router-dom';
import { PrintSettingsScreen } from '../print-settings';
import { openHub } from '../../shell/Header';
import { Button, Card } from '../../ui';
import { SETTINGS_TABS, tabFromSearch, type SettingsTab } from './tabs';
import './settings.css';

function HubNotice({ label }: { label: string }) {
  return (
    <div className="st-notice">
      <Card>
        <h2>{label}</h2>
        <p>এই সেটিংস এখন Nuvark Hub থেকে পরিবর্তন করুন — ইন্টারনেট সংযোগসহ ব্রাউজারে খুলুন।</p>
        <Button onClick={() => void openHub()}>Nuvark Hub খুলুন</Button>
      </Card>
    </div>
  );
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
        {tab === 'printer' ? <PrintSettingsScreen /> : <HubNotice label={current.label} />}
      </div>
    </div>
  );
}

export default SettingsScreen;
