// The texts the data module answers with (Bengali, shown as they are).

// ---------------------------------------------------------------- texts

export const TEXT_SAVED_LOCAL = 'স্থানীয়ভাবে সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_UPDATED_LOCAL = 'স্থানীয়ভাবে আপডেট — সিঙ্ক অপেক্ষায়।';
export const TEXT_STOCK_LOCAL = 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।';
export const TEXT_DUE_PAID_LOCAL = 'স্থানীয়ভাবে বাকি আদায় — সিঙ্ক অপেক্ষায়।';
export const TEXT_PURCHASE_LOCAL = 'স্থানীয় ক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_PURCHASE_RETURN_LOCAL = 'স্থানীয় ক্রয় ফেরত — সিঙ্ক অপেক্ষায়।';
export const TEXT_EXPENSE_LOCAL = 'স্থানীয় খরচ সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_LOCAL = 'স্থানীয় কোটেশন সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_DELETED_LOCAL = 'স্থানীয়ভাবে মুছে ফেলা হয়েছে — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_COPY_LOCAL = 'স্থানীয় কপি তৈরি — সিঙ্ক অপেক্ষায়।';
export const TEXT_HOLD_FROM_QUOTATION_LOCAL = 'স্থানীয় হোল্ড বিল তৈরি — সিঙ্ক অপেক্ষায়।';
export const TEXT_SALE_HELD = 'Sale hold করা হয়েছে।';
export const TEXT_SALE_SUSPENDED = 'Invoice suspend করা হয়েছে।';
export const TEXT_PRODUCT_NOT_FOUND_OFFLINE = 'পণ্য পাওয়া যায়নি — অফলাইনে শুধু স্থানীয় ক্যাটালগ।';
export const TEXT_INVOICE_NOT_FOUND = 'ইনভয়েস পাওয়া যায়নি।';
export const TEXT_INVOICE_NOT_FOUND_OFFLINE = 'ইনভয়েস পাওয়া যায়নি — অফলাইনে শুধু সিঙ্ক করা বিক্রয়।';
export const TEXT_INVOICE_NOT_ON_DEVICE = 'ইনভয়েস পাওয়া যায়নি — অফলাইনে শুধু এই ডিভাইসের বিক্রয়।';
export const TEXT_RECEIPT_NOT_ON_SERVER = 'রসিদ এখনো সার্ভারে নেই — ইন্টারনেট চালু রেখে এক মুহূর্ত পর আবার চেষ্টা করুন।';
export const TEXT_SUPPLIER_NOT_FOUND = 'সাপ্লায়ার পাওয়া যায়নি।';
export const TEXT_PURCHASE_NOT_FOUND = 'ক্রয় পাওয়া যায়নি।';
export const TEXT_QUOTATION_NOT_FOUND = 'কোটেশন পাওয়া যায়নি।';
export const TEXT_QUOTATION_ALREADY_CONVERTED = 'এই কোটেশন ইতিমধ্যে ইনভয়েস হয়েছে।';
export const TEXT_QUOTATION_NOT_CONVERTIBLE = 'এই কোটেশন থেকে ইনভয়েস করা যাবে না।';
export const TEXT_SETTINGS_OFFLINE = 'সেটিংস অফলাইনে লোড হয়নি — একবার অনলাইনে সিঙ্ক করুন।';
export const TEXT_NO_BRIDGE = 'ডেস্কটপ ব্রিজ পাওয়া যায়নি।';
export const TEXT_NO_IMPORT_ROWS = 'ইমপোর্ট ডেটা নেই — অনলাইনে প্রিভিউ করুন।';
export const TEXT_PDF_FAILED = 'PDF ডাউনলোড হয়নি।';
export const TEXT_REPORT_PDF_OFFLINE = 'অফলাইনে রিপোর্ট PDF ডাউনলোড করা যায় না — অনলাইনে আবার চেষ্টা করুন।';
export const TEXT_REPORT_EXCEL_OFFLINE = 'অফলাইনে রিপোর্ট Excel ডাউনলোড করা যায় না — অনলাইনে আবার চেষ্টা করুন।';
export const TEXT_REPORT_EMAIL_OFFLINE = 'অফলাইনে রিপোর্ট ইমেইল পাঠানো যায় না।';
export const TEXT_QUOTATION_SMS_OFFLINE = 'কোটেশন SMS পাঠাতে অনলাইনে যান।';
export const TEXT_QUOTATION_EMAIL_OFFLINE = 'কোটেশন ইমেইল পাঠাতে অনলাইনে যান।';
