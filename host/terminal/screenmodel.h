// The caller's screen as a grid of cells, and the cheapest bytes that take a
// terminal from showing one grid to showing another.
//
// The terminal session keeps what the caller's terminal shows (shown) and
// what the door has drawn since (wanted), and at each wait for the caller
// sends only the difference (paint). The bytes keep to the charset's escape
// set (cursormove, sgr): for CP437 the ANSI.SYS set every BBS client renders.
//
// A terminal's blank shows only its background: two blanks of the same
// background look alike whatever their foreground, so a blank is never
// repainted for its foreground alone.
#pragma once

#include "charset.h"

#include <array>
#include <cstdint>
#include <string>

namespace host {

struct Cell {
    unsigned char ch = ' '; // CP437, as the terminal shows it (never 0)
    std::uint8_t attr = 0x07;
};

// Whether the caller sees a and b alike.
bool looksalike(Cell a, Cell b);

class ScreenGrid {
  public:
    static constexpr int columns = 80, rows = 25;

    ScreenGrid() { clear(); }
    // Column and row from 1; both must be on the screen.
    Cell& at(int column, int row) { return cells_[index(column, row)]; }
    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    // Every cell a blank in grey on black.
    void clear();
    // Row 1 goes; the new bottom row is blank in attribute.
    void scrollup(std::uint8_t attribute);
    // The lowest row with a cell that is not a blank on black; 0: none.
    int lowestdrawn() const;

  private:
    std::array<Cell, columns * rows> cells_;
    static std::size_t index(int column, int row) {
        return static_cast<std::size_t>((row - 1) * columns + (column - 1));
    }
};

// What a terminal's cursor and colour are known to be.
struct TerminalState {
    bool placeknown = false;
    int column = 1, row = 1;
    bool penknown = false;
    std::uint8_t pen = 0x07;
};

// The byte a terminal shows for CP437 byte c put by the door: 0x00 as a
// blank, and in CP437 the control bytes a BBS client would act on as '?'.
unsigned char shownbyte(Charset charset, unsigned char c);
// Appends the bytes of the terminal's glyph for shown byte c.
void appendshown(std::string& out, Charset charset, unsigned char c);

// Appends to out the bytes that take a terminal in state, showing shown, to
// showing wanted, with its cursor then at (column, row) if place (else
// where the drawing left it); shown and state become
// what the terminal is then. scrolled: how many lines wanted has scrolled up
// since shown was what it showed (0: none); the terminal may then be
// scrolled too. Where it is shorter, the terminal is cleared and wanted
// drawn afresh.
//
// The bottom right cell is never written (a terminal would scroll): it can
// only differ as a blank, which an erase to the end of the line makes.
void paint(Charset charset, ScreenGrid& shown, TerminalState& state, const ScreenGrid& wanted,
           int scrolled, int column, int row, bool place, std::string& out);

} // namespace host
