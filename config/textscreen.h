// The family of text editing screens: the global window win1 with a title,
// a column of labels and one text field per record member. Every field is
// edited once, in order; then "Save and back to Main Menu?" is answered with
// ALT-Y (store and return) or ALT-N (store and edit the screen again).
#pragma once

#include "recordfield.h"

#include <span>

namespace orvcfg {

// A label at a window-relative column and row of win1.
struct Label {
    int col;
    int row;
    const char* text;
};

// An entry field at a screen column and row, length cells wide, editing one
// member of the record.
struct Field {
    Member target;
    int col;
    int row;
    int length;
};

struct TextScreen {
    const char* title;
    int left, top, right, bottom; // corners of win1 on the screen
    int fgd;                      // frame and title colour, on blue
    int buttonrow;                // screen row of the Yes and No buttons
    int questionrow;              // window row of the question; the hint follows
    std::span<const Label> labels;
    std::span<const Field> fields;
};

// The most fields a text screen has.
constexpr std::size_t maxfields = 19;

// Runs the screen until it is answered with ALT-Y; then x is 1 and every
// field has been stored in its member.
void runtextscreen(const TextScreen& screen);

} // namespace orvcfg
