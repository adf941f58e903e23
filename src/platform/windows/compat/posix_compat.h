// Forced into every translation unit of the Windows build: the few POSIX
// calls the core makes, mapped onto the C runtime. Files open in binary mode,
// paths are wide (UTF-16) as std::filesystem gives them on Windows.
#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <time.h>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>
#include <bcrypt.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x10000000
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x20000000
#endif

// A wide path (std::filesystem::path::c_str() on Windows).
inline int open(const wchar_t* path, int flags, int mode = 0) {
  // Directories cannot be opened as files on Windows; their entries are durable once the file is.
  if (flags & O_DIRECTORY) return -1;
  // No such flag on Windows: a link (reparse point) in the file's own place is
  // refused before the open, as O_NOFOLLOW does.
  if (flags & O_NOFOLLOW) {
    DWORD attrs = GetFileAttributesW(path);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
      errno = ELOOP;
      return -1;
    }
    flags &= ~O_NOFOLLOW;
  }
  return _wopen(path, flags | _O_BINARY, mode & (_S_IREAD | _S_IWRITE));
}
inline int fsync(int fd) { return _commit(fd); }
// `struct stat` and `::stat(path, &st)` with a wide path.
inline int _stat64(const wchar_t* path, struct _stat64* st) { return _wstat64(path, st); }
#define stat _stat64

inline int unlink(const wchar_t* path) { return _wunlink(path); }
// POSIX rename replaces the target; so does MoveFileExW with this flag.
inline int rename(const wchar_t* from, const wchar_t* to) {
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

// A private folder from a template ending in XXXXXX.
inline char* mkdtemp(char* tmpl) {
  size_t n = std::strlen(tmpl);
  if (n < 6) return nullptr;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char r[6];
    if (BCryptGenRandom(nullptr, r, sizeof r, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return nullptr;
    for (int i = 0; i < 6; ++i) tmpl[n - 6 + i] = kChars[r[i] % 36];
    if (CreateDirectoryA(tmpl, nullptr)) return tmpl;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

// SQLite takes UTF-8 file names.
struct sqlite3;
extern "C" int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs);
inline int sqlite3_open_v2(const wchar_t* filename, sqlite3** db, int flags, const char* vfs) {
  int n = WideCharToMultiByte(CP_UTF8, 0, filename, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, filename, -1, utf8.data(), n, nullptr, nullptr);
  return sqlite3_open_v2(utf8.c_str(), db, flags, vfs);
}

extern "C" int sqlite3_open(const char* filename, sqlite3** db);
inline int sqlite3_open(const wchar_t* filename, sqlite3** db) {
  return sqlite3_open_v2(filename, db, 0x00000002 | 0x00000004, nullptr);  // read-write, create
}

inline int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

inline struct tm* gmtime_r(const time_t* t, struct tm* out) {
  return gmtime_s(out, t) == 0 ? out : nullptr;
}
inline struct tm* localtime_r(const time_t* t, struct tm* out) {
  return localtime_s(out, t) == 0 ? out : nullptr;
}
#endif
