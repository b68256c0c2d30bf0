// Sliding text: a text moved across the screen one cell per display frame.
// Each step hides the text where it was (bg on bg, the characters stay in the
// cells) and writes it again one cell further on.
#include "TUI.h"

namespace tui {

namespace {

// Moves text from start towards end by step (+1 or -1), along a row when
// horizontal, else down or up a column; fixed is the row or the column.
void slide(bool horizontal, int fixed, int start, int end, int step, int fg, int bg,
           const char* text) {
    auto put = [&](int at, int f) {
        if (horizontal)
            printat(at, fixed, f, bg, text);
        else
            printat(fixed, at, f, bg, text);
    };
    the_mouse.hide();
    put(start, fg);
    int at = start;
    while (step > 0 ? at < end : at > end) {
        retrace();
        put(at, bg);
        at += step;
        put(at, fg);
        // The display has no second retrace phase to wait for here: the next
        // step's retrace wait paces the movement at one cell a frame.
    }
    the_mouse.show();
}

} // namespace

void smover(int row, int start, int end, int fg, int bg, const char* text) {
    slide(true, row, start, end, +1, fg, bg, text);
}

void smovel(int row, int start, int end, int fg, int bg, const char* text) {
    slide(true, row, start, end, -1, fg, bg, text);
}

void smoveu(int column, int start, int end, int fg, int bg, const char* text) {
    slide(false, column, start, end, -1, fg, bg, text);
}

void smoved(int column, int start, int end, int fg, int bg, const char* text) {
    slide(false, column, start, end, +1, fg, bg, text);
}

} // namespace tui
