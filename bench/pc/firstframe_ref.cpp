// The reference for cfgstartup_bench: a C++ program linked like orvcfg (the
// C++ library and the threads of the C library, what the PC stand-in needs)
// that writes the bytes it is given as its one argument to its terminal in
// one write, the least ORVCFG could do before its first frame, then waits
// as ORVCFG waits for a key until it is ended.
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string bytes(argv[1]);
    // Keep the threads in the link as the stand-in's timer has them; never
    // taken, as a real argument count is small.
    if (argc > 1000) std::thread([] {}).join();
    if (::write(1, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
    char key;
    return ::read(0, &key, 1) >= 0 ? 0 : 1;
}
