/*
 * Builds a version-4 UUID from 16 bytes of getrandom, sets its version and variant bits and writes
 * it as hex with dashes.
 */
#include "common/uuid.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace nuvark {

std::string uuid_v4() {
  uint8_t b[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so it is called until all 16 are filled; a
  // failure throws.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) throw std::runtime_error("random source unavailable");
    got += static_cast<size_t>(n);
  }
  // Byte 6 gets high nibble 4 (version) and byte 8 gets top bits 10 (variant).
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  // Written by hand: snprintf took some 6,000 instructions a key.
  static const char kHex[] = "0123456789abcdef";
  char out[36];
  for (int i = 0, o = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout: 32 hex digits plus 4 dashes
    // make 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
    out[o++] = kHex[b[i] >> 4];
    out[o++] = kHex[b[i] & 15];
  }
  return std::string(out, 36);
}

}  // namespace nuvark
