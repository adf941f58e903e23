// The user-facing texts of the printer commands. Texts that end in a colon
// are followed by one space and the cause.
#pragma once

namespace nuvark::printer::text {

inline constexpr const char* kStatusOnline = "কানেক্টেড (অনলাইন)";
inline constexpr const char* kStatusOffline = "অফলাইন / ক্যাবল চেক করুন";

inline constexpr const char* kChooseName = "প্রিন্টারের নাম নির্বাচন করুন।";
inline constexpr const char* kSetDefaultFailed = "ডিফল্ট প্রিন্টার সেট করা যায়নি:";
inline constexpr const char* kSetDefaultProblem = "ডিফল্ট প্রিন্টার সেট করতে সমস্যা হয়েছে।";
inline constexpr const char* kPropertiesFailed = "প্রিন্টার প্রপার্টিজ খোলা যায়নি:";
inline constexpr const char* kPreferencesFailed = "প্রিন্টার প্রিফারেন্স খোলা যায়নি:";
inline constexpr const char* kNoAppWindow = "অ্যাপ উইন্ডো পাওয়া যায়নি।";
inline constexpr const char* kDialogFailed = "প্রিন্ট ডায়ালগ খোলা যায়নি:";

inline constexpr const char* kEngineStart = "প্রিন্ট ইঞ্জিন চালু করা যায়নি:";
inline constexpr const char* kWorkerError = "প্রিন্ট উইন্ডো এরর:";
inline constexpr const char* kContentLoad = "প্রিন্ট কনটেন্ট লোড এরর:";
inline constexpr const char* kSettingsCreate = "প্রিন্ট সেটিংস তৈরি করা যায়নি:";
inline constexpr const char* kStartFailed = "প্রিন্ট শুরু করা যায়নি:";
inline constexpr const char* kFailedOpen = "প্রিন্ট ব্যর্থ হয়েছে (কোড:";
inline constexpr const char* kFailedClose = ") — প্রিন্টার অনলাইন আছে কিনা দেখুন।";
inline constexpr const char* kCancelled = "প্রিন্ট রেসপন্স বাতিল হয়েছে।";
inline constexpr const char* kTimeout = "প্রিন্ট টাইমআউট হয়েছে — প্রিন্টার কানেকশন চেক করুন।";

// Rendering a document to a PDF file in the PDF folder.
inline constexpr const char* kPdfNoContent = "PDF তৈরির জন্য কোনো কনটেন্ট নেই।";
inline constexpr const char* kPdfBadPaper = "কাগজের ধরন সঠিক নয়।";
inline constexpr const char* kPdfWriteFailed = "PDF লেখা যায়নি:";

// Causes filled in after the texts above.
inline constexpr const char* kNoWindowMode = "এই মোডে কোনো উইন্ডো নেই, তাই প্রিন্ট করা যায় না।";
inline constexpr const char* kNoPrintingSystem = "প্রিন্টিং সিস্টেম পাওয়া যায়নি।";
inline constexpr const char* kSystemTimeout = "প্রিন্টিং সিস্টেম ১০ সেকেন্ডে সাড়া দেয়নি।";

}  // namespace nuvark::printer::text
