// @vitest-environment happy-dom
// The reports screen as the owner reads it: the range it opens with, the
// overview's derived figures, the daily list and typed dates.
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { presetRange } from './presets';

const reads: Array<{ name: string; range: { from?: string; to?: string } }> = [];
let answers: Record<string, unknown> = {};
vi.mock('../../services/pos-data', () => ({
  fetchPosReport: (name: string, range: { from?: string; to?: string }) => {
    reads.push({ name, range });
    return Promise.resolve(answers[name] ?? []);
  },
  fetchPosSettings: () => Promise.resolve({ sms: { email_enabled: false } }),
  downloadPosReportPdf: vi.fn(),
  downloadPosReportExcel: vi.fn(),
  sendPosReportEmail: vi.fn(),
}));

const { ReportsScreen } = await import('./ReportsScreen');

describe('reports screen', () => {
  beforeEach(() => {
    reads.length = 0;
    answers = {};
  });

  it('opens on the overview of the last 30 days with margin and average', async () => {
    answers.overview = {
      sales: 1000,
      invoice_count: 3,
      gross_profit: 250,
      purchases: 750,
      expenses: 100,
      net_profit: 150,
      customer_due: 0,
      supplier_due: 0,
      stock_value: 0,
    };
    render(<ReportsScreen />);
    expect(await screen.findByText('২৫% মার্জিন')).toBeTruthy();
    expect(reads[0]).toEqual({ name: 'overview', range: presetRange('30days') });
    expect(screen.getByText(/গড় ইনভয়েস মূল্য: ৳\s৩৩৩/)).toBeTruthy();
    expect(screen.getByText('চূড়ান্ত মুনাফা')).toBeTruthy();
  });

  it('shows a loss in red words and no margin without sales', async () => {
    answers.overview = { sales: 0, invoice_count: 0, gross_profit: 0, net_profit: -500, expenses: 500 };
    render(<ReportsScreen />);
    expect(await screen.findByText('ক্ষতি')).toBeTruthy();
    expect(screen.queryByText(/মার্জিন/)).toBeNull();
    expect(screen.getByText('সম্পন্ন বিক্রয় রসিদ')).toBeTruthy();
  });

  it('lists only days with sales, newest first', async () => {
    answers['sales-daily'] = [
      { day: '2026-03-01', sales: 500, invoices: 2 },
      { day: '2026-03-02', sales: 0, invoices: 0 },
      { day: '2026-03-03', sales: 900, invoices: 4 },
    ];
    render(<ReportsScreen />);
    fireEvent.click(screen.getByRole('tab', { name: 'দৈনিক বিক্রয়' }));
    expect(await screen.findByText('মোট ২ টি দিন')).toBeTruthy();
    const items = screen.getAllByRole('listitem');
    expect(within(items[0]).getByText('০৩-০৩-২০২৬')).toBeTruthy();
    expect(within(items[1]).getByText('০১-০৩-২০২৬')).toBeTruthy();
  });

  it('a typed date switches to a custom range; an impossible date is not taken', async () => {
    render(<ReportsScreen />);
    await screen.findByText('সার্বিক সারাংশ');
    const from = screen.getByLabelText('হতে:') as HTMLInputElement;
    fireEvent.change(from, { target: { value: '05/03/2026' } });
    expect(screen.getByRole('button', { name: 'বিগত ৩০ দিন' }).getAttribute('aria-pressed')).toBe('false');
    await vi.waitFor(() => expect(reads.at(-1)?.range.from).toBe('2026-03-05'));
    const before = reads.length;
    fireEvent.change(from, { target: { value: '31-02-2026' } });
    fireEvent.blur(from);
    expect(from.value).toBe('০৫-০৩-২০২৬');
    expect(reads.length).toBe(before);
  });
});
