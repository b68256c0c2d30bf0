// Time from exec to the first byte of ORVCFG's first frame of the main screen,
// on a pseudo-terminal of 80 x 25 that is its controlling terminal, in a
// directory holding an orvanel.lng, next to firstframe_ref: a program linked
// against the same shared libraries that writes the same bytes at once (what
// orvcfg wrote up to the end of that frame, captured from a first run).
// Goal: orvcfg at most 2 times the reference. Each figure is the median of
// the given number of runs (200 unless told); the exit status is 1 when the
// goal is missed.
#include "firstbyte.h"
#include "functies.h"
#include "pseudoterminal.h"
#include "tempdir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <termios.h>
#include <vector>

namespace {

// The presenter's first frame begins by clearing the screen (what the
// terminal shows is not known yet) and ends with the cursor's state, which is
// not known either until that frame sets it.
const std::string framestart = "\x1b[0m\x1b[H\x1b[2J";

// Where the first frame ends in what came so far (just past it); 0 while it
// has not all come.
std::size_t frameend(const std::string& out) {
    const std::size_t start = out.find(framestart);
    if (start == std::string::npos) return 0;
    const std::size_t end = std::min(out.find("\x1b[?25l", start), out.find("\x1b[?25h", start));
    return end == std::string::npos ? 0 : end + 6;
}

// One run on a fresh pseudo-terminal in raw mode, as orvcfg sets it (so that
// the reference's bytes go out untranslated, as orvcfg's do).
firstbyte::Run onterminal(const std::vector<std::string>& args, const std::string& dir,
                          std::size_t at, std::function<bool(const std::string&)> enough) {
    PtyPair pty(80, 25);
    if (pty.slave < 0) std::abort();
    termios raw{};
    ::tcgetattr(pty.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.slave, TCSANOW, &raw);
    firstbyte::Options o;
    o.terminal = &pty;
    o.dir = dir;
    o.at = at;
    o.enough = std::move(enough);
    return firstbyte::run(args, o);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TempDir dir;
    {
        Language defaults(nullptr);
        defaults.setToDefaults();
        dir.write("orvanel.lng", std::string(defaults.data, Language::datasize));
        defaults.ok = False; // written above; not by the record at its end
    }
    const std::vector<std::string> cfg = {ORVCFG_PATH};
    const firstbyte::Run first =
        onterminal(cfg, dir.path(), 0, [](const std::string& out) { return frameend(out) > 0; });
    const std::size_t start = first.out.find(framestart), end = frameend(first.out);
    if (end == 0) {
        std::fprintf(stderr, "orvcfg showed no first frame\n");
        return 1;
    }
    const std::string bytes = first.out.substr(0, end);
    if (bytes.find('\0') != std::string::npos) {
        std::fprintf(stderr, "the first frame holds a NUL: it cannot be an argument\n");
        return 1;
    }
    const std::vector<std::string> ref = {FIRSTFRAME_REF_PATH, bytes};
    const auto arrived = [start](const std::string& out) { return out.size() > start; };
    std::vector<double> c, r;
    for (int i = 0; i < runs; ++i) {
        const firstbyte::Run a = onterminal(cfg, dir.path(), start, arrived);
        const firstbyte::Run b = onterminal(ref, dir.path(), start, arrived);
        if (a.firstbyte < 0 || b.firstbyte < 0) {
            std::fprintf(stderr, "a run showed no frame\n");
            return 1;
        }
        c.push_back(a.firstbyte);
        r.push_back(b.firstbyte);
    }
    const double cm = firstbyte::median(c), rm = firstbyte::median(r);
    const bool met = cm <= 2 * rm;
    std::printf("orvcfg start to first frame:  %.3f ms (median of %d; frame of %zu bytes after "
                "%zu of terminal set-up)\n",
                cm * 1e3, runs, end - start, start);
    std::printf("reference (same libraries):   %.3f ms\n", rm * 1e3);
    std::printf("ratio: %.2f (%.3f ms against %.3f ms; goal: at most 2) (%s)\n", cm / rm, cm * 1e3,
                rm * 1e3, met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
