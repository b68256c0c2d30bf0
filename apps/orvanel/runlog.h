// The line orvanel.log gets at the end of every run, started or not: the
// run's mode, what it came to, the birth-date check's verdict, a level the
// run changed, and how long it took. kept::log puts the date, the time,
// the node and the caller before it.
//
//     mode N: interview completed, asked address, city; birth-date check passed; 2m05s
//     mode I: information screen, changed voice phone; 41s
//     mode N: idle limit; level 10 -> 5; birth-date check failed; 5m00s
//     mode N: could not start: no users.dat in /srv/bbs: Permission denied; 0s
#pragma once

#include "host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RunEnd {
    // How the run ended, as far as the host knows: the door ran (its notes
    // say to what), the session ended it, it never started, or a fault
    // ended it.
    enum class How { Ran, Hangup, Idle, TimeUp, Left, CouldNotStart, Fault };
    std::string mode; // "N", "I", or "-" for anything else
    How how = How::Ran;
    std::string why; // CouldNotStart, Fault: the reason
    int notes = 0;   // the door's runnote_*
    // The caller's fields the run changed (fieldschanged), and the level
    // before and after.
    std::vector<std::string> changed;
    int levelfrom = 0, levelto = 0;
    std::int64_t ms = 0; // from the start of the run to its end
};

// The mode as the log names it: the door's run letter, or "-".
std::string runmode(const std::vector<std::string>& doorargs);
// The names of the caller's fields (the ones the door asks and shows) that
// differ between the record's copy at the start of the run and its end
// (callerfieldschanged).
std::vector<std::string> fieldschanged(const User& start, const User& end);
std::string runline(const RunEnd& e);

} // namespace host
