// What the wire carries for a door run, next to what it could carry: for a
// new caller's interview and the information run, in CP437 and in UTF-8,
//   sent:    the bytes the terminal session sends between two waits (a key
//            or line read, a pause, the end), summed over the run;
//   ncurses: the same still screens (what the caller sees at each wait)
//            drawn by ncurses on a terminal type of the same escape set
//            (ncursesreference.h);
//   minimum: the greedy minimum of each step (greedyupdate.h).
// Goals, for each run: sent at most ncurses, and at most 1.15 times the
// minimum; the status is 1 when one is missed.
//
// The benchmark checks itself as it goes, and stops (status 2) when a
// figure cannot be trusted (greedycheck.h): each step's greedy update, fed
// to a terminal emulator showing the still screen before, must show the
// still screen after (and keep to the ANSI.SYS set in CP437), so the
// minimum is one that can be sent; the same for ncurses's output; the
// greedy update passes the same check on made-up screens that take each of
// its forms; and each run must take every key of its script and no more.
//
//   screenbytes_bench [--steps]   --steps: every step of every run, not
//                                 only the worst few
#include "bbsini.h"
#include "caller.h"
#include "functies.h"
#include "greedycheck.h"
#include "greedyupdate.h"
#include "ncursesreference.h"
#include "newcaller.h"
#include "stillrecorder.h"
#include "tempdir.h"
#include "vtscreen.h"
#include "workstate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace screenbytes;
using host::Charset;

namespace {

constexpr double minimumgoal = 1.15; // sent at most this times the minimum
constexpr std::size_t worstshown = 3;

struct StepFigures {
    std::string after;
    std::size_t sent, ncurses, minimum;
};

struct RunFigures {
    std::string name;
    Charset charset;
    std::vector<StepFigures> steps;
    std::size_t sent = 0, ncurses = 0, minimum = 0;
    bool met() const {
        return sent <= ncurses && static_cast<double>(sent) <= minimumgoal * minimum;
    }
};

const char* charsetname(Charset cs) {
    return cs == Charset::cp437 ? "CP437" : "UTF-8";
}

std::string where(const RunFigures& run, std::size_t step, const Step& s) {
    return run.name + ", " + charsetname(run.charset) + ", step " + std::to_string(step) +
           " (after " + s.after + ")";
}

RunFigures measure(const std::string& name, const Recording& rec, Charset cs) {
    RunFigures run{name, cs, {}};
    GreedyUpdate greedy(cs);
    NcursesReference curses(cs);
    VtScreen greedyscreen(emulatorbytes(cs)), cursesscreen(emulatorbytes(cs));
    Still before; // blank, after the start's reset
    for (std::size_t i = 0; i < rec.steps.size(); ++i) {
        const Step& s = rec.steps[i];
        const std::string here = where(run, i, s);
        const std::string minimum = greedy.step(before, s.screen);
        checkgreedy(cs, greedyscreen, minimum, s.screen, here);
        const std::string drawn = curses.draw(s.screen);
        checkupdate(cursesscreen, drawn, s.screen, here + ": ncurses's refresh");
        run.steps.push_back({s.after, s.sent.size(), drawn.size(), minimum.size()});
        run.sent += s.sent.size();
        run.ncurses += drawn.size();
        run.minimum += minimum.size();
        before = s.screen;
    }
    return run;
}

void printsteps(const RunFigures& run, bool all) {
    std::vector<std::size_t> order(run.steps.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (!all) {
        // The steps that send the most above the minimum.
        auto excess = [&](std::size_t i) {
            return static_cast<long long>(run.steps[i].sent) -
                   static_cast<long long>(run.steps[i].minimum);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return excess(a) > excess(b); });
        order.resize(std::min(order.size(), worstshown));
    }
    std::printf("  %s, %s: %s\n", run.name.c_str(), charsetname(run.charset),
                all ? "every step" : "the steps furthest above the minimum");
    std::printf("    %5s  %-20s %6s %8s %8s\n", "step", "after", "sent", "ncurses", "minimum");
    for (std::size_t i : order) {
        const StepFigures& s = run.steps[i];
        std::printf("    %5zu  %-20s %6zu %8zu %8zu\n", i, s.after.c_str(), s.sent, s.ncurses,
                    s.minimum);
    }
}

double ratio(std::size_t a, std::size_t b) {
    return static_cast<double>(a) / static_cast<double>(b);
}

void printtotals(const std::vector<RunFigures>& runs) {
    std::printf("\n%-22s %-6s %-14s %6s %8s %8s  %-24s %-24s\n", "run", "as", "ncurses on", "sent",
                "ncurses", "minimum", "sent/ncurses (goal)", "sent/minimum (goal)");
    for (const RunFigures& r : runs) {
        char vsncurses[40], vsminimum[40];
        std::snprintf(vsncurses, sizeof vsncurses, "%.2f (<= 1.00 %s)", ratio(r.sent, r.ncurses),
                      r.sent <= r.ncurses ? "met" : "NOT met");
        const double m = ratio(r.sent, r.minimum);
        std::snprintf(vsminimum, sizeof vsminimum, "%.2f (<= %.2f %s)", m, minimumgoal,
                      m <= minimumgoal ? "met" : "NOT met");
        std::printf("%-22s %-6s %-14s %6zu %8zu %8zu  %-24s %-24s\n", r.name.c_str(),
                    charsetname(r.charset), NcursesReference::terminal(r.charset), r.sent,
                    r.ncurses, r.minimum, vsncurses, vsminimum);
    }
}

// The caller of scripts/demo.sh: a new caller of the demo BBS, with ANSI.
User democaller() {
    return host::newcaller("New Caller", host::BbsIni{}, runday, true);
}

// The interview's keys, as the demo's caller types them.
std::string interviewkeys() {
    std::string keys;
    for (const auto& [question, typed] : newcallerinterview())
        keys += typed;
    return keys;
}

// The information run: a new address (1), city (3) and voice phone (5),
// then ENTER to leave.
const std::string informationkeys = "1Oude Gracht 45\r"
                                    "3Amersfoort\r"
                                    "5033-7654321\r"
                                    "\r";

} // namespace

