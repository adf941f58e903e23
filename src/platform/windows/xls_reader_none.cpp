// The Windows build has no FreeXL library (none is packaged for mingw-w64), so
// an old binary workbook is refused with a way forward; .xlsx files are read
// by the page itself and are not affected.
#include "import/xls_reader.h"

namespace nuvark::import {

Result<Json> read_xls_rows(const std::vector<uint8_t>&, size_t, const std::string&) {
  return Result<Json>::fail(
      "এই কম্পিউটারে পুরোনো .xls ফাইল পড়া যায় না — ফাইলটি .xlsx হিসেবে সংরক্ষণ করে আবার চেষ্টা করুন।");
}

}  // namespace nuvark::import
