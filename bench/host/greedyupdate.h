// The greedy minimum of a step: a short update, found by a simple greedy
// rule, that takes a terminal showing one still screen to the next, in the
// escape sequences the charset's terminals render (CP437: the ANSI.SYS set
// of BBS clients; UTF-8: a modern terminal, which also has CHA and the
// bright colours 90-107). It is a reference for the session's bytes, not
// production code, so it is kept plain:
//
// - Row by row, in reading order, every cell that differs is printed: its
//   glyph (one byte in CP437, its UTF-8 form in UTF-8), after the SGR that
//   gives its colour if the terminal's differs (for a blank only the
//   background counts), and after the shortest cursor move to it
//   (host::cursormove), or printing the cells in between where that is
//   shorter than the move.
// - A row whose end is blanks of one background may instead erase them
//   with CSI K from the first of them that differs (in an SGR with that
//   background; a BBS client erases without bold and blink, so not for a
//   bright background in CP437), when that makes the row shorter.
// - The whole step may instead clear the screen (CSI 2J and home, on black)
//   and print every cell that is not blank on black, when that is shorter.
// - Last, the cursor goes where the still screen has it.
//
// After column 80 the cursor counts as unknown (the next move is absolute):
// a terminal that wraps at once and one that waits for the next character
// must end up alike.
//
// The update of the first step starts from the terminal just after the
// start's reset: blank, light grey on black, the cursor at home.
#pragma once

#include "charset.h"
#include "stillscreen.h"

#include <cstdint>
#include <string>

namespace screenbytes {

class GreedyUpdate {
  public:
    explicit GreedyUpdate(host::Charset charset) : charset_(charset) {}

    // The bytes that take a terminal showing from, with its cursor where
    // from has it and its colour as the update before left it, to to.
    std::string step(const Still& from, const Still& to);

  private:
    host::Charset charset_;
    std::uint8_t pen_ = 0x07; // the terminal's colour after the last update
};

} // namespace screenbytes
