// CPU used by the terminal form of the PC while a program waits for a key, on a pseudo-terminal:
// blocked in getch, and polling kbhit in a loop as the toolkit's input loops do. Each wait lasts
// the given number of seconds (10 unless told). Goal: under 1 % of one core.
#include "pc.h"
#include "terminal.h"

#include "idlecpu.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Drains what the program writes, so that it never blocks on a full terminal.
void drain(int master) {
    char buf[4096];
    struct pollfd pf {
        master, POLLIN, 0
    };
    while (::poll(&pf, 1, 0) > 0 && ::read(master, buf, sizeof buf) > 0) {
    }
}

template <class Wait> double measure(const char* what, int master, double seconds, Wait wait) {
    drain(master);
    return idlecpu::measure(
        what, seconds,
        [master] {
            if (::write(master, "k", 1) != 1) std::abort();
        },
        wait);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master, TIOCSWINSZ, &ws);
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return 1;
    pc::setmachine(new pc::Terminal(slave));
    pc::waitretrace();
    bool ok = true;
    ok &= measure("getch blocked", master, seconds, [] { pc::getch(); }) < 1;
    ok &= measure("kbhit polled in a loop", master, seconds, [] {
              while (!pc::kbhit()) {
              }
              pc::getch();
          }) < 1;
    ok &= measure("kbhit and the Alt state polled", master, seconds, [] {
              while (!pc::kbhit() || (pc::shiftstate() & 8)) {
              }
              pc::getch();
          }) < 1;
    pc::setmachine(nullptr);
    drain(master);
    return ok ? 0 : 1;
}
