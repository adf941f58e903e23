// getrandom() for the Windows build: the system's cryptographic random source.
#pragma once
#include <windows.h>
#include <bcrypt.h>
#include <sys/types.h>

inline ssize_t getrandom(void* buf, size_t len, unsigned int /*flags*/) {
  if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(len),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return -1;
  return static_cast<ssize_t>(len);
}
