import { describe, expect, it } from 'vitest';
import { clampFeed, clampMargin, failureText, receiptSwitches, scanMessage, testPrintSuccess, withReceiptSwitch } from './logic';

describe('print settings screen', () => {
  it.each([
    [-3, 0, 0],
    [7, 7, 7],
    [25, 20, 25],
    [40, 20, 30],
  ])('typed %s keeps margin %s and feed %s', (v, m, f) => {
    expect(clampMargin(v)).toBe(m);
    expect(clampFeed(v)).toBe(f);
  });

  it('tells scan and test print outcomes', () => {
    expect(scanMessage(2)).toBe('২টি নতুন প্রিন্টার স্ক্যান সম্পন্ন হয়েছে');
    expect(scanMessage(0)).toBe('প্রিন্টার তালিকা ও কানেকশন স্ট্যাটাস আপডেট হয়েছে');
    expect(testPrintSuccess('POS-80', true)).toBe('✅ POS-80 সরাসরি টেস্ট রসিদ প্রিন্ট হয়েছে!');
    expect(testPrintSuccess(null, true)).toBe('✅ ডিফল্ট প্রিন্টারে সরাসরি টেস্ট রসিদ প্রিন্ট হয়েছে!');
    expect(testPrintSuccess('POS-80', false)).toBe('✅ টেস্ট প্রিন্ট পাঠানো হয়েছে');
    expect(failureText('rundll32 failed', 'প্রপার্টিজ উইন্ডো খোলা যায়নি')).toBe('প্রপার্টিজ উইন্ডো খোলা যায়নি');
    expect(failureText(new Error('x'), 'y')).toBe('x');
  });

  it('reads and writes the two after-sale switches', () => {
    expect(receiptSwitches({})).toEqual({ autoPrint: false, showModal: true });
    expect(receiptSwitches({ receipt: { auto_print_enabled: true } })).toEqual({ autoPrint: true, showModal: false });
    const shop = { shop_name: 'x', receipt: { theme: 'lite', show_modal_after_sale: true } };
    expect(withReceiptSwitch(shop, 'auto_print_enabled', true).receipt).toEqual({
      theme: 'lite',
      auto_print_enabled: true,
      show_modal_after_sale: false,
    });
    expect(withReceiptSwitch(shop, 'auto_print_enabled', false).receipt).toEqual({
      theme: 'lite',
      auto_print_enabled: false,
      show_modal_after_sale: true,
    });
    expect(withReceiptSwitch(shop, 'show_modal_after_sale', false)).toMatchObject({
      shop_name: 'x',
      receipt: { show_modal_after_sale: false },
    });
  });
});
