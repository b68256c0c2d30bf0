// The presenter.
#include "presenter.h"

#include "cp437.h"
#include "sgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {

void number(std::string& out, int n) {
    out += std::to_string(n);
}

// The length of a cursor movement written with a count: ESC [ n X, the count left out for 1.
int countedlength(int n) {
    return n == 1 ? 3 : 3 + static_cast<int>(std::to_string(n).size());
}

void counted(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) number(out, n);
    out += final;
}

} // namespace

void Presenter::setattr(std::string& out, std::uint8_t a) {
    text::appendsgr(
        out, depth == ColourDepth::truecolor ? text::SgrStyle::truecolor : text::SgrStyle::sixteen,
        attr >= 0, static_cast<std::uint8_t>(attr), a);
    attr = a;
}

// Moves the terminal's cursor to (x, y) by the shortest of the usual ways. want is the picture
// being drawn: cells between the cursor and the target that already show what they should may
// be written again instead of moving over them, when that is shorter.
void Presenter::moveto(std::string& out, int x, int y, const std::uint8_t* want) {
    if (curx == x && cury == y) return;
    std::string best = "\x1b[";
    if (y != 1 || x != 1) {
        number(best, y);
        if (x != 1) {
            best += ';';
            number(best, x);
        }
    }
    best += 'H';
    auto consider = [&](const std::string& s) {
        if (s.size() < best.size()) best = s;
    };
    if (cury > 0 && curx > 0) {
        // Horizontal part on the target row, starting from column `from`.
        auto horizontal = [&](int from, std::string s, bool rewrite) {
            if (from == x) return s;
            if (x == 1) return s + "\r";
            std::string h;
            if (x > from) {
                counted(h, x - from, 'C');
                if (rewrite) {
                    std::string r;
                    bool same = true;
                    for (int c = from; c < x && same; ++c) {
                        int cell = ((y - 1) * columns + c - 1) * 2;
                        same = want[cell + 1] == attr && shown[cell] == want[cell] &&
                               shown[cell + 1] == want[cell + 1];
                        if (same) text::appendglyph(r, want[cell]);
                    }
                    if (same && r.size() < h.size()) h = r;
                }
            } else if (from - x == 1) {
                h = "\b"; // backspace moves left without erasing
            } else {
                counted(h, from - x, 'D');
            }
            std::string cha = "\x1b[";
            number(cha, x);
            cha += 'G';
            if (cha.size() < h.size()) h = cha;
            if (static_cast<int>(h.size()) > 1 + countedlength(x - 1) && x > 1) {
                std::string cr = "\r";
                counted(cr, x - 1, 'C');
                if (cr.size() < h.size()) h = cr;
            }
            return s + h;
        };
        if (y == cury) {
            consider(horizontal(curx, "", true));
        } else if (y > cury) {
            std::string down;
            if (y - cury == 1)
                down = "\n";
            else
                counted(down, y - cury, 'B');
            consider(horizontal(curx, down, false));
        } else {
            std::string upmove;
            counted(upmove, cury - y, 'A');
            consider(horizontal(curx, upmove, false));
        }
    }
    out += best;
    curx = x;
    cury = y;
}

std::string Presenter::frame(const Picture& p) {
    std::string out;
    // The terminal's rows 1 to height show the page's rows top to top + height - 1.
    const int height = std::clamp(p.windowrows, 1, rows);
    if (p.cursorshown && p.cursory >= 1 && p.cursory <= rows) {
        if (p.cursory < top) top = p.cursory;
        if (p.cursory > top + height - 1) top = p.cursory - height + 1;
    }
    top = std::clamp(top, 1, rows - height + 1);
    // want: what the terminal is to show, cell by cell of its own rows.
    std::uint8_t want[pagebytes] = {};
    std::memcpy(want, p.page + (top - 1) * columns * 2,
                static_cast<std::size_t>(height) * columns * 2);
    const int pointerrow = p.pointery - top + 1;
    if (p.pointerx >= 1 && p.pointerx <= columns && p.pointery >= 1 && pointerrow >= 1 &&
        pointerrow <= height) {
        // The mouse driver's text pointer: the cell's colours inverted.
        want[((pointerrow - 1) * columns + p.pointerx - 1) * 2 + 1] ^= 0x77;
    }
    if (!valid) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        attr = -1;
        curx = cury = 1;
    }
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= columns; ++x) {
            int cell = ((y - 1) * columns + x - 1) * 2;
            if (valid && shown[cell] == want[cell] && shown[cell + 1] == want[cell + 1]) continue;
            moveto(out, x, y, want);
            setattr(out, want[cell + 1]);
            text::appendglyph(out, want[cell]);
            shown[cell] = want[cell];
            shown[cell + 1] = want[cell + 1];
            // At the last column the cursor's place depends on the terminal's wrap handling.
            if (x == columns)
                curx = cury = 0;
            else
                ++curx;
        }
    valid = true;
    int shape = p.blockcursor ? 1 : 3; // blinking block or blinking underline, as on the PC
    const int cursorrow = p.cursory - top + 1;
    if (p.cursorshown && cursorrow >= 1 && cursorrow <= height) {
        moveto(out, p.cursorx, cursorrow, want);
        if (cursorshape != shape) {
            out += "\x1b[";
            number(out, shape);
            out += " q";
            cursorshape = shape;
        }
        if (cursorstate != 1) out += "\x1b[?25h";
        cursorstate = 1;
    } else if (cursorstate != 0) {
        out += "\x1b[?25l";
        cursorstate = 0;
    }
    return out;
}

} // namespace pc
