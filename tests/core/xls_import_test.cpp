// The .xls reader on small workbooks written here: a minimal compound
// document holding a BIFF8 workbook stream (globals with an SST, formats and
// XFs; one worksheet of NUMBER and LABELSST cells).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "import/xls_reader.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian: the low byte goes first.
void put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
// The low 16 bits go first, so the four bytes are little-endian as well.
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
// Copies the double's eight bytes in host byte order.
void put_double(Bytes& b, double d) {
  uint8_t raw[8];
  std::memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
}
// A record is a 16-bit type, a 16-bit body length, then the body. A body over 65535 bytes would
// not fit the length field.
void record(Bytes& out, uint16_t type, const Bytes& body) {
  put16(out, type);
  put16(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// UTF-8 to UTF-16LE code units (BMP only, which is all the tests need).
std::vector<uint16_t> utf16(const std::string& s) {
  // Decodes by lead byte. Below 0x80 is one byte, a lead of the form 110xxxxx is two, and anything
  // else is taken as three. A Bengali letter, three bytes, becomes one unit.
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    uint32_t cp;
    if (c < 0x80)
      cp = c, i += 1;
    else if ((c >> 5) == 6)
      cp = ((c & 0x1f) << 6) | (s[i + 1] & 0x3f), i += 2;
    else
      cp = ((c & 0x0f) << 12) | ((s[i + 1] & 0x3f) << 6) | (s[i + 2] & 0x3f), i += 3;
    out.push_back(static_cast<uint16_t>(cp));
  }
  return out;
}
// XLUnicodeString with a 16-bit count, always stored as UTF-16.
void put_xl_string(Bytes& b, const std::string& s) {
  // Writes the unit count, then a flag byte of 1 for two-byte characters, then each unit.
  auto u = utf16(s);
  put16(b, static_cast<uint32_t>(u.size()));
  b.push_back(1);
  for (uint16_t ch : u) put16(b, ch);
}

// An xf of 0 means the default cell XF 16, so a Number cannot ask for XF 0 itself.
struct Number {
  double v;
  uint16_t xf = 0;
};
using Cell = std::variant<std::monostate, std::string, Number>;

// kind is the only field that differs between calls: the globals pass 0x0005 and the worksheet
// 0x0010.
Bytes bof(uint16_t kind) {
  Bytes b;
  put16(b, 0x0600);
  put16(b, kind);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  return b;
}

// A BIFF8 workbook stream with one sheet of the given rows.
Bytes workbook_stream(const std::vector<std::vector<Cell>>& rows, const std::string& sheet_name) {
  // Strings are gathered in the same row-major order in which the cell loop below hands out
  // sst_index, so index i names the i-th string. Repeated strings get entries of their own.
  std::vector<std::string> strings;
  for (const auto& r : rows)
    for (const auto& c : r)
      if (auto* s = std::get_if<std::string>(&c)) strings.push_back(*s);

  Bytes globals;
  record(globals, 0x0809, bof(0x0005));
  record(globals, 0x0042, Bytes{0xB0, 0x04});  // code page: UTF-16
  record(globals, 0x0022, Bytes{0, 0});        // dates count from 1900
  for (int i = 0; i < 5; ++i) {                // fonts 0..4 (index 4 is never used)
    Bytes f;
    put16(f, 200);
    put16(f, 0);
    put16(f, 0x7fff);
    put16(f, 400);
    put16(f, 0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(5);
    f.push_back(0);
    f.insert(f.end(), {'A', 'r', 'i', 'a', 'l'});
    record(globals, 0x0031, f);
  }
  {
    // Registers number format 164 with a date pattern, for XF 17 to use.
    Bytes fmt;
    put16(fmt, 164);
    put_xl_string(fmt, "yyyy-mm-dd");
    record(globals, 0x041E, fmt);
  }
  // XF 0..15 general style records, 16 general cell, 17 date cell (format 164).
  for (int i = 0; i < 18; ++i) {
    Bytes xf;
    put16(xf, 0);
    // Only XF 17 carries format 164, so a cell given it, like Number{46022, 17}, reads as a date.
    put16(xf, i == 17 ? 164 : 0);
    put16(xf, i < 16 ? 0xFFF5 : 0x0001);
    xf.resize(20, 0);
    record(globals, 0x00E0, xf);
  }
  // Padding so the stream is large enough to live in ordinary sectors.
  record(globals, 0x00E2, Bytes(4200, 0));
  // The sheet's first four body bytes must hold the sheet's offset in the stream. That offset is
  // known only once the globals are complete, so this position is kept for patching.
  const size_t boundsheet_at = globals.size();
  {
    Bytes bs;
    put32(bs, 0);  // filled below
    bs.push_back(0);
    bs.push_back(0);
    auto u = utf16(sheet_name);
    // The sheet name takes an 8-bit unit count, unlike put_xl_string's 16-bit one, followed by the
    // same flag byte.
    bs.push_back(static_cast<uint8_t>(u.size()));
    bs.push_back(1);
    for (uint16_t ch : u) put16(bs, ch);
    record(globals, 0x0085, bs);
  }
  {
    Bytes sst;
    // The total and unique counts are written equal, because repeated strings are stored again.
    put32(sst, static_cast<uint32_t>(strings.size()));
    put32(sst, static_cast<uint32_t>(strings.size()));
    for (const auto& s : strings) put_xl_string(sst, s);
    record(globals, 0x00FC, sst);
  }
  // The globals end here, so globals.size() below gives the sheet's offset.
  record(globals, 0x000A, {});

  Bytes sheet;
  record(sheet, 0x0809, bof(0x0010));
  uint16_t cols = 0;
  // cols is the widest row's cell count. An empty rows list leaves it 0.
  for (const auto& r : rows) cols = std::max<uint16_t>(cols, static_cast<uint16_t>(r.size()));
  {
    Bytes dim;
    put32(dim, 0);
    // Written as zero lower bounds with the row count and the column count.
    put32(dim, static_cast<uint32_t>(rows.size()));
    put16(dim, 0);
    put16(dim, cols);
    put16(dim, 0);
    record(sheet, 0x0200, dim);
  }
  uint32_t sst_index = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const Cell& cell = rows[r][c];
      // A string cell writes its row, its column, XF 16 and its SST index. A monostate writes no
      // record, leaving that position blank.
      if (std::holds_alternative<std::string>(cell)) {
        Bytes b;
        put16(b, static_cast<uint32_t>(r));
        put16(b, static_cast<uint32_t>(c));
        put16(b, 16);
        put32(b, sst_index++);
        record(sheet, 0x00FD, b);
      } else if (auto* n = std::get_if<Number>(&cell)) {
        Bytes b;
        put16(b, static_cast<uint32_t>(r));
        put16(b, static_cast<uint32_t>(c));
        // A Number cell writes its row, its column, its XF and the raw double.
        put16(b, n->xf ? n->xf : 16);
        put_double(b, n->v);
        record(sheet, 0x0203, b);
      }
    }
  }
  record(sheet, 0x000A, {});

  // The sheet follows the globals directly, so its offset in the stream is the globals' final
  // size.
  const uint32_t sheet_offset = static_cast<uint32_t>(globals.size());
  // Adding 4 skips the record's type and length fields to reach its offset field.
  const size_t at = boundsheet_at + 4;
  // The offset is patched byte by byte, little-endian.
  for (int i = 0; i < 4; ++i) globals[at + i] = (sheet_offset >> (8 * i)) & 0xff;
  Bytes stream = globals;
  stream.insert(stream.end(), sheet.begin(), sheet.end());
  return stream;
}

