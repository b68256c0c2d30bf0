// Twindow: a framed rectangle of the screen with an optional title, a drop
// shadow down and to the left and a saved copy of the cells under it.
#include "TUI.h"
#include "field.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace tui {

// The frame characters of the current paint (set by getstyle).
unsigned char upperleft, horizontal, upperright, vertical, lowerleft, lowerright, titlel, titler;

// The page the frame painter writes to, its loop counter and the console's
// window state kept while the interior is cleared.
std::uint8_t* screen = nullptr;
int count = 0;
pc::text_info ti{};

namespace {

std::uint8_t attribute(int fg, int bg) {
    return static_cast<std::uint8_t>(((bg << 4) & 0xFF) + fg);
}

// The frame painter's row width: the right edge of the console window when
// that is column 40 or 80, else 80.
int framewidth() {
    pc::text_info info{};
    pc::gettextinfo(&info);
    return (info.winright == 40 || info.winright == 80) ? info.winright : 80;
}

// Cell number of (column, row) in rows of w cells, or -1 when it lies outside
// the page: a column 0 or -1 is one of the last cells of the row above, a cell
// past the last one (a shadow below row 25) is not written.
long cellof(int column, int row, int w) {
    long cell = (static_cast<long>(row) - 1) * w + (static_cast<long>(column) - 1);
    long last = static_cast<long>(pc::rows) * w;
    if (last > static_cast<long>(pc::columns) * pc::rows)
        last = static_cast<long>(pc::columns) * pc::rows;
    return cell >= 0 && cell < last ? cell : -1;
}

void putframe(int column, int row, unsigned char ch, std::uint8_t attr, int w) {
    long cell = cellof(column, row, w);
    if (cell < 0) return;
    screen[cell * 2] = ch;
    screen[cell * 2 + 1] = attr;
}

void putshadow(int column, int row, std::uint8_t attr, int w) {
    long cell = cellof(column, row, w);
    if (cell >= 0) screen[cell * 2 + 1] = attr;
}

} // namespace

Twindow::~Twindow() {
    if (save) elim();
}

int Twindow::getstyle() {
    if (bordertype == 1) {
        upperleft = 0xC9;
        horizontal = 0xCD;
        upperright = 0xBB;
        vertical = 0xBA;
        lowerleft = 0xC8;
        lowerright = 0xBC;
        titlel = 0xB5;
        titler = 0xC6;
    } else {
        upperleft = 0xDA;
        horizontal = 0xC4;
        upperright = 0xBF;
        vertical = 0xB3;
        lowerleft = 0xC0;
        lowerright = 0xD9;
        titlel = 0xB4;
        titler = 0xC3;
    }
    return bordertype;
}

void Twindow::init(int nx, int ny, int nx1, int ny1, int nfgd, int nbgd, int nshad,
                   int nshadcolor) {
    x = static_cast<std::int16_t>(nx);
    y = static_cast<std::int16_t>(ny);
    x1 = static_cast<std::int16_t>(nx1);
    y1 = static_cast<std::int16_t>(ny1);
    fgd = static_cast<std::int16_t>(nfgd);
    bgd = static_cast<std::int16_t>(nbgd);
    shad = static_cast<std::int16_t>(nshad);
    shadcolor = static_cast<std::int16_t>(nshadcolor);
    id[0] = '\0';
    existtitle = 0;
    bordertype = 0;
    shown = 0;
    size = static_cast<std::int16_t>(saverectbytes());
}

void Twindow::saverect(int& left, int& top, int& right, int& bottom) const {
    left = shad ? x - 2 : x;
    top = y;
    right = x1;
    bottom = shad ? y1 + 1 : y1;
}

long Twindow::saverectbytes() const {
    int left, top, right, bottom;
    saverect(left, top, right, bottom);
    return (static_cast<long>(bottom) - top + 1) * (static_cast<long>(right) - left + 1) * 2;
}

void Twindow::takesave() {
    if (save) elim();
    long bytes = saverectbytes();
    // A rectangle turned inside out, or one too big for size, gets no area.
    if (bytes <= 0 || bytes != size) return;
    save = new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)]();
    if (save) savebytes = bytes;
}

void Twindow::copysave() {
    saved = false;
    if (!save || saverectbytes() != savebytes) return;
    int left, top, right, bottom;
    saverect(left, top, right, bottom);
    saved = pc::gettext(left, top, right, bottom, save) == 1;
}

void Twindow::border() {
    getstyle();
    screen = pc::textpage();
    const int w = framewidth();
    const std::uint8_t attr = attribute(fgd, bgd);
    const auto shadow = static_cast<std::uint8_t>(shadcolor);

    putframe(x, y, upperleft, attr, w);
    const int len = shownlength(w);
    if (len == 0) {
        for (count = x + 1; count <= x1 - 1; ++count)
            putframe(count, y, horizontal, attr, w);
    } else {
        for (count = x + 1; count <= x + 3; ++count)
            putframe(count, y, horizontal, attr, w);
        putframe(x + 4, y, titlel, attr, w);
        char shown[titlecapacity + 1];
        std::memcpy(shown, id, static_cast<std::size_t>(len));
        shown[len] = '\0';
        printat(x + 5, y, fgd, bgd, shown);
        putframe(x + 5 + len, y, titler, attr, w);
        for (count = x + 6 + len; count <= x1 - 1; ++count)
            putframe(count, y, horizontal, attr, w);
    }
    putframe(x1, y, upperright, attr, w);

    for (count = y + 1; count <= y1 - 1; ++count) {
        if (shad) {
            putshadow(x - 2, count, shadow, w);
            putshadow(x - 1, count, shadow, w);
        }
        putframe(x, count, vertical, attr, w);
        putframe(x1, count, vertical, attr, w);
    }

    if (shad) {
        putshadow(x - 2, y1, shadow, w);
        putshadow(x - 1, y1, shadow, w);
    }
    putframe(x, y1, lowerleft, attr, w);
    for (count = x + 1; count <= x1 - 1; ++count)
        putframe(count, y1, horizontal, attr, w);
    putframe(x1, y1, lowerright, attr, w);

    if (shad)
        for (count = x - 2; count <= x1 - 2; ++count)
            putshadow(count, y1 + 1, shadow, w);
}

