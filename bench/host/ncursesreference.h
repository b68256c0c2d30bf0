// The ncurses reference: the still screens of a run drawn with ncurses, one
// refresh each, on a terminal type that keeps to about what the session
// may send:
//   CP437: ansi.sys (Debian's ncurses-term), what BBS clients render:
//          cursor moves, CSI 2J, CSI K, eight colours with bold and blink;
//   UTF-8: xterm-16color, the sixteen colours as 30-37/90-97 and
//          40-47/100-107 as the session sends them, with back-colour erase.
// ncurses gets a fixed 80 x 25 screen and a file for its output, not a
// terminal, and draws every cell of the still screen, its attribute as the
// terminal would show it, and the cursor.
//
// The wide library runs in the C.UTF-8 locale, set for the reference's
// life only (the door runs in the locale it had), so its output is UTF-8. A
// CP437 cell that is not printable ASCII goes in as a code point of its
// own, U+0100 plus its byte, one column wide and two bytes in UTF-8; the
// output is turned back into CP437 bytes (ASCII as it is, U+0100 + b as b),
// which is what a BBS client would get: the output's bytes less one
// continuation byte for each such cell.
#pragma once

#include "charset.h"
#include "stillscreen.h"

#include <memory>
#include <string>

namespace screenbytes {

class NcursesReference {
  public:
    explicit NcursesReference(host::Charset charset);
    ~NcursesReference();
    NcursesReference(const NcursesReference&) = delete;
    NcursesReference& operator=(const NcursesReference&) = delete;

    // The terminal type for charset.
    static const char* terminal(host::Charset charset);

    // Draws screen and refreshes; the bytes the refresh sent, in the
    // charset (the first one's include ncurses's start).
    std::string draw(const Still& screen);

  private:
    struct Curses;
    std::unique_ptr<Curses> curses_;
};

} // namespace screenbytes
