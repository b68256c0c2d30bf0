// The reference for startup_bench: a C++ program linked like orvanel (inih,
// zlib, sqlite3 and nettle for the other BBSes' databases and message ids,
// libstdc++ and what they bring) that writes the bytes it is given as its one
// argument to standard output, the least any door could do before its first
// byte.
#include <ini.h>
#include <nettle/sha1.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string bytes(argv[1]);
    // Keep every library needed (the linker drops one nothing calls); never
    // taken, as a real argument count is small.
    if (argc > 1000) {
        sha1_ctx sha;
        sha1_init(&sha);
        return ini_parse_string(zlibVersion(), nullptr, nullptr) + sqlite3_libversion_number();
    }
    return ::write(1, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1;
}
