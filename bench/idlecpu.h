// What the idle-CPU benchmarks share: run a wait that ends when a key comes,
// have another thread type that key after the given seconds, and report the
// CPU the wait used as a share of one core (goal: under 1 %).
#pragma once

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace idlecpu {

inline double cpuseconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs wait() while type() is called from another thread after seconds;
// prints the figures and returns the share of one core in percent.
template <class Type, class Wait>
double measure(const char* what, double seconds, Type type, Wait wait) {
    std::thread typist([seconds, type] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        type();
    });
    const double cpu0 = cpuseconds();
    const auto t0 = std::chrono::steady_clock::now();
    wait();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuseconds() - cpu0;
    typist.join();
    const double share = 100 * cpu / wall;
    std::printf("%-40s %6.2f s waited, %7.4f s CPU, %6.3f %% of one core (%s)\n", what, wall, cpu,
                share, share < 1 ? "goal met" : "goal NOT met");
    return share;
}

} // namespace idlecpu
