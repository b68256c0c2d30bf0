#include "runlog.h"

#include "joined.h"
#include "usermerge.h"

#include <cstdio>

namespace host {

namespace {

std::string what(const RunEnd& e) {
    const std::string changed = e.changed.empty() ? "" : ", changed " + text::joined(e.changed);
    switch (e.how) {
    case RunEnd::How::CouldNotStart: return "could not start: " + e.why;
    case RunEnd::How::Fault: return "fault: " + e.why + changed;
    default: break;
    }
    if ((e.notes & runnote_nolanguage) != 0)
        return "could not start: orvanel.lng is missing or cannot be read";
    if ((e.notes & runnote_interviewed) != 0)
        return e.changed.empty() ? "interview completed"
                                 : "interview completed, asked " + text::joined(e.changed);
    if ((e.notes & runnote_nothingmissing) != 0) return "nothing missing" + changed;
    if ((e.notes & runnote_infoscreen) != 0)
        return e.changed.empty() ? "information screen, nothing changed"
                                 : "information screen" + changed;
    switch (e.how) {
    case RunEnd::How::Hangup: return "hung up" + changed;
    case RunEnd::How::Idle: return "idle limit" + changed;
    case RunEnd::How::TimeUp: return "time up" + changed;
    case RunEnd::How::Left: return "left at the window-too-small notice" + changed;
    default: break;
    }
    if ((e.notes & runnote_declinedansi) != 0) return "declined ANSI" + changed;
    return "ended" + changed;
}

// "2m05s", "41s", "1h02m00s".
std::string durationtext(std::int64_t ms) {
    const std::int64_t s = ms < 0 ? 0 : ms / 1000;
    char buf[48];
    if (s < 60)
        std::snprintf(buf, sizeof buf, "%llds", static_cast<long long>(s));
    else if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lldm%02llds", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lldh%02lldm%02llds", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

} // namespace

std::string runmode(const std::vector<std::string>& doorargs) {
    if (doorargs.size() == 1 && !doorargs[0].empty() &&
        (doorargs[0][0] == 'N' || doorargs[0][0] == 'I'))
        return std::string(1, doorargs[0][0]);
    return "-";
}

std::vector<std::string> fieldschanged(const User& start, const User& end) {
    return callerfieldschanged(start, end);
}

std::string runline(const RunEnd& e) {
    std::string line = "mode " + (e.mode.empty() ? std::string("-") : e.mode) + ": " + what(e);
    if (e.levelfrom != e.levelto)
        line += "; level " + std::to_string(e.levelfrom) + " -> " + std::to_string(e.levelto);
    if ((e.notes & runnote_dobpassed) != 0) line += "; birth-date check passed";
    if ((e.notes & runnote_dobfailed) != 0) line += "; birth-date check failed";
    if ((e.notes & runnote_dobleft) != 0) line += "; birth-date check left";
    return line + "; " + durationtext(e.ms);
}

} // namespace host
