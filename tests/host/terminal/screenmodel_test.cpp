// The screen model's update, read back through libvterm: whatever the two
// screens, the terminal shows the wanted one afterwards, with the cursor
// where it was asked, in the escapes the charset allows; and the cheap cases
// cost what they should.
#include "ansiencoder.h"
#include "bbsescapes.h"
#include "screenmodel.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace host;

namespace {

VtScreen::Bytes bytesof(Charset cs) {
    return cs == Charset::utf8 ? VtScreen::Bytes::utf8 : VtScreen::Bytes::cp437;
}

// Empty when the terminal shows grid (blanks by their background); else the
// first cell that differs.
std::string differs(const VtScreen& v, const ScreenGrid& grid) {
    for (int r = 1; r <= ScreenGrid::rows; ++r)
        for (int c = 1; c <= ScreenGrid::columns; ++c) {
            const auto got = v.pccell(c, r);
            const Cell want = grid.at(c, r);
            if (!looksalike(Cell{got.ch, got.attr}, want)) {
                std::ostringstream d;
                d << "cell " << c << "," << r << ": want " << int(want.ch) << "/" << std::hex
                  << int(want.attr) << " got " << std::dec << int(got.ch) << "/" << std::hex
                  << int(got.attr);
                return d.str();
            }
        }
    return "";
}

// A terminal that was reset, with the model's view of it.
struct Terminal {
    Charset cs;
    VtScreen v;
    ScreenGrid shown;
    TerminalState state{true, 1, 1, true, 0x07};
    std::string sent;
    explicit Terminal(Charset c) : cs(c), v(bytesof(c)) { v.feed("\x1b[0m\x1b[2J\x1b[H"); }
    // The update to grid, fed to the terminal; the bytes it took.
    std::string show(const ScreenGrid& grid, int column, int row, int scrolled = 0,
                     bool place = true) {
        std::string out;
        paint(cs, shown, state, grid, scrolled, column, row, place, out);
        v.feed(out);
        sent += out;
        return out;
    }
};

// A screen of random text in random colours, some rows erased in a colour,
// the bottom right cell a blank (the door's writing there scrolls).
ScreenGrid randomscreen(std::mt19937& rng) {
    ScreenGrid g;
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::uint8_t attrs[] = {0x07, 0x0F, 0x1F, 0x4E, 0x70, 0x8A, 0x0B, 0x17};
    for (int r = 1; r <= ScreenGrid::rows; ++r) {
        if (pick(4) == 0) continue; // a blank row
        const std::uint8_t a = attrs[pick(8)];
        const int from = 1 + pick(60), len = pick(40);
        for (int c = from; c <= std::min(80, from + len); ++c)
            g.at(c, r) =
                Cell{static_cast<unsigned char>(pick(3) ? 'a' + pick(26) : 0x80 + pick(0x7F)),
                     pick(5) ? a : attrs[pick(8)]};
        if (pick(3) == 0) // a tail erased in a colour
            for (int c = 1 + pick(80); c <= 80; ++c)
                g.at(c, r) = Cell{' ', attrs[pick(8)]};
    }
    g.at(80, 25).ch = ' ';
    return g;
}

// wanted made from shown: scrolled up, some cells and fields changed, some
// tails erased.
ScreenGrid edited(ScreenGrid g, std::mt19937& rng, int scrolled) {
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < scrolled; ++i)
        g.scrollup(pick(2) ? 0x07 : 0x17);
    for (int n = pick(6); n > 0; --n) {
        const int r = 1 + pick(25), c = 1 + pick(70);
        for (int k = c; k < c + pick(12); ++k)
            g.at(k, r) = Cell{static_cast<unsigned char>('A' + pick(26)),
                              pick(2) ? std::uint8_t{0x07} : std::uint8_t{0x1E}};
    }
    if (pick(3) == 0) {
        const int r = 1 + pick(25);
        for (int c = 1 + pick(80); c <= 80; ++c)
            g.at(c, r) = Cell{' ', 0x07};
    }
    g.at(80, 25).ch = ' ';
    return g;
}

