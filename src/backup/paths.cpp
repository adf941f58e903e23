/*
 * Provides text and path rules for the folder and file commands. A strict UTF-8 decoder underlies
 * trimming, display text and file name checks. join_in_folder checks lexically that a name stays
 * directly in a folder. inside_any_folder checks containment after links are resolved. make_dirs
 * and write_whole_file wrap file system calls and return the system's error text, or empty on
 * success.
 */
#include "backup/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace nuvark::backup {
namespace {

// Decodes one UTF-8 sequence at s[i]; answers its length, 0 when invalid.
size_t utf8_seq(std::string_view s, size_t i, uint32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t v;
  // The lead byte's top bits give the length and its low bits start the value; e.g. E0 A6 95 is 3
  // bytes and builds 0x0, then 0x26, then 0x995.
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, v = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  // kMin, indexed by length, rejects overlong forms (C0 80 decodes to 0, below 0x80), as well as
  // values past U+10FFFF and UTF-16 surrogates.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

bool is_space(uint32_t cp) {
  // These are the code points of Unicode's White_Space property; zero-width characters are not
  // among them.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string trim(std::string_view s) {
  // Walk the code points; remember where the first and last non-space ones are.
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = utf8_seq(s, i, &cp);
    if (n == 0) {  // invalid bytes are not white space
      n = 1;
      cp = 0xFFFD;
    }
    if (!is_space(cp)) {
      // For "  ab " begin becomes 2 and end 4, giving "ab".
      if (begin == s.size()) begin = i;
      end = i + n;
    }
    i += n;
  }
  // Empty or all-space input never sets begin, so the result is empty.
  return begin >= end ? std::string() : std::string(s.substr(begin, end - begin));
}

std::string path_text(const std::filesystem::path& p) {
#ifdef _WIN32
  const auto wide = p.u8string();  // UTF-16 on Windows: convert, nothing to replace
  const std::string s(wide.begin(), wide.end());
#else
  const std::string& s = p.native();
#endif
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = utf8_seq(s, i, &cp);
    if (n == 0) {
      // Each invalid byte becomes its own U+FFFD and decoding resumes at the next byte, so no
      // valid character after it is lost.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

bool is_absolute_path(std::string_view trimmed) {
  // On POSIX this means a leading slash; on Windows a drive or network root is needed.
  return !trimmed.empty() && std::filesystem::path(trimmed).is_absolute();
}

bool valid_file_name(std::string_view name) {
  // The caller trims first, so " .. " is already "..".
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp = 0;
    size_t n = utf8_seq(name, i, &cp);
    if (n == 0) {  // bytes that are not UTF-8 are left to the file system
      ++i;
      continue;
    }
    // Separators, C0 controls, DEL and C1 controls are refused; "a/b" fails, while other
    // punctuation such as ':' passes.
    if (cp == '/' || cp == '\\' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path join_in_folder(const std::filesystem::path& folder, std::string_view name) {
  auto norm = [](std::filesystem::path p) {
    p = p.lexically_normal();
    // lexically_normal keeps a trailing separator, which would make equal folders compare unequal.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // "a/b/" → "a/b"
    return p;
  };
  // "." and ".." would name the folder itself or the one above it.
  if (name.empty() || name == "." || name == "..") return {};
  const std::filesystem::path leaf = path_from_text(name);
  std::filesystem::path full = folder / leaf;
  // Both checks are needed: "sub/x" has parent folder/sub, and "x/.." has a parent that normalises
  // elsewhere; a name with a trailing separator has an empty last part and fails the second check.
  if (norm(full.parent_path()) != norm(folder) || full.filename() != leaf) return {};
  return full;
}

std::string os_text(const std::error_code& ec) { return ec.message(); }
std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string make_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return os_text(ec);
  // create_directories reports success when the path exists as a file.
  if (!std::filesystem::is_directory(dir, ec)) return errno_text(ENOTDIR);
  return {};
}

bool inside_any_folder(const std::filesystem::path& path,
                       const std::vector<std::filesystem::path>& folders) {
  std::error_code ec;
  // Links are resolved in the part that exists; a result that is still relative cannot be compared
  // and counts as outside.
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec || !p.is_absolute()) return false;
  for (const auto& f : folders) {
    std::error_code fec;
    std::filesystem::path base = std::filesystem::weakly_canonical(f, fec);
    if (fec || !base.is_absolute()) continue;
    if (!base.has_filename()) base = base.parent_path();  // "/a/b/" → "/a/b"
    auto b = base.begin();
    auto q = p.begin();
    // Compares component by component, so /a/bc is not inside /a/b even though the text starts the
    // same.
    for (; b != base.end() && q != p.end() && *b == *q; ++b, ++q) {
    }
    // Every part of the folder matched, and something is left below it.
    if (b == base.end() && q != p.end() && !q->empty()) return true;
  }
  return false;
}

std::string write_whole_file(const std::filesystem::path& file, const void* data, size_t size,
                             bool no_follow) {
  int fd = ::open(file.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0), 0644);
  if (fd < 0) return errno_text(errno);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      // An interrupted write is retried; short writes advance the pointer and write the rest.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return errno_text(err);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // close can report a delayed write error, so its result counts as part of the write.
  if (::close(fd) != 0) return errno_text(errno);
  return {};
}

}  // namespace nuvark::backup
