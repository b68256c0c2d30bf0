// Generated callers for tests and benchmarks that need a large users.dat.
// Caller i is named "Caller i" and has the voice phone "555-" followed by
// 1000000 + i: every phone differs from every other, and from any typed
// one that does not start with 555.
#pragma once

#include "host.h"

#include <cstdint>
#include <string>

namespace host {

User generatedcaller(std::uint32_t i);

// Appends generated callers (caller i as record i) to the file at path
// until it holds records whole records, a few thousand at a write and
// without locks: for a file no run is using. False when it cannot.
bool growusers(const std::string& path, std::uint32_t records);

} // namespace host
