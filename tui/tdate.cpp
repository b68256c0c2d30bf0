// Tdate: a date entry field on the template "  /  /  " (month/day/year, two
// digits each). The cursor steps over the slashes by itself, and the date is
// checked when the entry ends with Enter.
#include "TUI.h"
#include "keycodes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tui {

namespace {

using namespace keys;

// Offsets of the two slashes and of the last cell.
constexpr int slash1 = 2;
constexpr int slash2 = 5;
constexpr int lastcell = 7;

bool isdigitchar(int c) {
    return c >= '0' && c <= '9';
}

} // namespace

void Tdate::init(int x_, int y_) {
    x = static_cast<std::int16_t>(x_);
    y = static_cast<std::int16_t>(y_);
    length = 8;
    xpos = x;
    ucase = 0;
    std::memset(laststring, 0, sizeof laststring);
    std::memcpy(laststring, "  /  /  ", 8);
    std::memset(bar, 0, sizeof bar);
    std::memset(bar, ' ', 8);
    infgd = 14;
    inbgd = 1;
    valid = 0;
    // A new date field is not on screen yet: its first show paints the band.
    shown = barred = 0;
    escape = retrn = tab = uparrow = dnarrow = 0;
}

char Tdate::at(int p) const {
    if (p < 0 || p >= textlength()) return '\0';
    return laststring[p];
}

void Tdate::setat(int p, char c) {
    if (p >= 0 && p < textlength()) laststring[p] = c;
}

void Tdate::show() {
    escape = retrn = 0;
    firstchar = 1;
    the_mouse.hide();
    if (!barred) {
        pc::waitretrace();
        put(x, bar);
        barred = 1;
    }
    pc::waitretrace();
    put(x, laststring);
    shown = 1;
    the_mouse.show();
}

void Tdate::redraw() const {
    the_mouse.hide();
    pc::waitretrace();
    put(x, laststring);
    pc::gotoxy(xpos, y);
    the_mouse.show();
}

void Tdate::get_input() {
    show();
    escape = 0;
    // The cursor stays on the template's cells whatever moved it before.
    if (xpos < x || xpos > x + lastcell) xpos = x;
    pc::gotoxy(xpos, y);
    the_mouse.hide();
    pc::waitretrace();
    put(x, laststring);
    the_mouse.show();

    int c;
    do {
        c = pc::getch();
        if (c == key_enter || c == key_esc) break;
        int ext = -1;
        if (c == 0) {
            ext = pc::getch();
            c = ext;
        } else if (!isdigitchar(c) && c != key_backspace) {
            continue; // ignored without a sound
        }
        int p = xpos - x;
        if (ext < 0 && isdigitchar(c)) {
            if (textlength() > 8 || at(p) != ' ') {
                // Typing over a digit is refused; the console cursor joins
                // the last cell at the next redraw.
                beep();
                xpos = static_cast<std::int16_t>(x + lastcell);
            } else {
                setat(p, static_cast<char>(c));
                if (p < lastcell) ++xpos;
                if (xpos == x + slash1 || xpos == x + slash2) ++xpos;
                redraw();
            }
        } else if (ext < 0 ? c == key_backspace : ext == scan_left) {
            if (xpos == x) {
                beep();
            } else {
                if (!(p == lastcell && isdigitchar(at(p)))) {
                    if (xpos > x) --xpos;
                    if (xpos == x + slash1 || xpos == x + slash2) --xpos;
                }
                setat(xpos - x, ' ');
                redraw();
            }
        } else if (ext == scan_del) {
            setat(p, ' ');
            redraw();
        }
    } while (c != key_enter && c != key_esc);

    if (c == key_esc) escape = 1;
    if (escape == 0) validate();
}

void Tdate::validate() {
    // Each number is read from its own two characters alone: leading spaces
    // skipped, then digits up to the first other character.
    auto pair = [this](int p) {
        int i = p;
        while (i < p + 2 && at(i) == ' ')
            ++i;
        int v = 0;
        while (i < p + 2 && isdigitchar(at(i)))
            v = v * 10 + (at(i++) - '0');
        return v;
    };
    int year = pair(6);
    int month = pair(0);
    int day = pair(3);
    valid = 1;
    if (year < 0 || year > 99) valid = 0;
    if (month < 1 || month > 12) valid = 0;
    if (day < 1 || day > 31) valid = 0;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30) valid = 0;
    if (month == 2 && day > (year % 4 == 0 ? 29 : 28)) valid = 0;
}

int Tdate::verified() {
    if (valid == 0) beep();
    return valid;
}

char* Tdate::getdatestring() {
    return laststring;
}

std::int32_t Tdate::getdate() const {
    const int order[6] = {6, 7, 0, 1, 3, 4};
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) {
        char ch = at(order[i]);
        if (ch == '\0') break;
        digits[i] = ch;
    }
    return static_cast<std::int32_t>(std::strtol(digits, nullptr, 10));
}

} // namespace tui
