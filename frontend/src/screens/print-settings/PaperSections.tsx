// The print preference and paper cards: colour, orientation, scale, copies,
// duplex, then paper, A4 format and position, margin, rotation and cutting.

import { readWholeNumber, toBnDigits } from '../../lib/format';
import type { PrintSettings } from '../../receipts/print-settings';
import { Choice, Switch } from './controls';
import { clampFeed, clampMargin } from './logic';

type Props = { s: PrintSettings; patch: (p: Partial<PrintSettings>) => void };

export function PreferenceSection({ s, patch }: Props) {
  const a4 = s.paperType === 'a4';
  return (
    <section className="ps-card">
      <h2>২. POS প্রিন্ট প্রেফারেন্স</h2>
      <Switch checked={s.silentPrint} onChange={(v) => patch({ silentPrint: v })} label="সাইলেন্ট প্রিন্ট (ডায়ালগ ছাড়া)" />
      <Choice
        label="রং"
        value={s.colorMode}
        onChange={(v) => patch({ colorMode: v })}
        options={[
          ['grayscale', 'সাদা-কালো'],
          ['color', 'রঙিন'],
        ]}
      />
      <Choice
        label="দিক"
        value={s.orientation}
        onChange={(v) => patch({ orientation: v })}
        options={[
          ['portrait', 'লম্বালম্বি (Portrait)'],
          ['landscape', 'আড়াআড়ি (Landscape)'],
        ]}
      />
      <Choice
        label="স্কেল"
        value={s.scalePercent}
        onChange={(v) => patch({ scalePercent: v })}
        options={[85, 90, 100, 110].map((n) => [n, `${toBnDigits(n)}%`] as [number, string])}
      />
      <Choice
        label="কপি"
        value={s.copies}
        onChange={(v) => patch({ copies: v })}
        options={[1, 2, 3].map((n) => [n, toBnDigits(n)] as [number, string])}
      />
      {a4 && (
        <Choice
          label="ডুপ্লেক্স"
          value={s.duplex}
          onChange={(v) => patch({ duplex: v })}
          options={[
            ['one_sided', 'একপাশে'],
            ['two_sided', 'দুইপাশে (Two-sided)'],
          ]}
        />
      )}
    </section>
  );
}

export function PaperSection({ s, patch }: Props) {
  const a4 = s.paperType === 'a4';
  return (
    <section className="ps-card">
      <h2>৩. কাগজের মাপ, মার্জিন ও অটো-কাট</h2>
      <Choice
        label="কাগজ"
        value={s.paperType as string}
        onChange={(v) => patch({ paperType: v })}
        options={[
          ['thermal_58', 'থার্মাল ৫৮mm'],
          ['thermal_80', 'থার্মাল ৮০mm'],
          ['a4', 'A4 পেজ'],
        ]}
      />
      {a4 && (
        <Choice
          label="ফরম্যাট"
          value={s.a4Format as string}
          onChange={(v) => patch({ a4Format: v })}
          options={[
            ['full', '📄 পূর্ণাঙ্গ A4 ইনভয়েস'],
            ['slip', '🧾 A4 স্লিপ রসিদ (৮০mm)'],
          ]}
        />
      )}
      {a4 && s.a4Format === 'slip' && (
        <Choice
          label="অবস্থান"
          value={s.a4Position as string}
          onChange={(v) => patch({ a4Position: v })}
          options={[
            ['top-center', 'উপরে মাঝে'],
            ['top-left', 'উপরে বামে'],
            ['landscape-left', 'ল্যান্ডস্কেপ বাম'],
          ]}
        />
      )}
      <label className="ps-num">
        <span className="ps-label">মার্জিন (mm)</span>
        <input
          inputMode="numeric"
          value={toBnDigits(s.marginMm)}
          onChange={(e) => patch({ marginMm: clampMargin(readWholeNumber(e.target.value)) })}
          aria-describedby="ps-margin-range"
        />
        <small id="ps-margin-range">০–২০</small>
      </label>
      <Choice
        label="রোটেশন"
        value={s.rotation}
        onChange={(v) => patch({ rotation: v })}
        options={[0, 90, 180, 270].map((n) => [n, `${toBnDigits(n)}°`] as [number, string])}
      />
      <Switch checked={s.autoCut} onChange={(v) => patch({ autoCut: v })} label="অটো-কাট ফিড" />
      <Switch checked={s.showCutLine} onChange={(v) => patch({ showCutLine: v })} label="কাট লাইন দেখান" />
      <label className="ps-num">
        <span className="ps-label">ফিড স্পেস (mm)</span>
        <input
          type="range"
          min={4}
          max={30}
          value={Math.max(4, s.feedMarginMm)}
          onChange={(e) => patch({ feedMarginMm: clampFeed(Number(e.target.value)) })}
        />
        <input
          inputMode="numeric"
          value={toBnDigits(s.feedMarginMm)}
          onChange={(e) => patch({ feedMarginMm: clampFeed(readWholeNumber(e.target.value)) })}
        />
      </label>
    </section>
  );
}