int Twindow::shownlength(int w) const {
    if (!existtitle || x + 4 < 1) return 0;
    const int len = static_cast<int>(text::fieldtext(id).size());
    // A title longer than the frame runs over its right line, as the
    // toolkit always drew it; only the page's row ends it, with its right
    // mark in the last column.
    const int room = w - x - 5;
    return room < 1 ? 0 : std::min(len, room);
}

void Twindow::cfgd(int colour) {
    fgd = static_cast<std::int16_t>(colour);
    the_mouse.hide();
    border();
    the_mouse.show();
}

void Twindow::cbgd(int colour) {
    bgd = static_cast<std::int16_t>(colour);
    the_mouse.hide();
    fill();
    the_mouse.show();
}

void Twindow::fill() {
    pc::gettextinfo(&ti);
    // The interior, kept to the screen: the console ignores a window that does
    // not fit, and would then clear the whole of the window in force instead.
    pc::text_info info{};
    pc::gettextinfo(&info);
    int left = x + 1 < 1 ? 1 : x + 1;
    int top = y + 1 < 1 ? 1 : y + 1;
    int right = x1 - 1 > info.screenwidth ? info.screenwidth : x1 - 1;
    int bottom = y1 - 1 > info.screenheight ? info.screenheight : y1 - 1;
    const bool inside = left <= right && top <= bottom;
    if (inside) pc::window(left, top, right, bottom);
    pc::textbackground(bgd);
    retrace();
    if (inside) {
        pc::clrscr();
        pc::window(ti.winleft, ti.wintop, ti.winright, ti.winbottom);
    }
}

void Twindow::divider(int orientation, int style, int position) {
    const bool single = bordertype == 0;
    unsigned char line, first, last;
    if (orientation == 0) {
        if (style == 0) {
            line = 0xC4;
            first = single ? 0xC3 : 0xC7;
            last = single ? 0xB4 : 0xB6;
        } else {
            line = 0xCD;
            first = single ? 0xC6 : 0xCC;
            last = single ? 0xB5 : 0xB9;
        }
    } else if (orientation == 1) {
        if (style == 0) {
            line = 0xB3;
            first = single ? 0xC2 : 0xD1;
            last = single ? 0xC1 : 0xCF;
        } else {
            line = 0xBA;
            first = single ? 0xD2 : 0xCB;
            last = single ? 0xD0 : 0xCA;
        }
    } else {
        return;
    }
    the_mouse.hide();
    if (orientation == 0) {
        const int row = y + position;
        vprintat(x, row, fgd, bgd, "%c", first);
        for (int col = x + 1; col <= x1 - 1; ++col)
            vprintat(col, row, fgd, bgd, "%c", line);
        vprintat(x1, row, fgd, bgd, "%c", last);
    } else {
        const int col = x + position;
        vprintat(col, y, fgd, bgd, "%c", first);
        for (int row = y + 1; row <= y1 - 1; ++row)
            vprintat(col, row, fgd, bgd, "%c", line);
        vprintat(col, y1, fgd, bgd, "%c", last);
    }
    the_mouse.show();
}

void Twindow::show() {
    the_mouse.hide();
    takesave();
    copysave();
    fill();
    border();
    shown = 1;
    the_mouse.show();
}

void Twindow::zoom() {
    the_mouse.hide();
    takesave();
    copysave();
    const std::int16_t x0 = x;
    const std::int16_t x10 = x1;
    int n = (x10 - x0) / 2 - 2;
    if (n < 0) n = 0;
    for (; n >= 0; --n) {
        x = static_cast<std::int16_t>(x0 + n);
        x1 = static_cast<std::int16_t>(x10 - n);
        fill();
        border();
    }
    x = x0;
    x1 = x10;
    shown = 1;
    the_mouse.show();
}

void Twindow::hide() {
    the_mouse.hide();
    retrace();
    // Only a copy actually taken, of the rectangle the window covers now, is
    // written back; otherwise the screen is left as it is.
    if (save && saved && saverectbytes() == savebytes) {
        int left, top, right, bottom;
        saverect(left, top, right, bottom);
        pc::puttext(left, top, right, bottom, save);
    }
    shown = 0;
    the_mouse.show();
}

void Twindow::elim() {
    delete[] save;
    save = nullptr;
    savebytes = 0;
    saved = false;
}

void Twindow::title(const char* name) {
    // Kept whole up to the width of the page, the widest a window on it can
    // be; what is shown of it is decided at every paint.
    text::putfield(id, name);
    existtitle = id[0] != '\0' ? 1 : 0;
}

void Twindow::wprintat(int column, int row, int fg, int bg, const char* text) {
    the_mouse.hide();
    printat(x + column, y + row, fg, bg, text);
    the_mouse.show();
}

void Twindow::wprintc(int row, int fg, int bg, const char* text) {
    the_mouse.hide();
    const auto half = static_cast<int>(std::strlen(text) / 2);
    printat(x + (x1 - x) / 2 - half, y + row, fg, bg, text);
    the_mouse.show();
}

} // namespace tui
