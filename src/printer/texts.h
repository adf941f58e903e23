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

// A job the printing system took but did not print; the cause follows.
inline constexpr const char* kFailed = "প্রিন্ট ব্যর্থ হয়েছে:";

// Causes filled in after the texts above.
inline constexpr const char* kNoWindowMode = "এই মোডে কোনো উইন্ডো নেই, তাই প্রিন্ট করা যায় না।";
inline constexpr const char* kNoPrintingSystem = "প্রিন্টিং সিস্টেম পাওয়া যায়নি।";
inline constexpr const char* kNoTempFolder = "অস্থায়ী ফোল্ডার পাওয়া যায়নি বা তাতে লেখা যায় না।";
inline constexpr const char* kInternal = "প্রিন্টের সময় অপ্রত্যাশিত সমস্যা হয়েছে।";

// Why the printing system could not take or print a job.
inline constexpr const char* kCauseServiceDown = "প্রিন্টিং সার্ভিস চালু নেই বা সাড়া দিচ্ছে না।";
inline constexpr const char* kCauseNoPrinter = "কোনো প্রিন্টার যোগ করা নেই।";
inline constexpr const char* kCauseNoDefault = "কোনো প্রিন্টার বেছে নেওয়া হয়নি, ডিফল্ট প্রিন্টারও নেই।";
inline constexpr const char* kCauseUnknownPrinter = "এই নামে কোনো প্রিন্টার নেই।";
inline constexpr const char* kCausePaused = "প্রিন্টারটি বন্ধ (পজ) করে রাখা আছে।";
inline constexpr const char* kCauseUnreachable =
    "প্রিন্টারে পৌঁছানো যাচ্ছে না — প্রিন্টার চালু আছে কি না, ক্যাবল বা নেটওয়ার্ক দেখুন।";
inline constexpr const char* kCauseNotAccepting = "প্রিন্টারটি এখন নতুন কাজ নিচ্ছে না।";
inline constexpr const char* kCauseJobCanceled = "প্রিন্টের কাজটি বাতিল করা হয়েছে।";
inline constexpr const char* kCauseJobAborted = "প্রিন্টার কাজটি শেষ করতে পারেনি।";
inline constexpr const char* kCauseJobHeld = "প্রিন্টের কাজটি আটকে রাখা হয়েছে।";
inline constexpr const char* kCauseJobStopped = "প্রিন্টের কাজটি থেমে গেছে।";
inline constexpr const char* kCauseOther = "প্রিন্টিং সিস্টেমে সমস্যা হয়েছে।";

}  // namespace nuvark::printer::text
