// CPU used by the terminal form of the PC while a program waits for a key, on a pseudo-terminal:
// blocked in getch, and polling kbhit in a loop as the toolkit's input loops do. Each wait lasts
// the given number of seconds (10 unless told). Goal: under 1 % of one core.
#include "pc.h"
#include "terminal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

double cpuseconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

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
    std::thread typist([master, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (::write(master, "k", 1) != 1) std::abort();
    });
    double cpu0 = cpuseconds();
    auto t0 = std::chrono::steady_clock::now();
    wait();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpuseconds() - cpu0;
    typist.join();
    double share = 100 * cpu / wall;
    std::printf("%-40s %6.2f s waited, %7.4f s CPU, %6.3f %% of one core (%s)\n", what, wall, cpu,
                share, share < 1 ? "goal met" : "goal NOT met");
    return share;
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
