/*
 * Reads the first worksheet of an .xls, given as bytes, into rows of JSON text cells.
 * read_xls_rows writes the bytes to a mkstemp file for FreeXL and keeps that path and the workbook
 * handle in a Staged guard, which closes the workbook and unlinks the file on every return. Cells
 * pass through cell_json, and each row is cut after its last non-null cell.
 */
#include "import/xls_reader.h"

#include <freexl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace nuvark::import {
namespace {

constexpr const char* kUnreadable = "ফাইলটি পড়া যায়নি — সঠিক Excel (.xls) ফাইল দিন";
constexpr const char* kEmpty = "Excel ফাইল খালি।";
constexpr const char* kProtected = "পাসওয়ার্ড দেওয়া .xls ফাইল পড়া যায় না — পাসওয়ার্ড সরিয়ে আবার দিন।";
constexpr const char* kTooLarge = "ফাইলের সাইজ ২০MB-এর বেশি হতে পারবে না।";

// Groups FreeXL error codes into short English reasons; an unlisted code reads "FreeXL error "
// followed by its number.
std::string freexl_reason(int code) {
  switch (code) {
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "not a compound document";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
      return "damaged sector chain";
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_ILLEGAL_RK_VALUE:
      return "damaged workbook records";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return "unreadable text encoding";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
      return "the file is cut short";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "no workbook stream";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "out of memory";
    case FREEXL_CRAFTED_FILE:
      return "damaged file";
    default:
      return "FreeXL error " + std::to_string(code);
  }
}

Result<Json> unreadable(int code) {
  return Result<Json>::fail(std::string(kUnreadable) + ": " + freexl_reason(code));
}

// Closes the workbook and removes the staged copy on every path.
struct Staged {
  std::string path;
  const void* handle = nullptr;
  ~Staged() {
    if (handle) freexl_close(handle);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

std::string number_text(double v) {
  if (!std::isfinite(v)) return "";
  // Whole numbers below 1e15 in size print without decimals, so 1250.0 gives "1250"; other values
  // use 15 significant digits, so 12.5 gives "12.5". NaN and infinities give "", which cell_json
  // turns into null.
  if (std::floor(v) == v && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The text with every byte that does not start a well-formed UTF-8 sequence
// replaced by U+FFFD, so the answer can always be written as JSON.
std::string valid_utf8(const char* p) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  while (*s) {
    const unsigned char c = *s;
    // The length comes from the lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; a continuation byte or 0xF8 and up gives 0.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    bool ok = len > 0;
    // The terminating NUL fails the continuation test, so a truncated sequence never reads past
    // the end of the string.
    for (size_t k = 1; ok && k < len; ++k) ok = (s[k] & 0xC0) == 0x80;
    // Refuses overlong forms (C0 or C1 leads, E0 below A0, F0 below 90), surrogates (ED with A0
    // and up) and values past U+10FFFF.
    if (ok && len == 2) ok = c >= 0xC2;
    if (ok && len == 3) ok = !(c == 0xE0 && s[1] < 0xA0) && !(c == 0xED && s[1] >= 0xA0);
    if (ok && len == 4)
      ok = c <= 0xF4 && !(c == 0xF0 && s[1] < 0x90) && !(c == 0xF4 && s[1] >= 0x90);
    if (ok) {
      out.append(reinterpret_cast<const char*>(s), len);
      s += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only the bad lead byte is replaced and scanning resumes after it, so the bytes E2 82 41
      // give two replacement characters and then "A".
      ++s;
    }
  }
  return out;
}

Json cell_json(const FreeXL_CellValue& c) {
  switch (c.type) {
    case FREEXL_CELL_INT:
      return std::to_string(c.value.int_value);
    case FREEXL_CELL_DOUBLE: {
      std::string t = number_text(c.value.double_value);
      return t.empty() ? Json() : Json(t);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    // Text, date and time cells arrive from FreeXL as text and are repaired as UTF-8; empty text
    // and any unlisted cell kind become null.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (c.value.text_value && *c.value.text_value) return Json(valid_utf8(c.value.text_value));
      return Json();
    default:
      return Json();
  }
}

bool blank_text(const Json& v) {
  if (v.is_null()) return true;
  const std::string& s = v.get_ref<const std::string&>();
  for (unsigned char ch : s)
    if (!std::isspace(ch)) return false;
  return true;
}

}  // namespace

Result<Json> read_xls_rows(const std::vector<uint8_t>& bytes, size_t max_data_rows,
                           const std::string& temp_dir) {
  if (bytes.size() > kMaxXlsBytes) return Result<Json>::fail(kTooLarge);
  // Input under 512 bytes is answered as a bad header without staging a file.
  if (bytes.size() < 512) return unreadable(FREEXL_INVALID_CFBF_HEADER);

  Staged staged;
  std::string pattern = (temp_dir.empty() ? std::string("/tmp") : temp_dir) + "/.nuvark-xls-XXXXXX";
  // mkstemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return Result<Json>::fail(std::string("অস্থায়ী ফাইল তৈরি করা যায়নি: ") + std::strerror(errno));
  staged.path = name.data();
  size_t done = 0;
  while (done < bytes.size()) {
    // A partial write resumes from done and an interrupted call is retried; on error the path is
    // already in staged, so the partial file is still unlinked.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return Result<Json>::fail(std::string("অস্থায়ী ফাইল লেখা যায়নি: ") + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);

  int rc = freexl_open(staged.path.c_str(), &staged.handle);
  if (rc != FREEXL_OK) {
    // Cleared so the guard never closes a handle whose open failed.
    staged.handle = nullptr;
    return unreadable(rc);
  }
  unsigned int info = 0;
  if (freexl_get_info(staged.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED)
    return Result<Json>::fail(kProtected);
  unsigned int sheets = 0;
  if (freexl_get_info(staged.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return Result<Json>::fail(kEmpty);
  rc = freexl_select_active_worksheet(staged.handle, 0);
  if (rc != FREEXL_OK) return unreadable(rc);
  const char* sheet_name = nullptr;
  // The result is unchecked: a name that cannot be read leaves sheet_name null, and the answer's
  // sheet is then null.
  freexl_get_worksheet_name(staged.handle, 0, &sheet_name);
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(staged.handle, &rows, &columns);
  if (rc != FREEXL_OK) return unreadable(rc);

  Json out_rows = Json::array();
  size_t data_rows = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    Json row = Json::array();
    size_t last_used = 0;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(staged.handle, r, c, &cell) != FREEXL_OK) {
        row.push_back(nullptr);
        continue;
      }
      Json v = cell_json(cell);
      // last_used is one past the rightmost non-null cell, so the cells [a, null, b, null] are
      // kept as [a, null, b].
      if (!v.is_null()) last_used = static_cast<size_t>(c) + 1;
      row.push_back(std::move(v));
    }
    Json trimmed = Json::array();
    bool any = false;
    for (size_t i = 0; i < last_used; ++i) {
      if (!blank_text(row[i])) any = true;
      trimmed.push_back(row[i]);
    }
    out_rows.push_back(std::move(trimmed));
    // The header row 0 is never counted, nor is any row without visible text: with max_data_rows 2
    // and rows header, data, blank, data, reading stops after the fourth row.
    if (r > 0 && any && ++data_rows >= max_data_rows) break;
  }
  // Trailing empty rows say nothing.
  while (!out_rows.empty() && out_rows.back().empty()) out_rows.erase(out_rows.size() - 1);

  Json sheet = sheet_name ? Json(valid_utf8(sheet_name)) : Json();
  return Json{{"rows", std::move(out_rows)}, {"sheet", std::move(sheet)}};
}

}  // namespace nuvark::import
