// The checks that keep the benchmark's figures honest: an update (the
// greedy one, ncurses's refresh) fed to a terminal emulator that shows the
// still screen before it must show the still screen after it, and a greedy
// update in CP437 must keep to the ANSI.SYS set. A failed check ends the
// benchmark (unsound).
#pragma once

#include "charset.h"
#include "stillscreen.h"
#include "vtscreen.h"

#include <string>

namespace screenbytes {

// Feeds update to screen and stops the benchmark, naming what, when the
// screen then looks any different from after.
void checkupdate(VtScreen& screen, const std::string& update, const Still& after,
                 const std::string& what);

// Checks a greedy update of charset (what names it) as above.
void checkgreedy(host::Charset charset, VtScreen& screen, const std::string& update,
                 const Still& after, const std::string& what);

// The greedy update on made-up screens that the door's runs may not show:
// each of its forms (an erase to the end of the line, the clear, a row
// written to column 80 and on, the bottom right cell, a bright background
// in CP437 that an erase cannot give), checked as above, and the erase and
// the clear taken where they are the shorter.
void checkgreedyforms(host::Charset charset);

} // namespace screenbytes
