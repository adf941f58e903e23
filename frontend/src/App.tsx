import { HashRouter, Route, Routes } from 'react-router-dom';

function Home() {
  return (
    <main className="home">
      <img src="/logo.svg" alt="Nuvark POS" height={40} />
      <h1>Nuvark POS</h1>
      <p>স্মার্ট পয়েন্ট অব সেল</p>
    </main>
  );
}

export function App() {
  return (
    <HashRouter>
      <Routes>
        <Route path="*" element={<Home />} />
      </Routes>
    </HashRouter>
  );
}
