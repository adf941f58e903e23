// Reminders a shop sends to the people who owe it (or whom it owes): the phone
// number WhatsApp's click-to-chat link wants, message templates with tags, and
// how many SMS a text costs. Shared by the due ledger, the customers screen and
// the supplier screens.

const BN_ZERO = 0x09e6;

/** The digits of a typed phone number (Bengali digits read as ASCII). */
function phoneDigits(phone: string | null | undefined): string {
  if (phone === null || phone === undefined) return '';
  return String(phone)
    .replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - BN_ZERO))
    .replace(/[^0-9]/g, '');
}

/**
 * A Bangladeshi phone number in the international form WhatsApp wants
 * ("8801XXXXXXXXX"): "880…" stays, "0…" gets "88" in front, a ten-digit number
 * starting with 1 gets "880" in front, any other number keeps its digits.
 * Null when the text holds no digit at all.
 */
export function normalizeBdPhone(phone: string | null | undefined): string | null {
  const digits = phoneDigits(phone);
  if (!digits) return null;
  if (digits.startsWith('880')) return digits;
  if (digits.startsWith('0')) return `88${digits}`;
  if (digits.length === 10 && digits.startsWith('1')) return `880${digits}`;
  return digits;
}

/**
 * Replaces every `{{tag}}` and `{tag}` whose name is a key of `tags` by its
 * value, in one pass over the template: a value that itself contains a tag
 * (a customer named "{{due}}") is put in as typed and never expanded. Tags with
 * no value given are left as they are.
 */
export function fillTemplate(text: string, tags: Record<string, string | number | null | undefined>): string {
  return String(text ?? '').replace(/\{\{(\w+)\}\}|\{(\w+)\}/g, (whole, double: string | undefined, single: string | undefined) => {
    const name = (double ?? single) as string;
    if (!Object.prototype.hasOwnProperty.call(tags, name)) return whole;
    const value = tags[name];
    return value === null || value === undefined ? '' : String(value);
  });
}

/**
 * WhatsApp's click-to-chat link for a phone number and a message, or null
 * when the phone holds no digit.
 */
export function whatsappUrl(phone: string | null | undefined, text: string): string | null {
  const number = normalizeBdPhone(phone);
  if (!number) return null;
  return `https://wa.me/${number}?text=${encodeURIComponent(text ?? '')}`;
}

/** SMS segments a message takes: 0 for a blank one, else one per 160 characters started. */
export function smsParts(text: string | null | undefined): number {
  const t = String(text ?? '');
  if (t.trim() === '') return 0;
  return Math.max(1, Math.ceil(t.length / 160));
}
