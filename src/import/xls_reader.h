// Reading the old binary Excel format (.xls, BIFF) for the product import,
// with FreeXL. Only the first worksheet is read, as rows of text cells.
//
// Answer shape: {"rows": [[cell, ...], ...], "sheet": name}, where a cell is
// null (empty) or a text: numbers in their shortest decimal form ("1250",
// "12.5"), dates "YYYY-MM-DD", date-times "YYYY-MM-DD HH:MM:SS", text as
// stored (UTF-8). Rows keep their sheet positions (row 1 first); trailing
// empty cells of a row are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace nuvark::import {

// Largest file the reader accepts (the import's own limit).
inline constexpr size_t kMaxXlsBytes = 20 * 1024 * 1024;

// Reads the workbook held in `bytes`. Stops after the header row and
// `max_data_rows` non-empty rows below it. Never throws; a file that is not a
// workbook, is cut short, is password-protected or has no sheet answers an
// error text for the user. `temp_dir` is where the bytes are staged for the
// library (it reads only from a path); the staged file is removed before the
// call returns.
Result<Json> read_xls_rows(const std::vector<uint8_t>& bytes, size_t max_data_rows,
                           const std::string& temp_dir);

}  // namespace nuvark::import
