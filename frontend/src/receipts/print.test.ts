import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizePrintSettings } from './print-settings';

// Laying a document out needs a browser engine; here each roll measures 123 mm.
const measure = vi.hoisted(() => vi.fn(async (_html: string, _widthMm: number): Promise<number | null> => 123));
vi.mock('./measure', () => ({ measureDocumentMm: measure }));

import { browserPrint, printDocument, printFailureText, silentPrintOptions, TEXT_NO_PRINT_SERVICE } from './print';

const chosen = (name: string) => normalizePrintSettings({ printers: [{ id: 'p', name }], defaultPrinterId: 'p' });

describe('silent print options', () => {
  it.each([
    [chosen('POS-80 (System)'), { printerName: 'POS-80', landscape: false }],
    [
      normalizePrintSettings({}),
      {
        printerName: null,
        paperType: 'thermal_80',
        marginMm: 3,
        copies: 1,
        colorMode: 'grayscale',
        duplex: 'one_sided',
        scalePercent: 100,
      },
    ],
    [normalizePrintSettings({ paperType: 'a4', a4Format: 'slip', a4Position: 'landscape-left' }), { paperType: 'a4', landscape: true }],
    [normalizePrintSettings({ paperType: 'a4', a4Format: 'full', a4Position: 'landscape-left' }), { landscape: false }],
    [normalizePrintSettings({ orientation: 'landscape' }), { landscape: true }],
    [
      normalizePrintSettings({ copies: 9, scalePercent: 150, colorMode: 'color', duplex: 'two_sided' }),
      { copies: 5, scalePercent: 120, colorMode: 'color', duplex: 'two_sided' },
    ],
  ])('%#', (s, want) => {
    expect(silentPrintOptions('<html></html>', s)).toMatchObject({ html: '<html></html>', ...want });
  });
});

describe('printing inside the desktop shell', () => {
  let invoke: ReturnType<typeof vi.fn>;
  let logged: unknown[][];
  beforeEach(() => {
    invoke = vi.fn(async () => null);
    logged = [];
    vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void logged.push(a));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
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

  it('hands the document and the options to the silent print command', async () => {
    await printDocument('<p>x</p>', chosen('POS-80 (System)'));
    const call = invoke.mock.calls.find((c) => c[0] === 'desktop_silent_print_html');
    expect(call?.[1]).toEqual({
      options: {
        contentHeightMm: 123,
        html: '<p>x</p>',
        printerName: 'POS-80',
        paperType: 'thermal_80',
        landscape: false,
        marginMm: 3,
        copies: 1,
        colorMode: 'grayscale',
        duplex: 'one_sided',
        scalePercent: 100,
      },
    });
  });

  it.each([
    { s: normalizePrintSettings({ paperType: 'thermal_80' }), width: 80, height: 123 },
    { s: normalizePrintSettings({ paperType: 'thermal_58' }), width: 58, height: 123 },
    { s: normalizePrintSettings({ paperType: 'a4', a4Format: 'slip' }), width: null, height: undefined },
  ])('roll paper is cut to the laid-out content ($s.paperType)', async ({ s, width, height }) => {
    measure.mockClear();
    await printDocument('<p>x</p>', s);
    const options = invoke.mock.calls.find((c) => c[0] === 'desktop_silent_print_html')?.[1]?.options;
    expect(options?.contentHeightMm).toBe(height);
    if (width === null) expect(measure).not.toHaveBeenCalled();
    else expect(measure).toHaveBeenCalledWith('<p>x</p>', width);
  });

  it("a document that could not be measured prints on the paper type's own length", async () => {
    measure.mockResolvedValueOnce(null);
    await printDocument('<p>x</p>', normalizePrintSettings({}));
    const options = invoke.mock.calls.find((c) => c[0] === 'desktop_silent_print_html')?.[1]?.options;
    expect(options).not.toHaveProperty('contentHeightMm');
  });

  it.each([
    [chosen('POS-80 (System)'), printFailureText('POS-80')],
    [normalizePrintSettings({}), "প্রিন্ট সম্পন্ন করা যায়নি — 'ডিফল্ট প্রিন্টার' কানেক্টেড আছে কিনা দেখুন।"],
  ])('a plain-text rejection reaches the log and the user gets the sentence (%#)', async (s, want) => {
    invoke.mockImplementation(async (name: string) => {
      if (name === 'desktop_silent_print_html') throw 'প্রিন্ট টাইমআউট হয়েছে — প্রিন্টার কানেকশন চেক করুন।';
      return null;
    });
    await expect(printDocument('<p/>', s)).rejects.toThrow(want);
    expect(logged.some((a) => a[0] === 'Nuvark POS silent print failed:' && String(a[1]).includes('টাইমআউট'))).toBe(true);
  });

  it('fails clearly without the print service', async () => {
    (window as unknown as Record<string, unknown>).__NUVARK_DESKTOP__ = {};
    await expect(printDocument('<p/>', normalizePrintSettings({}))).rejects.toThrow(TEXT_NO_PRINT_SERVICE);
  });
});

describe('printing in a plain browser', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  function fakeFrameDocument() {
    const listeners: Record<string, () => void> = {};
    const written: string[] = [];
    const win = { addEventListener: (n: string, f: () => void) => void (listeners[n] = f), focus: vi.fn(), print: vi.fn() };
    const frame = {
      setAttribute: vi.fn(),
      remove: vi.fn(),
      contentWindow: win,
      contentDocument: { open: vi.fn(), write: (h: string) => written.push(h), close: vi.fn() },
    };
    vi.stubGlobal('document', { createElement: () => frame, body: { appendChild: vi.fn() } });
    vi.stubGlobal('window', { print: vi.fn() });
    return { frame, win, listeners, written };
  }

  it('writes the document into a hidden frame, prints it and is done 3 s later at the latest', async () => {
    vi.useFakeTimers();
    const f = fakeFrameDocument();
    let done = false;
    const p = browserPrint('<p>receipt</p>').then(() => (done = true));
    expect(f.written).toEqual(['<p>receipt</p>']);
    expect(f.frame.setAttribute).toHaveBeenCalledWith('style', expect.stringContaining('opacity:0.01'));
    await vi.advanceTimersByTimeAsync(349);
    expect(f.win.print).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(f.win.print).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(2999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await p;
    expect(f.frame.remove).toHaveBeenCalledOnce();
  });

  it('is done as soon as the frame reports the end of printing', async () => {
    vi.useFakeTimers();
    const f = fakeFrameDocument();
    const p = browserPrint('<p/>');
    await vi.advanceTimersByTimeAsync(350);
    f.listeners.afterprint();
    await p;
    expect(f.frame.remove).toHaveBeenCalledOnce();
  });

  it('removes a frame without a document at once', async () => {
    const f = fakeFrameDocument();
    (f.frame as { contentWindow: unknown }).contentWindow = null;
    await browserPrint('<p/>');
    expect(f.frame.remove).toHaveBeenCalledOnce();
  });
});
