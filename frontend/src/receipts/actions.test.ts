import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveReceiptPdf, TEXT_PDF_SAVED } from './actions';
import { sampleInvoice } from './documents';
import { normalizePrintSettings } from './print-settings';

const measure = vi.hoisted(() => vi.fn(async (): Promise<number | null> => 140));
vi.mock('./measure', () => ({ measureDocumentMm: measure }));

describe('saving the receipt as PDF in the desktop shell', () => {
  let invoke: ReturnType<typeof vi.fn>;
  let logged: unknown[][];
  beforeEach(() => {
    logged = [];
    vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void logged.push(a));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    invoke = vi.fn(async (name: string) => {
      if (name === 'pdf_render_html') return '/home/shop/Documents/Nuvark/PDF/rosid-INV-B00P-00002.pdf';
      if (name === 'backup_reveal_file') throw 'ফাইল দেখানো যায়নি: no file manager';
      return null;
    });
    vi.stubGlobal('window', {
      __NUVARK_SHELL__: true,
      __nuvarkInvoke: invoke,
      dispatchEvent: () => true,
      addEventListener: () => undefined,
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('renders the receipt HTML to a PDF and reports success even when showing the file fails', async () => {
    const inv = { ...sampleInvoice(), id: 0 };
    await expect(saveReceiptPdf(inv, { shop_name: 'করিম স্টোর' }, normalizePrintSettings({ paperType: 'a4' }))).resolves.toBe(
      TEXT_PDF_SAVED,
    );
    const render = invoke.mock.calls.find((c) => c[0] === 'pdf_render_html')!;
    expect(render[1].filename).toBe('rosid-INV-B00P-00002.pdf');
    expect(render[1].html).toContain('করিম স্টোর');
    expect(render[1].html).toContain('size:80mm auto'); // the roll receipt, not the A4 page
    expect(render[1].paperType).toBe('thermal_80');
    expect(invoke).toHaveBeenCalledWith('backup_reveal_file', { filePath: '/home/shop/Documents/Nuvark/PDF/rosid-INV-B00P-00002.pdf' });
    expect(logged.some((a) => a[0] === 'desktop reveal export failed')).toBe(true);
  });

  it('renders a 58 mm receipt on 58 mm paper', async () => {
    await saveReceiptPdf({ ...sampleInvoice(), id: 0 }, null, normalizePrintSettings({ paperType: 'thermal_58' }));
    const render = invoke.mock.calls.find((c) => c[0] === 'pdf_render_html')!;
    expect(render[1].paperType).toBe('thermal_58');
    expect(render[1].html).toContain('size:58mm auto');
  });

  it('gives the saved receipt a white border and a page as long as its content', async () => {
    await saveReceiptPdf({ ...sampleInvoice(), id: 0 }, null, normalizePrintSettings({ paperType: 'thermal_80' }));
    const render = invoke.mock.calls.find((c) => c[0] === 'pdf_render_html')!;
    // The roll keeps its width; the content sits 4 mm inside every edge.
    expect(render[1].html).toContain('.wrap{display:flex;justify-content:center;padding:4mm;}');
    expect(render[1].html).toContain('.doc{width:72mm;');
    expect(render[1].contentHeightMm).toBe(140);
    measure.mockResolvedValueOnce(null);
    invoke.mockClear();
    await saveReceiptPdf({ ...sampleInvoice(), id: 0 }, null, normalizePrintSettings({ paperType: 'thermal_80' }));
    expect(invoke.mock.calls.find((c) => c[0] === 'pdf_render_html')![1]).not.toHaveProperty('contentHeightMm');
  });

  it('reports a failed write with its text', async () => {
    invoke.mockImplementation(async (name: string) => {
      if (name === 'pdf_render_html') throw 'PDF লেখা যায়নি: disk full';
      return null;
    });
    await expect(saveReceiptPdf({ ...sampleInvoice(), id: 0 }, null)).rejects.toThrow('PDF লেখা যায়নি: disk full');
    expect(invoke).not.toHaveBeenCalledWith('backup_reveal_file', expect.anything());
  });
});
