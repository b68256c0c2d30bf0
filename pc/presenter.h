// The presenter: turns the text page into terminal output. It keeps a copy of what the terminal
// shows and sends only the cells that changed, moving the cursor the shortest way and sending
// colours only when they change, all of a frame as one string (the caller writes it at once).
// Characters go out as UTF-8 (CP437 with its glyphs for the control codes); colours as 16 ANSI
// colours (bright backgrounds as SGR 100-107) or, where the terminal has it, the VGA palette in
// truecolor. A window one row short of the page shows all but one of its rows, scrolled to keep
// the cursor's row in view. Pure: it only builds strings, so tests can feed its output to a
// terminal emulator.
#pragma once

#include "pc.h"

#include <cstdint>
#include <string>

namespace pc {

enum class ColourDepth { sixteen, truecolor };

// What the terminal is to show.
struct Picture {
    const std::uint8_t* page = nullptr; // 80 x 25 cells, two bytes each
    bool cursorshown = false;
    int cursorx = 1, cursory = 1;   // screen position, 1-based
    bool blockcursor = false;       // else an underline
    int pointerx = 0, pointery = 0; // the mouse pointer's cell, 0 when not drawn
    // The terminal's rows that show the page. Fewer than the page's 25: the terminal shows that
    // many rows of it, scrolled so that the cursor's row is in view (see Presenter::viewtop).
    int windowrows = rows;
};

class Presenter {
  public:
    explicit Presenter(ColourDepth depth = ColourDepth::sixteen) : depth(depth) {}

    // The bytes that bring the terminal from what it shows to the picture; empty when nothing
    // needs changing.
    std::string frame(const Picture& p);
    // The terminal's contents are unknown (start, resize, resume): the next frame clears the
    // screen and draws every cell.
    void invalidate() { valid = false; }
    // The page's row that the terminal's first row shows: 1 while the whole page fits. In a
    // shorter window the view moves only as far as needed to show the cursor's row (a hidden
    // cursor leaves it where it is), so a window of 24 rows shows rows 1 to 24 until the cursor
    // goes to row 25.
    int viewtop() const { return top; }

  private:
    void moveto(std::string& out, int x, int y, const std::uint8_t* want);
    void setattr(std::string& out, std::uint8_t a);

    ColourDepth depth;
    bool valid = false;
    std::uint8_t shown[pagebytes] = {};
    int curx = 0, cury = 0; // where the terminal's cursor is; 0 when not known
    int attr = -1;          // the terminal's current colours; -1 when not known
    int cursorstate = -1;   // shown (1), hidden (0), not known (-1)
    int cursorshape = -1;
    int top = 1; // the page's row on the terminal's first row
};

} // namespace pc
