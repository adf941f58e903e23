// Stand-ins for screens that are not in the program yet, and the notice for
// modules that live only in the cloud back office.
import { useLocation } from 'react-router-dom';
import { openHub } from '../../shell/Header';
import { pageTitleFor } from '../../shell/modules';
import { Button, Card } from '../../ui';
import './placeholder.css';

export function PlaceholderPage() {
  const { pathname } = useLocation();
  const { title, subtitle } = pageTitleFor(pathname);
  return (
    <div className="nv-placeholder">
      <Card>
        <h2 className="nv-placeholder-title">{title}</h2>
        {subtitle && <p className="nv-placeholder-sub">{subtitle}</p>}
      </Card>
    </div>
  );
}

export function CloudModulePage() {
  const { pathname } = useLocation();
  const { title } = pageTitleFor(pathname);
  return (
    <div className="nv-placeholder">
      <Card>
        <div className="nv-cloud-icon" aria-hidden="true">
          ☁️
        </div>
        <h2 className="nv-placeholder-title">{title}</h2>
        <p className="nv-placeholder-sub">এই মডিউলটি অনলাইনে Nuvark Hub থেকে পরিচালিত হয় — ইন্টারনেট সংযোগসহ ব্রাউজারে খুলুন।</p>
        <Button onClick={() => void openHub()}>Nuvark Hub খুলুন</Button>
      </Card>
    </div>
  );
}

export default PlaceholderPage;
