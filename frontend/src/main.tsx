import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import './styles.css';
import { App } from './App';
import { boot } from './boot';

// The boot step starts at once and the first screen does not wait for it:
// the entry page and the route guards wait for the stored session
// themselves, so React's first render overlaps the vault read.
void boot().catch((err) => console.error('desktop boot failed', err));
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
