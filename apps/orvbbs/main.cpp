// orvbbs: the demo BBS and sysop tool.
#include "callsteps.h"
#include "doormode.h"
#include "orvbbs.h"
#include "utf8tty.h"
#include "version.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const usagetext =
    "usage: orvbbs init DIR\n"
    "       orvbbs call [--ascii] DIR NAME N|I\n"
    "       orvbbs serve [--listen ADDR:PORT [--public]] [--cp437 | --utf8] DIR\n"
    "       orvbbs serve --inetd [--cp437 | --utf8] DIR\n"
    "       orvbbs users DIR\n"
    "       orvbbs user DIR NAME\n"
    "       orvbbs mail DIR [AREA]\n"
    "       orvbbs check DIR [--repair]\n"
    "       orvbbs --help | --version\n";

// --help: the usage and what each command does.
const char* const commandstext =
    "\n"
    "  init    create a BBS directory (kept if it exists)\n"
    "  call    log NAME on, run the door with N or I on this terminal, log off\n"
    "  serve   take telnet callers, one node each (--inetd: the one on standard input)\n"
    "  users   list the user base\n"
    "  user    every field of one record\n"
    "  mail    the messages of a message area\n"
    "  check   report what crashes or earlier versions left; --repair mends what it can\n";

// A command line that is not one of the above: what is wrong with it, then
// the usage.
int usage(const std::string& why) {
    std::fprintf(stderr, "orvbbs: %s\n", why.c_str());
    std::fputs(usagetext, stderr);
    return 2;
}

// What a command given too few or too many words lacks or has over:
// "users: missing DIR", "user: missing NAME", "init: too many arguments".
int wrongcount(const std::string& cmd, const std::vector<const char*>& words, std::size_t given) {
    if (given > words.size()) return usage(cmd + ": too many arguments");
    // Words in brackets may be left out.
    std::string missing;
    for (std::size_t i = given; i < words.size(); ++i)
        if (words[i][0] != '[') missing += std::string(missing.empty() ? "" : " and ") + words[i];
    return usage(cmd + ": missing " + missing);
}

} // namespace

int main(int argc, char** argv) {
    // Stored CP437 text is shown as UTF-8 glyphs, except on a terminal
    // whose locale is not UTF-8.
    const host::orvbbs::Glyphs glyphs = !::isatty(1) || host::utf8terminal(1)
                                            ? host::orvbbs::Glyphs::shown
                                            : host::orvbbs::Glyphs::escaped;
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage("missing command");
    const std::string& cmd = a[0];
    if (cmd == "--help" && a.size() == 1) {
        std::fputs(usagetext, stdout);
        std::fputs(commandstext, stdout);
        return 0;
    }
    if (cmd == "--version" && a.size() == 1) {
        std::puts("orvbbs " ORV_VERSION);
        return 0;
    }
    if (cmd == "init") {
        if (a.size() != 2) return wrongcount(cmd, {"DIR"}, a.size() - 1);
        return host::orvbbs::init(a[1]);
    }
    if (cmd == "call") {
        bool ascii = a.size() > 1 && a[1] == "--ascii";
        std::size_t at = ascii ? 2 : 1;
        if (a.size() < at + 2) return wrongcount(cmd, {"DIR", "NAME"}, a.size() - at);
        const std::vector<std::string> doorargs(a.begin() + static_cast<long>(at) + 2, a.end());
        // The command line is checked in its order before anything is read:
        // the name (call refuses a bad one), then the door's argument.
        host::DoorMode mode{};
        std::string error;
        if (host::orvbbs::badname(a[at + 1]).empty() && !host::doormode(doorargs, mode, &error))
            return usage(error);
        return host::orvbbs::call(a[at], a[at + 1], doorargs, ascii);
    }
    if (cmd == "serve") {
        host::orvbbs::ServeOptions o;
        std::string error;
        if (!host::orvbbs::parseserve({a.begin() + 1, a.end()}, o, &error)) {
            return usage(error);
        }
        return host::orvbbs::serve(o, glyphs);
    }
    if (cmd == "users") {
        if (a.size() != 2) return wrongcount(cmd, {"DIR"}, a.size() - 1);
        return host::orvbbs::users(a[1], glyphs);
    }
    if (cmd == "user") {
        if (a.size() != 3) return wrongcount(cmd, {"DIR", "NAME"}, a.size() - 1);
        return host::orvbbs::user(a[1], a[2], glyphs);
    }
    if (cmd == "mail") {
        if (a.size() < 2 || a.size() > 3) return wrongcount(cmd, {"DIR", "[AREA]"}, a.size() - 1);
        int area = 0;
        if (a.size() == 3) {
            char* end = nullptr;
            long v = std::strtol(a[2].c_str(), &end, 10);
            if (end == a[2].c_str() || *end != 0 || v < 1 || v > 65535)
                return usage("mail: AREA is a number from 1 to 65535, not " + a[2]);
            area = static_cast<int>(v);
        }
        return host::orvbbs::mail(a[1], area, glyphs);
    }
    if (cmd == "check") {
        if (a.size() < 2 || a.size() > 3)
            return wrongcount(cmd, {"DIR", "[--repair]"}, a.size() - 1);
        // --repair before or after the directory.
        bool repair = false;
        std::string dir;
        for (std::size_t i = 1; i < a.size(); ++i) {
            if (a[i] == "--repair" && !repair)
                repair = true;
            else if (dir.empty() && a[i] != "--repair")
                dir = a[i];
            else
                return usage("check: unexpected argument " + a[i]);
        }
        if (dir.empty()) return usage("check: missing DIR");
        return host::orvbbs::check(dir, repair, glyphs);
    }
    return usage("unknown command: " + cmd);
}
