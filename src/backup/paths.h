// Path and name rules shared by the folder and file commands.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace nuvark::backup {

// `s` without leading and trailing Unicode white space.
std::string trim(std::string_view s);

// A path as UTF-8 text for the page; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

// A path from UTF-8 text (a name the page gave). On Windows a plain narrow
// string would be read in the ANSI code page and garble Bengali names.
std::filesystem::path path_from_text(std::string_view text);

// A folder or file path the commands accept: absolute (rooted).
bool is_absolute_path(std::string_view trimmed);

// A file name that may be joined to an export folder: not empty, not "." or
// "..", no slash or backslash, no control character. Takes the trimmed name.
bool valid_file_name(std::string_view trimmed);

// `folder` joined with `name`, or empty when the result would not sit
// directly in `folder` (the last guard against a name that escapes it).
std::filesystem::path join_in_folder(const std::filesystem::path& folder, std::string_view name);

// The system's own description of an error.
std::string os_text(const std::error_code& ec);
std::string errno_text(int err);

// Creates `dir` with all missing parents. Empty on success, else the system's text.
std::string make_dirs(const std::filesystem::path& dir);

// Writes `size` bytes to `file`, creating or replacing it. Empty on success,
// else the system's text. A failed write may leave a partial file. With
// `no_follow`, a link in the file's place is not followed (the write fails).
std::string write_whole_file(const std::filesystem::path& file, const void* data, size_t size,
                             bool no_follow = false);

// Whether `path` lies strictly inside one of `folders` once every link in
// the part of either that exists is resolved and "." and ".." are applied.
bool inside_any_folder(const std::filesystem::path& path,
                       const std::vector<std::filesystem::path>& folders);

}  // namespace nuvark::backup
