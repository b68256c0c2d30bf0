// A still screen: what the caller sees while the session waits for input or
// pauses, read off the terminal emulator (tests/support/vtscreen.h) as the PC
// would hold it, a CP437 byte and a PC attribute per cell, and the cursor.
//
// A cell keeps the attribute the emulator holds, the one it was drawn in;
// only what shows counts when two are compared: the foreground of a blank
// cannot be seen.
#pragma once

#include "charset.h"
#include "vtscreen.h"

#include <array>
#include <cstdint>
#include <string>

namespace screenbytes {

struct Cell {
    unsigned char ch = ' ';
    std::uint8_t attr = 0x07;
};

// Whether the cells look the same: glyph and background, and for any but a
// blank the foreground.
bool looksame(const Cell& a, const Cell& b);

struct Still {
    static constexpr int columns = 80, rows = 25;
    std::array<Cell, columns * rows> cells{};
    int cursorcolumn = 1, cursorrow = 1; // from 1

    // Cell (column, row), both from 1.
    const Cell& at(int column, int row) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
    Cell& at(int column, int row) {
        return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
};

// What the emulator shows now.
Still capture(const VtScreen& screen);

// How the emulator reads the bytes of a charset.
VtScreen::Bytes emulatorbytes(host::Charset charset);

// Where two screens first look different, as text ("" when they look the
// same and have the cursor in one place).
std::string difference(const Still& a, const Still& b);

// Says why the benchmark's figures cannot be trusted and ends it (status 2).
[[noreturn]] void unsound(const std::string& why);

} // namespace screenbytes
