#include "greedyupdate.h"

#include "ansiencoder.h"
#include "cp437.h"

#include <cstddef>
#include <cstdint>

namespace screenbytes {

namespace {

constexpr int columns = Still::columns, rows = Still::rows;

// What the update knows of the terminal while it is made.
struct Terminal {
    host::Charset charset;
    int column, row;
    bool known; // the cursor's place
    std::uint8_t pen;
};

// The background a blank erased in pen gets: a BBS client erases without
// bold and blink, a modern terminal with the bright background too.
std::uint8_t erasedbackground(host::Charset charset, std::uint8_t pen) {
    return static_cast<std::uint8_t>(charset == host::Charset::cp437 ? pen & 0x70 : pen & 0xF0);
}

// The colour, among those that pass ok, that takes the fewest SGR bytes to
// get to from the terminal's.
template <class Ok> std::uint8_t cheapestpen(const Terminal& t, Ok ok) {
    std::uint8_t best = t.pen;
    std::size_t bestsize = SIZE_MAX;
    for (int a = 0; a < 256; ++a) {
        const auto attr = static_cast<std::uint8_t>(a);
        if (!ok(attr)) continue;
        const std::size_t size = host::sgr(t.charset, true, t.pen, attr).size();
        if (size < bestsize) {
            best = attr;
            bestsize = size;
        }
    }
    return best;
}

void setpen(Terminal& t, std::string& out, std::uint8_t attr) {
    out += host::sgr(t.charset, true, t.pen, attr);
    t.pen = attr;
}

void moveto(Terminal& t, std::string& out, int column, int row) {
    out += host::cursormove(t.charset, t.known, t.column, t.row, column, row);
    t.column = column;
    t.row = row;
    t.known = true;
}

// Prints cell at the cursor.
void print(Terminal& t, std::string& out, const Cell& cell) {
    const std::uint8_t background = cell.attr & 0xF0;
    if (cell.ch == ' ') {
        if ((t.pen & 0xF0) != background)
            setpen(t, out,
                   cheapestpen(t, [&](std::uint8_t a) { return (a & 0xF0) == background; }));
    } else if (t.pen != cell.attr) {
        setpen(t, out, cell.attr);
    }
    if (t.charset == host::Charset::utf8) {
        text::appendglyph(out, cell.ch);
    } else {
        // The CP437 emulator shows no glyph for a control byte, so no
        // still screen can hold one.
        if (cell.ch < 0x20 || cell.ch == 0x7F)
            unsound("a CP437 still screen holds the control byte " + std::to_string(cell.ch));
        out += static_cast<char>(cell.ch);
    }
    if (t.column == columns)
        t.known = false;
    else
        ++t.column;
}

// Puts the cursor on (column, row) of to: by a move, or by printing the
// cells before it on the row where that is shorter.
void reach(Terminal& t, std::string& out, const Still& to, int column, int row) {
    if (t.known && t.row == row && t.column == column) return;
    const std::string move = host::cursormove(t.charset, t.known, t.column, t.row, column, row);
    if (t.known && t.row == row && t.column < column) {
        Terminal over = t;
        std::string printed;
        for (int c = t.column; c < column && printed.size() < move.size(); ++c)
            print(over, printed, to.at(c, row));
        if (printed.size() < move.size()) {
            out += printed;
            t = over;
            return;
        }
    }
    moveto(t, out, column, row);
}

// Prints the cells of row from column 1 to last that differ.
void printrow(Terminal& t, std::string& out, const Still& from, const Still& to, int row,
              int last) {
    for (int c = 1; c <= last; ++c) {
        if (looksame(from.at(c, row), to.at(c, row))) continue;
        reach(t, out, to, c, row);
        print(t, out, to.at(c, row));
    }
}

// Brings row of from to what to has, the shorter of printing every cell
// that differs and printing those before the blank end and erasing it.
void updaterow(Terminal& t, std::string& out, const Still& from, const Still& to, int row) {
    Terminal plain = t;
    std::string printed;
    printrow(plain, printed, from, to, row, columns);

    // The blanks of one background that end the row, from column end.
    const Cell last = to.at(columns, row);
    int end = columns + 1;
    if (last.ch == ' ')
        while (end > 1 && looksame(to.at(end - 1, row), last))
            --end;
    const std::uint8_t background = last.attr & 0xF0;
    const bool erasable =
        end <= columns && (t.charset == host::Charset::utf8 || (background & 0x80) == 0);
    int first = end;
    while (first <= columns && looksame(from.at(first, row), to.at(first, row)))
        ++first;
    if (erasable && first <= columns) {
        Terminal erase = t;
        std::string erased;
        printrow(erase, erased, from, to, row, first - 1);
        reach(erase, erased, to, first, row);
        if (erasedbackground(erase.charset, erase.pen) != background)
            setpen(erase, erased, cheapestpen(erase, [&](std::uint8_t a) {
                       return erasedbackground(erase.charset, a) == background;
                   }));
        erased += "\x1b[K";
        if (erased.size() < printed.size()) {
            out += erased;
            t = erase;
            return;
        }
    }
    out += printed;
    t = plain;
}

// The update of every row and then the cursor.
void update(Terminal& t, std::string& out, const Still& from, const Still& to) {
    for (int r = 1; r <= rows; ++r)
        updaterow(t, out, from, to, r);
    reach(t, out, to, to.cursorcolumn, to.cursorrow);
}

} // namespace

std::string GreedyUpdate::step(const Still& from, const Still& to) {
    const Terminal start{charset_, from.cursorcolumn, from.cursorrow, true, pen_};

    Terminal kept = start;
    std::string inplace;
    update(kept, inplace, from, to);

    Terminal wiped = start;
    std::string cleared;
    if (erasedbackground(charset_, wiped.pen) != 0)
        setpen(wiped, cleared, cheapestpen(wiped, [this](std::uint8_t a) {
                   return erasedbackground(charset_, a) == 0;
               }));
    cleared += "\x1b[2J\x1b[H";
    wiped.column = wiped.row = 1;
    update(wiped, cleared, Still{}, to);

    const bool clear = cleared.size() < inplace.size();
    pen_ = clear ? wiped.pen : kept.pen;
    return clear ? cleared : inplace;
}

} // namespace screenbytes
