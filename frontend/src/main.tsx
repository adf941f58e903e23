import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import './styles.css';
import { App, router } from './App';
import { boot } from './boot';
import { openStartPageEarly } from './shell/EntryRedirect';

// The boot step starts at once. Opened at "/", the desktop program's first
// render waits for where it goes (the stored session, the start page; the
// loading splash stays meanwhile) so that it draws the start page itself;
// otherwise it draws at once and the route guards wait for the session.
void boot().catch((err) => console.error('desktop boot failed', err));
const root = createRoot(document.getElementById('root')!);
const draw = () =>
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
if (/^#?\/?$/.test(location.hash)) {
  void openStartPageEarly((target) => router.navigate(target, { replace: true }))
    .catch((err) => console.error('opening the start page failed', err))
    .finally(draw);
} else {
  draw();
}
