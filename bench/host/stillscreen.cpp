#include "stillscreen.h"

#include <cstdio>
#include <cstdlib>

namespace screenbytes {

bool looksame(const Cell& a, const Cell& b) {
    if (a.ch != b.ch || (a.attr & 0xF0) != (b.attr & 0xF0)) return false;
    return a.ch == ' ' || a.attr == b.attr;
}

Still capture(const VtScreen& screen) {
    Still s;
    for (int r = 1; r <= Still::rows; ++r)
        for (int c = 1; c <= Still::columns; ++c) {
            const VtScreen::PcCell cell = screen.pccell(c, r);
            s.at(c, r) = Cell{cell.ch, cell.attr};
        }
    s.cursorcolumn = screen.cursorx();
    s.cursorrow = screen.cursory();
    return s;
}

VtScreen::Bytes emulatorbytes(host::Charset charset) {
    return charset == host::Charset::cp437 ? VtScreen::Bytes::cp437 : VtScreen::Bytes::utf8;
}

std::string difference(const Still& a, const Still& b) {
    char line[96];
    for (int r = 1; r <= Still::rows; ++r)
        for (int c = 1; c <= Still::columns; ++c)
            if (!looksame(a.at(c, r), b.at(c, r))) {
                std::snprintf(line, sizeof line, "cell %d,%d: 0x%02X/0x%02X against 0x%02X/0x%02X",
                              c, r, a.at(c, r).ch, a.at(c, r).attr, b.at(c, r).ch, b.at(c, r).attr);
                return line;
            }
    if (a.cursorcolumn != b.cursorcolumn || a.cursorrow != b.cursorrow) {
        std::snprintf(line, sizeof line, "cursor %d,%d against %d,%d", a.cursorcolumn, a.cursorrow,
                      b.cursorcolumn, b.cursorrow);
        return line;
    }
    return "";
}

void unsound(const std::string& why) {
    std::fprintf(stderr, "screenbytes_bench: %s\n", why.c_str());
    std::exit(2);
}

} // namespace screenbytes
