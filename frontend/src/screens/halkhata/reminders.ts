// The WhatsApp reminder: the shop's text for the customer, opened in the
// system browser on WhatsApp's click-to-chat page.
import { whatsappUrl } from '../../lib/whatsapp';
import { openExternal } from '../../shell/links';
import { hasPhone, whatsappReminderText, type Shop } from './credit';
import { optStr } from '../../lib/records';

// Server and store records are read leniently; each member is checked where it is read.
type Rec = Record<string, unknown>;

/** Opens the reminder; answers the line to show, or throws the reason it could not. */
export async function openWhatsappReminder(c: Rec, shop: Shop, open: (url: string) => Promise<void> = openExternal): Promise<string> {
  const name = typeof c.name === 'string' ? c.name : '';
  if (!hasPhone(c)) throw new Error(`${name}-এর কোনো ফোন নম্বর সংরক্ষিত নেই`);
  const url = whatsappUrl(optStr(c.phone), whatsappReminderText(c, shop));
  if (!url) throw new Error('সঠিক ফোন নম্বর পাওয়া যায়নি');
  await open(url);
  return `${name}-এর জন্য WhatsApp খোলা হয়েছে`;
}
