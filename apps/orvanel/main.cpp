// orvanel: the door for one caller, on this machine's stand-in for the BBS.
//
// Reads the options and hands over to runorvanel (orvanel_run.h), which
// finds the BBS directory, the caller and the connection, runs the door and
// writes the caller's record back. The door always gives 0; only the host's
// own failures (bad options or a bad door argument, status 2 with the
// usage; no users.dat, an unreadable drop file, a
// record that cannot be written back) give a one-line error and a non-zero
// status, never while the caller is on.
#include "doormode.h"
#include "options.h"
#include "orvanelrun.h"
#include "version.h"

#include <cstdio>

int main(int argc, char** argv) {
    host::Options opt;
    std::string error;
    if (!host::parseoptions(argc, argv, opt, &error)) {
        std::fprintf(stderr, "orvanel: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(host::usagetext().c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::puts("orvanel " ORV_VERSION);
        return 0;
    }
    // The door's argument is checked with the options: a wrong one is
    // refused before anything is read or written.
    host::DoorMode mode{};
    if (!host::doormode(opt.doorargs, mode, &error)) {
        std::fprintf(stderr, "orvanel: %s\n", error.c_str());
        std::fputs(host::usagetext().c_str(), stderr);
        return 2;
    }
    return host::runorvanel(opt);
}