// A compound document (512-byte sectors) holding one stream "Workbook".
Bytes compound_file(const Bytes& stream) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
  // Rounds up: a 5000-byte stream takes 10 sectors. The padding in workbook_stream keeps every
  // stream over the 0x1000 cutoff, so no mini stream is needed.
  const uint32_t data_sectors = static_cast<uint32_t>((stream.size() + 511) / 512);
  Bytes out;
  // Header.
  out.insert(out.end(), {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  out.resize(24, 0);
  put16(out, 0x003E);
  put16(out, 0x0003);
  put16(out, 0xFFFE);
  put16(out, 0x0009);
  put16(out, 0x0006);
  out.resize(40, 0);
  put32(out, 0);       // directory sectors (v3: 0)
  put32(out, 1);       // FAT sectors
  put32(out, 1);       // first directory sector
  put32(out, 0);       // transaction
  put32(out, 0x1000);  // mini stream cutoff
  put32(out, kEnd);    // first mini FAT sector
  put32(out, 0);
  put32(out, kEnd);  // first DIFAT sector
  put32(out, 0);
  put32(out, 0);  // DIFAT[0] = sector 0 holds the FAT
  while (out.size() < 512) put32(out, kFree);
  // Sector 0: the FAT.
  Bytes fat;
  // Sector 0 is marked as holding the FAT, and sector 1, the directory, ends its own one-sector
  // chain.
  put32(fat, kFatSect);
  put32(fat, kEnd);  // directory
  // The stream starts at sector 2 and runs in a straight chain: entry 2+i points to 3+i, and the
  // last entry ends it. A 10-sector stream thus fills sectors 2 through 11. One FAT sector holds
  // 128 entries, so the stream must fit in 126 sectors.
  for (uint32_t i = 0; i < data_sectors; ++i) put32(fat, i + 1 == data_sectors ? kEnd : 2 + i + 1);
  while (fat.size() < 512) put32(fat, kFree);
  out.insert(out.end(), fat.begin(), fat.end());
  // Sector 1: the directory.
  auto entry = [&](const std::string& name, uint8_t type, uint32_t child, uint32_t start,
                   uint32_t size) {
    Bytes e;
    auto u = utf16(name);
    for (uint16_t ch : u) put16(e, ch);
    e.resize(64, 0);
    // The name length is counted in bytes and includes the terminating zero unit. Unnamed entries
    // take 0.
    put16(e, name.empty() ? 0 : static_cast<uint32_t>((u.size() + 1) * 2));
    e.push_back(type);
    e.push_back(1);
    put32(e, kFree);
    put32(e, kFree);
    put32(e, child);
    e.resize(116, 0);
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
  };
  // Four 128-byte entries fill sector 1. They are the root, whose child is entry 1; the Workbook,
  // starting at sector 2; and two unused entries.
  Bytes dir;
  for (const Bytes& e : {entry("Root Entry", 5, 1, kEnd, 0),
                         entry("Workbook", 2, kFree, 2, static_cast<uint32_t>(stream.size())),
                         entry("", 0, kFree, 0, 0), entry("", 0, kFree, 0, 0)})
    dir.insert(dir.end(), e.begin(), e.end());
  out.insert(out.end(), dir.begin(), dir.end());
  // Sectors 2…: the stream.
  Bytes data = stream;
  // The last sector is zero-padded, so the file length is a whole number of sectors.
  data.resize(static_cast<size_t>(data_sectors) * 512, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

class XlsImport : public StoreTest {
 protected:
  // The reader is given the test folder, where files_left counts what it leaves behind.
  Result<Json> read(const Bytes& b, size_t max_rows = 10'001) {
    return import::read_xls_rows(b, max_rows, dir_.string());
  }
  // Through the command table, as the page calls it.
  Result<Json> call_command(const Bytes& b) {
    // The bytes travel as a JSON array, with one number per byte.
    Json bytes = Json::array();
    for (uint8_t x : b) bytes.push_back(x);
    return dispatcher_->call_sync("import_read_xls", Json{{"bytes", bytes}});
  }
  size_t files_left() {
    size_t n = 0;
    // rfind at position 0 only tests whether the name starts with the prefix.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".nuvark-xls-", 0) == 0) ++n;
    return n;
  }
};

TEST_F(XlsImport, ReadsBengaliTextNumbersAndDates) {
  const Bytes file = compound_file(workbook_stream(
      {
          {std::string("Product Name"), std::string("Selling Price"), std::string("Current Stock"),
           std::string("Expiry Date")},
          {std::string("মিনিকেট চাল"), Number{1250}, Number{12.5}, Number{46022, 17}},
          {},
          {std::string("ডাল"), Number{90}},
      },
      "পণ্য"));
  auto r = call_command(file);
  ASSERT_TRUE(r.ok()) << r.error();
  const Json v = materialize(r.value());
  EXPECT_EQ(v["sheet"], "পণ্য");
  const Json& rows = v["rows"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Json{"Product Name", "Selling Price", "Current Stock", "Expiry Date"}));
  EXPECT_EQ(rows[1][0], "মিনিকেট চাল");
  // Numbers come back as text. 1250 has no decimal part, 12.5 stays as written, and 46022 under
  // the date XF reads 2025-12-31.
  EXPECT_EQ(rows[1][1], "1250");
  EXPECT_EQ(rows[1][2], "12.5");
  EXPECT_EQ(rows[1][3], "2025-12-31");
  // The row given no cells still appears, empty, so the rows after it keep their places.
  EXPECT_TRUE(rows[2].empty());
  EXPECT_EQ(rows[3], (Json{"ডাল", "90"}));
  // No working file may remain in the folder after a successful read.
  EXPECT_EQ(files_left(), 0u);
}

TEST_F(XlsImport, StopsAfterTheRowLimit) {
  std::vector<std::vector<Cell>> rows{{std::string("Product Name"), std::string("Selling Price")}};
  for (int i = 0; i < 30; ++i) rows.push_back({std::string("p" + std::to_string(i)), Number{5}});
  auto r = read(compound_file(workbook_stream(rows, "S")), 10);
  ASSERT_TRUE(r.ok()) << r.error();
  // With a limit of 10, the answer holds 11 of the 31 rows written: the header and 10 data rows.
  EXPECT_EQ(r.value()["rows"].size(), 11u);
}

TEST_F(XlsImport, AnEmptySheetHasNoRows) {
  auto r = read(compound_file(workbook_stream({}, "খালি")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value()["rows"].empty());
}

TEST_F(XlsImport, BadFilesAnswerAClearErrorNeverACrash) {
  const Bytes good =
      compound_file(workbook_stream({{std::string("Product Name")}, {std::string("চা")}}, "S"));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases{
      {"not a workbook", Bytes(2048, 'x')},
      {"tiny", Bytes{'h', 'i'}},
      {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"header only", Bytes(good.begin(), good.begin() + 512)},
  };
  Bytes wrong_fat = good;
  // Overwrites FAT entries 2 to 5, the first links of the Workbook's chain, with 0x41414141, a
  // sector far past the file's end.
  for (int i = 0; i < 16; ++i) wrong_fat[512 + 8 + i] = 0x41;  // FAT chain into nowhere
  cases.push_back({"damaged FAT", wrong_fat});
  for (const auto& c : cases) {
    auto r = read(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    // Every failure starts with the same fixed text, and rfind at 0 checks that prefix.
    EXPECT_EQ(r.error().rfind("ফাইলটি পড়া যায়নি", 0), 0u) << c.what << ": " << r.error();
  }
  EXPECT_EQ(files_left(), 0u);
}

TEST_F(XlsImport, RefusesFilesOverTheImportLimit) {
  // One byte over kMaxXlsBytes is refused, though the bytes are all zero and not a workbook at
  // all.
  auto r = read(Bytes(import::kMaxXlsBytes + 1, 0));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "ফাইলের সাইজ ২০MB-এর বেশি হতে পারবে না।");
}

}  // namespace
}  // namespace nuvark::testing
