// Six months of sales and profit as grouped bars, drawn as plain SVG.
import { formatMoney, formatNumber } from '../../lib/format';
import type { MonthFigure } from '../../services/dashboard-figures';

const W = 640;
const H = 240;
const PAD = { top: 16, right: 12, bottom: 34, left: 64 };

/** A round upper bound for the axis: 1, 2 or 5 times a power of ten. */
export function niceMax(v: number): number {
  if (v <= 0) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  for (const m of [1, 2, 5, 10]) if (m * p >= v) return m * p;
  return 10 * p;
}

export function MonthlyChart({ months }: { months: MonthFigure[] }) {
  const max = niceMax(Math.max(0, ...months.map((m) => Math.max(m.sales, m.profit))));
  const min = Math.min(0, ...months.map((m) => m.profit));
  const span = max - min || 1;
  const plotH = H - PAD.top - PAD.bottom;
  const plotW = W - PAD.left - PAD.right;
  const y = (v: number) => PAD.top + ((max - v) / span) * plotH;
  const slot = plotW / Math.max(1, months.length);
  const bar = Math.min(26, slot / 3.2);
  const ticks = [0, 0.25, 0.5, 0.75, 1].map((f) => max * f);
  return (
    <figure className="nv-chart" aria-label="ছয় মাসের বিক্রয় ও লাভ">
      <svg viewBox={`0 0 ${W} ${H}`} role="img" preserveAspectRatio="xMidYMid meet">
        {ticks.map((t) => (
          <g key={t}>
            <line x1={PAD.left} x2={W - PAD.right} y1={y(t)} y2={y(t)} className="nv-chart-grid" />
            <text x={PAD.left - 8} y={y(t) + 4} textAnchor="end" className="nv-chart-axis">
              {formatNumber(t)}
            </text>
          </g>
        ))}
        {months.map((m, i) => {
          const cx = PAD.left + slot * i + slot / 2;
          const zero = y(0);
          const sTop = y(Math.max(0, m.sales));
          const pv = y(m.profit);
          return (
            <g key={m.month}>
              <rect x={cx - bar - 2} y={sTop} width={bar} height={Math.max(0, zero - sTop)} rx={4} className="nv-chart-sales">
                <title>{`${m.label_bn} — বিক্রয় ${formatMoney(m.sales)}`}</title>
              </rect>
              <rect
                x={cx + 2}
                y={Math.min(pv, zero)}
                width={bar}
                height={Math.abs(zero - pv)}
                rx={4}
                className={m.profit < 0 ? 'nv-chart-loss' : 'nv-chart-profit'}
              >
                <title>{`${m.label_bn} — লাভ ${formatMoney(m.profit)}`}</title>
              </rect>
              <text x={cx} y={H - 12} textAnchor="middle" className="nv-chart-label">
                {m.label_bn}
              </text>
            </g>
          );
        })}
        <line x1={PAD.left} x2={W - PAD.right} y1={y(0)} y2={y(0)} className="nv-chart-base" />
      </svg>
      <figcaption className="nv-chart-legend">
        <span>
          <i className="nv-sw nv-sw-sales" /> বিক্রয়
        </span>
        <span>
          <i className="nv-sw nv-sw-profit" /> লাভ
        </span>
      </figcaption>
    </figure>
  );
}
