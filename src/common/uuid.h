#pragma once
#include <string>

namespace nuvark {
// A random version-4 UUID, 36 lower-case characters, from the OS random source.
std::string uuid_v4();
}  // namespace nuvark