TEST(ScreenModel, AnyScreenToAnyOtherShowsTheWantedOneInTheCharsetsEscapes) {
    for (Charset cs : {Charset::cp437, Charset::utf8}) {
        std::mt19937 rng(cs == Charset::utf8 ? 11 : 7);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(round);
            Terminal t(cs);
            const ScreenGrid first = randomscreen(rng);
            t.show(first, 1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25));
            ASSERT_EQ(differs(t.v, first), "");
            // Another random screen, or the first one edited (and scrolled).
            const int scrolled = round % 4 == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
            const ScreenGrid next =
                round % 3 == 0 ? randomscreen(rng) : edited(first, rng, scrolled);
            const int column = 1 + static_cast<int>(rng() % 80),
                      row = 1 + static_cast<int>(rng() % 25);
            t.show(next, column, row, scrolled);
            ASSERT_EQ(differs(t.v, next), "");
            EXPECT_EQ(t.v.cursorx(), column);
            EXPECT_EQ(t.v.cursory(), row);
            // What the model holds is what the terminal shows, so the next
            // update starts right: back to the first screen.
            t.show(first, 1, 1);
            ASSERT_EQ(differs(t.v, first), "");
            if (cs == Charset::cp437) {
                EXPECT_EQ(outsidebbsset(escapes(t.sent)), std::vector<std::string>{});
            }
        }
    }
}

ScreenGrid withtext(ScreenGrid g, int column, int row, std::string_view s,
                    std::uint8_t attr = 0x07) {
    for (char ch : s)
        g.at(column++, row) = Cell{static_cast<unsigned char>(ch), attr};
    return g;
}

TEST(ScreenModel, TheCheapCasesCostWhatTheyShould) {
    const ScreenGrid blank;
    const ScreenGrid form =
        withtext(withtext(blank, 1, 3, "Address: Dorpsstraat 12"), 1, 4, "City:    Utrecht");
    struct Case {
        const char* what;
        ScreenGrid from, to;
        int column, row, scrolled;
        std::string bytes; // from a terminal placed at 1,1 in grey on black
    } cases[] = {
        {"the same screen", form, form, 1, 1, 0, ""},
        {"the cursor only, one step right: the cell printed over", form, form, 2, 1, 0, " "},
        {"a field changed: the new text over the old, the rest erased", form,
         withtext(withtext(blank, 1, 3, "Address: Kerkweg 1"), 1, 4, "City:    Utrecht"), 19, 3, 0,
         "\x1b[3;10HKerkweg 1\x1b[K"},
        {"a blank with another foreground looks the same", form,
         withtext(form, 30, 10, "   ", 0x0E), 1, 1, 0, ""},
        {"a line scrolled in: the terminal scrolls too",
         withtext(withtext(blank, 1, 24, "one"), 1, 25, "two"),
         withtext(withtext(blank, 1, 23, "one"), 1, 24, "two"), 1, 25, 1, "\x1b[25H\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t(Charset::cp437);
        t.show(c.from, 1, 1);
        t.sent.clear();
        EXPECT_EQ(t.show(c.to, c.column, c.row, c.scrolled), c.bytes);
        EXPECT_EQ(differs(t.v, c.to), "");
    }
}

TEST(ScreenModel, AScreenThatChangesEverywhereIsClearedAndDrawnAfresh) {
    ScreenGrid full, other;
    for (int r = 1; r <= 24; ++r) {
        full = withtext(full, 1, r, std::string(70, 'x'));
        other = withtext(other, 5, r, "y");
    }
    Terminal t(Charset::cp437);
    t.show(full, 1, 1);
    const std::string out = t.show(other, 1, 1);
    EXPECT_EQ(out.rfind("\x1b[2J\x1b[H", 0), 0u) << out;
    EXPECT_LT(out.size(), 24u * 8);
    EXPECT_EQ(differs(t.v, other), "");
}

TEST(ScreenModel, TheBottomRightCellIsErasedNeverWritten) {
    ScreenGrid blue;
    blue.at(80, 25) = Cell{' ', 0x17};
    Terminal t(Charset::cp437);
    const std::string out = t.show(blue, 1, 1);
    EXPECT_EQ(out, "\x1b[25;80H\x1b[44m\x1b[K\x1b[H");
    EXPECT_EQ(differs(t.v, blue), "");
}

} // namespace
