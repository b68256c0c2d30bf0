// The bytes this process has read so far, as the kernel counts them (rchar
// of /proc/self/io: every read call of every thread, from files, pipes and
// sockets alike, whether the page cache served it or the disk): for tests
// and benchmarks that measure what a run reads from outside its code.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

// Nothing when the count cannot be read. A process starts at 0, a forked
// child too.
inline std::optional<std::uint64_t> bytesread() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}
