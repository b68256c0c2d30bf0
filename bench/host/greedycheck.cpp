#include "greedycheck.h"

#include "bbsescapes.h"
#include "greedyupdate.h"

#include <string_view>
#include <vector>

namespace screenbytes {

void checkupdate(VtScreen& screen, const std::string& update, const Still& after,
                 const std::string& what) {
    screen.feed(update);
    const std::string differs = difference(capture(screen), after);
    if (!differs.empty()) unsound(what + " does not give the still screen: " + differs);
}

void checkgreedy(host::Charset charset, VtScreen& screen, const std::string& update,
                 const Still& after, const std::string& what) {
    checkupdate(screen, update, after, what + ": the greedy update");
    if (charset != host::Charset::cp437) return;
    const std::vector<std::string> outside = outsidebbsset(escapes(update));
    if (!outside.empty())
        unsound(what + ": the greedy update leaves the ANSI.SYS set: " + outside[0]);
}

namespace {

// Writes text from (column, row) on in attr, going on at the next row
// after column 80.
void put(Still& s, int column, int row, std::string_view text, std::uint8_t attr) {
    for (char ch : text) {
        s.at(column, row) = Cell{static_cast<unsigned char>(ch), attr};
        if (++column > Still::columns) {
            column = 1;
            ++row;
        }
    }
}

struct Form {
    const char* what;
    Still screen;
    const char* uses; // bytes the update must hold, or nullptr
};

std::vector<Form> forms() {
    std::vector<Form> f;
    Still s; // blank

    // A row of blanks on blue, and the cursor below it.
    put(s, 1, 5, std::string(80, ' '), 0x17);
    s.cursorcolumn = 1;
    s.cursorrow = 6;
    f.push_back({"a blue row", s, "\x1b[K"});

    // Text that runs past column 80 into the next row, in a bright colour.
    put(s, 70, 7, "across the end of the row", 0x0E);
    f.push_back({"text past column 80", s, nullptr});

    // The bottom right cell.
    put(s, 80, 25, "#", 0x4F);
    s.cursorcolumn = 40;
    s.cursorrow = 12;
    f.push_back({"the bottom right cell", s, nullptr});

    // A row of blanks on a bright background, which a BBS client only gets
    // by printing them.
    put(s, 1, 9, std::string(80, ' '), 0xC7);
    f.push_back({"a row on a bright background", s, nullptr});

    // Every cell written: then nearly all of it blanked again.
    for (int r = 1; r <= Still::rows; ++r)
        put(s, 1, r, std::string(r == Still::rows ? 79 : 80, 'x'), 0x1F);
    f.push_back({"a full screen", s, nullptr});
    Still mostlyblank;
    put(mostlyblank, 30, 12, "almost nothing left", 0x07);
    mostlyblank.cursorcolumn = 49;
    mostlyblank.cursorrow = 12;
    f.push_back({"a screen cleared", mostlyblank, "\x1b[2J"});

    // Only the cursor moves, over cells that stay.
    Still moved = mostlyblank;
    moved.cursorcolumn = 31;
    f.push_back({"the cursor alone", moved, nullptr});
    return f;
}

} // namespace

void checkgreedyforms(host::Charset charset) {
    GreedyUpdate greedy(charset);
    VtScreen screen(emulatorbytes(charset));
    Still before;
    for (const Form& form : forms()) {
        const std::string what = std::string("greedy self-check, ") + form.what;
        const std::string update = greedy.step(before, form.screen);
        checkgreedy(charset, screen, update, form.screen, what);
        if (form.uses != nullptr && update.find(form.uses) == std::string::npos)
            unsound(what + ": the shorter form was not taken");
        before = form.screen;
    }
}

} // namespace screenbytes
