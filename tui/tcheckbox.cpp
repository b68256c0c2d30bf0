// Tcheckbox: a "[ ]" box that shows an X when checked.
#include "TUI.h"

namespace tui {

void Tcheckbox::init(int x, int y, int fg, int bg) {
    xpos = static_cast<std::int16_t>(x);
    ypos = static_cast<std::int16_t>(y);
    fgd = static_cast<std::int16_t>(fg);
    bgd = static_cast<std::int16_t>(bg);
    checked = 0;
}

void Tcheckbox::show() {
    the_mouse.hide();
    pc::waitretrace();
    printat(xpos, ypos, fgd, bgd, "[ ]");
    printat(xpos + 1, ypos, fgd, bgd, checked ? "X" : " ");
    the_mouse.show();
}

void Tcheckbox::grabcursor() {
    pc::gotoxy(xpos + 1, ypos);
}

int Tcheckbox::hit() {
    return pointeron(xpos, xpos + 2, ypos) ? 1 : 0;
}

void Tcheckbox::check() {
    checked = 1;
    show();
}

void Tcheckbox::uncheck() {
    checked = 0;
    show();
}

} // namespace tui
