// Time from exec to the first byte on a pipe for orvanel (an existing caller,
// the charset given so no probe) next to firstbyte_ref, a program linked
// against the same shared libraries that writes the same first bytes (goal:
// orvanel at most 1.5 times the reference). Each figure is the median of the
// given number of runs (200 unless told); the exit status is 1 when the goal
// is missed.
#include "firstbyte.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using firstbyte::median;
using firstbyte::run;
using firstbyte::Run;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    char tmpl[] = "/tmp/orvstartupXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const std::filesystem::path dir = tmpl;
    const std::string bbs = (dir / "bbs").string();
    const std::string name = "Startup Bench";
    if (run({ORVBBS_PATH, "init", bbs}).status != 0) return 1;
    const std::vector<std::string> door = {ORVANEL_PATH, "-d", bbs, "-u", name, "--cp437", "N"};
    // The first run makes the caller's record; the measured runs find it.
    run(door);
    // The reference writes what orvanel's first write sends.
    const Run first = run(door);
    if (first.out.empty()) return 1;
    const std::vector<std::string> ref = {FIRSTBYTE_REF_PATH,
                                          first.out.substr(0, first.out.find('\0'))};
    std::vector<double> d, r;
    for (int i = 0; i < runs; ++i) {
        d.push_back(run(door).firstbyte);
        r.push_back(run(ref).firstbyte);
    }
    std::filesystem::remove_all(dir);
    const double dm = median(d), rm = median(r);
    std::printf("orvanel start to first byte: %.3f ms (median of %d)\n", dm * 1e3, runs);
    std::printf("reference (same libraries):  %.3f ms\n", rm * 1e3);
    const bool met = dm <= 1.5 * rm;
    std::printf("ratio: %.2f (%.3f ms against %.3f ms; goal: at most 1.5) (%s)\n", dm / rm,
                dm * 1e3, rm * 1e3, met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