int main(int argc, char** argv) {
    const bool allsteps = argc > 1 && std::strcmp(argv[1], "--steps") == 0;
    // The node's work directory, with the BBS directory below it.
    const TempDir tmp;
    const std::filesystem::path bbs = tmp.root() / "bbs";
    std::filesystem::create_directory(bbs);
    const CurrentDir here(tmp.root());
    door::lng.setToDefaults();
    {
        std::ofstream out(bbs / "orvanel.lng", std::ios::binary);
        out.write(door::lng.data, Language::datasize);
    }

    std::vector<RunFigures> runs;
    for (Charset cs : {Charset::cp437, Charset::utf8}) {
        checkgreedyforms(cs);
        const Recording interview = recordrun("N", democaller(), interviewkeys(), cs, bbs);
        // A caller whose every answer is there, as the interview left it.
        const User& complete = interview.caller;
        if (complete.address[0] == 0 || complete.voicephone[0] == 0 ||
            complete.extraanswers[0] == 0 || complete.birthdate.day == 0)
            unsound("the interview did not store every answer");
        const Recording information = recordrun("I", complete, informationkeys, cs, bbs);
        runs.push_back(measure("new caller's interview", interview, cs));
        runs.push_back(measure("information run", information, cs));
    }

    std::printf("Bytes of a door run, sent against ncurses and the greedy minimum "
                "(each step: the screen at one wait)\n");
    for (const RunFigures& r : runs)
        printsteps(r, allsteps);
    printtotals(runs);
    const bool met =
        std::all_of(runs.begin(), runs.end(), [](const RunFigures& r) { return r.met(); });
    std::printf("\n%s\n", met ? "every goal met" : "goal NOT met");
    return met ? 0 : 1;
}
