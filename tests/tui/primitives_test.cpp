// The toolkit's bottom layer on the headless PC: text and attributes in the
// text page, centring, the console cursor after cprintat, the cursor shape,
// shift keys, ticks and waits, one-character string edits, beep and atoi.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A page of dots in 0x70 so that every write shows.
void markpage() {
    std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell) {
        page[cell * 2] = '.';
        page[cell * 2 + 1] = 0x70;
    }
}

// The cells of the page that differ from the marked page, as cell numbers.
std::vector<int> changedcells() {
    std::vector<int> out;
    const std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell)
        if (page[cell * 2] != '.' || page[cell * 2 + 1] != 0x70) out.push_back(cell);
    return out;
}

class PrimitivesTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    void SetUp() override { markpage(); }
};

TEST_F(PrimitivesTest, PrintatWritesEachByteWithOneAttribute) {
    tui::printat(10, 3, 14, 1, "a\x01\xDB");
    EXPECT_EQ(h.textat(10, 3, 3), "a\x01\xDB");
    for (int col = 10; col <= 12; ++col)
        EXPECT_EQ(h.attrat(col, 3), 0x1E) << col;
    EXPECT_EQ(changedcells().size(), 3u);
    // The cursor does not move.
    EXPECT_EQ(h.console().curx, 1);
    EXPECT_EQ(h.console().cury, 1);
}

TEST_F(PrimitivesTest, PrintatRunsOnIntoTheNextRow) {
    tui::printat(79, 1, 7, 0, "abcd");
    EXPECT_EQ(h.textat(79, 1, 2), "ab");
    EXPECT_EQ(h.textat(1, 2, 2), "cd");
    EXPECT_EQ(h.attrat(2, 2), 0x07);
}

TEST_F(PrimitivesTest, NothingIsWrittenOutsideThePage) {
    // From the last cells of the page on: only what fits is written.
    tui::printat(79, 25, 7, 0, "abcdef");
    EXPECT_EQ(h.textat(79, 25, 2), "ab");
    EXPECT_EQ(changedcells(), (std::vector<int>{1998, 1999}));
    markpage();
    // Before the first cell: those characters are skipped, the rest written.
    tui::printat(-1, 1, 7, 0, "xyzw");
    EXPECT_EQ(h.textat(1, 1, 2), "zw");
    EXPECT_EQ(changedcells(), (std::vector<int>{0, 1}));
    markpage();
    tui::printat(1, 26, 7, 0, "never");
    tui::printat(1, -3, 7, 0, "never");
    EXPECT_TRUE(changedcells().empty());
}

TEST_F(PrimitivesTest, FortyColumnModeAddressesRowsOfForty) {
    h.setvideomode(1);
    tui::printat(1, 2, 7, 0, "ab");
    const std::uint8_t* page = pc::textpage();
    EXPECT_EQ(page[40 * 2], 'a');
    EXPECT_EQ(page[41 * 2], 'b');
    // Centring on a row of 40: (40 - 4) / 2 = 18, so the text starts at column 19.
    tui::printc(3, 7, 0, "abcd");
    EXPECT_EQ(page[(2 * 40 + 18) * 2], 'a');
    // The last cell of the page is cell 999 in this mode.
    tui::printat(40, 25, 7, 0, "zq");
    EXPECT_EQ(page[999 * 2], 'z');
    EXPECT_EQ(page[1000 * 2], '.');
}

TEST_F(PrimitivesTest, AttributeIsBackgroundTimesSixteenPlusForegroundInEightBits) {
    struct Case {
        int fg, bg, attr;
    };
    for (Case c : {Case{15, 1, 0x1F}, Case{14, 5, 0x5E}, Case{7, 8, 0x87}, Case{15, 15, 0xFF},
                   Case{0, 0, 0x00}, Case{8, 0, 0x08}}) {
        tui::printat(1, 1, c.fg, c.bg, "x");
        EXPECT_EQ(h.attrat(1, 1), c.attr) << c.fg << " on " << c.bg;
    }
}

TEST_F(PrimitivesTest, CentringFollowsTheHalvedDifference) {
    struct Case {
        const char* text;
        int column; // 1-based first column
    };
    for (Case c : {Case{"abc", 39}, Case{"abcd", 39}, Case{"a", 40}, Case{"ab", 40},
                   Case{"Main Menu", 36}}) {
        markpage();
        tui::printc(5, 7, 0, c.text);
        EXPECT_EQ(h.textat(c.column, 5, static_cast<int>(std::strlen(c.text))), c.text) << c.text;
        EXPECT_EQ(h.charat(c.column - 1, 5), '.') << c.text;
    }
    // A text as wide as the row fills it.
    markpage();
    std::string full(80, 'w');
    tui::printc(5, 7, 0, full.c_str());
    EXPECT_EQ(h.rowtext(5), full);
    EXPECT_EQ(h.rowtext(6), std::string(80, '.'));
    // A text wider than the row starts at column 1 and goes on below, rather
    // than landing rows further down.
    markpage();
    std::string wide(90, 'v');
    tui::printc(5, 7, 0, wide.c_str());
    EXPECT_EQ(h.rowtext(5), std::string(80, 'v'));
    EXPECT_EQ(h.textat(1, 6, 11), "vvvvvvvvvv.");
}

TEST_F(PrimitivesTest, FormattedTextIsCutAtEightyOneCharacters) {
    std::string longtext(120, 'q');
    tui::vprintat(1, 10, 7, 0, "%s", longtext.c_str());
    EXPECT_EQ(h.rowtext(10), std::string(80, 'q'));
    EXPECT_EQ(h.textat(1, 11, 2), "q.");
    tui::vprintat(5, 12, 7, 0, "%d-%s", 42, "ok");
    EXPECT_EQ(h.textat(5, 12, 6), "42-ok.");
    markpage();
    tui::vprintc(7, 7, 0, "%c%c%c", 'a', 'b', 'c');
    EXPECT_EQ(h.textat(39, 7, 3), "abc");
}

TEST_F(PrimitivesTest, CprintatLeavesTheCursorJustAfterTheText) {
    tui::cprintat(5, 3, 7, 0, "%s", "abc");
    EXPECT_EQ(h.console().curx, 8);
    EXPECT_EQ(h.console().cury, 3);
    tui::cprintat(12, 9, 7, 0, "%s", "");
    EXPECT_EQ(h.console().curx, 12);
    EXPECT_EQ(h.console().cury, 9);
    EXPECT_TRUE(changedcells().size() == 3u);
    tui::cprintc(4, 7, 0, "%s", "abc");
    EXPECT_EQ(h.textat(39, 4, 3), "abc");
    EXPECT_EQ(h.console().curx, 42);
    EXPECT_EQ(h.console().cury, 4);
}

TEST_F(PrimitivesTest, ChsattrRecoloursTheWholePageAndKeepsCharacters) {
    tui::printat(1, 1, 7, 0, "keep");
    tui::chsattr(15, 1);
    const std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < 2000; ++cell)
        ASSERT_EQ(page[cell * 2 + 1], 0x1F) << cell;
    EXPECT_EQ(h.textat(1, 1, 5), "keep.");
}

TEST_F(PrimitivesTest, ChcattrRecoloursConsecutiveCells) {
    tui::chcattr(79, 1, 3, 14, 5);
    EXPECT_EQ(h.attrat(79, 1), 0x5E);
    EXPECT_EQ(h.attrat(80, 1), 0x5E);
    EXPECT_EQ(h.attrat(1, 2), 0x5E);
    EXPECT_EQ(h.attrat(2, 2), 0x70);
    EXPECT_EQ(h.charat(79, 1), '.');
    markpage();
    tui::chcattr(10, 10, 0, 14, 5);
    EXPECT_TRUE(changedcells().empty());
    // Past the last cell nothing is touched.
    tui::chcattr(79, 25, 10, 14, 5);
    EXPECT_EQ(changedcells(), (std::vector<int>{1998, 1999}));
}

TEST_F(PrimitivesTest, ChcattrRowWidthComesFromTheConsoleWindow) {
    // A window ending at column 60 still means rows of 80.
    pc::window(10, 5, 60, 20);
    tui::chcattr(1, 2, 1, 15, 0);
    EXPECT_EQ(h.attrat(1, 2), 0x0F);
    markpage();
    // A window ending at column 40 means rows of 40: (1, 2) is cell 40.
    pc::window(1, 1, 40, 25);
    tui::chcattr(1, 2, 1, 15, 0);
    EXPECT_EQ(h.attrat(41, 1), 0x0F);
    EXPECT_EQ(h.attrat(1, 2), 0x70);
}

TEST_F(PrimitivesTest, ClearFillsThePage) {
    tui::clear(219, 15, 1);
    const std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < 2000; ++cell) {
        ASSERT_EQ(page[cell * 2], 219) << cell;
        ASSERT_EQ(page[cell * 2 + 1], 0x1F) << cell;
    }
}

TEST_F(PrimitivesTest, CursorShapeAndConsoleColours) {
    tui::cursoroff();
    EXPECT_EQ(h.cursorstart, 0xFF);
    EXPECT_EQ(h.cursorend, 0xFF);
    EXPECT_FALSE(h.cursorshown());
    tui::cursoron();
    EXPECT_EQ(h.cursorstart, 6);
    EXPECT_EQ(h.cursorend, 7);
    EXPECT_TRUE(h.cursorshown());
    tui::settext(14, 1);
    EXPECT_EQ(h.console().attr, 0x1E);
    tui::settext(7, 0);
    EXPECT_EQ(h.console().attr, 0x07);
}

TEST_F(PrimitivesTest, ShiftKeysReadTheirOwnBits) {
    struct Case {
        std::uint8_t bits;
        int alt, ctrl, lshift, rshift;
    };
    for (Case c : {Case{0x00, 0, 0, 0, 0}, Case{0x01, 0, 0, 0, 1}, Case{0x02, 0, 0, 1, 0},
                   Case{0x04, 0, 1, 0, 0}, Case{0x08, 1, 0, 0, 0}, Case{0x0F, 1, 1, 1, 1}}) {
        h.setshift(c.bits);
        EXPECT_EQ(tui::altkey(), c.alt) << int(c.bits);
        EXPECT_EQ(tui::ctrlkey(), c.ctrl) << int(c.bits);
        EXPECT_EQ(tui::lshiftkey(), c.lshift) << int(c.bits);
        EXPECT_EQ(tui::rshiftkey(), c.rshift) << int(c.bits);
    }
}

TEST_F(PrimitivesTest, AltIsSeenOnlyWithAnAltCombination) {
    h.text("a");
    EXPECT_EQ(tui::altkey(), 0); // an ordinary key waits: Alt is not held
    tui::flushkeys();
    h.altkey('x');
    EXPECT_EQ(tui::altkey(), 1);
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 45); // Alt-X
    h.advance(200);
    EXPECT_EQ(tui::altkey(), 0);
}

TEST_F(PrimitivesTest, FlushkeysDiscardsEveryWaitingKey) {
    h.text("abc");
    h.extkey(72);
    tui::flushkeys();
    EXPECT_EQ(h.keyswaiting(), 0u);
    EXPECT_EQ(pc::kbhit(), 0);
}

TEST_F(PrimitivesTest, VideoModeAndTicks) {
    EXPECT_EQ(tui::getvidmode(), 3);
    h.setvideomode(1);
    EXPECT_EQ(tui::getvidmode(), 1);
    h.settime(0);
    EXPECT_EQ(tui::getticks(), 0);
    h.settime(3600 * 1000); // one hour: 0x1800B0 / 24 ticks
    EXPECT_EQ(tui::getticks(), 65543);
}

TEST_F(PrimitivesTest, DlaySleepsTheTicksWithoutPolling) {
    long frames = h.frames();
    std::int64_t start = h.nowms();
    tui::dlay(0);
    EXPECT_EQ(h.nowms(), start);
    std::int32_t t0 = tui::getticks();
    tui::dlay(18);
    EXPECT_EQ(tui::getticks(), t0 + 18);
    std::int64_t waited = h.nowms() - start;
    EXPECT_GE(waited, 930); // 17 to 18 whole ticks of 54.9 ms
    EXPECT_LE(waited, 1000);
    EXPECT_EQ(h.frames(), frames);
    tui::dlay(-5);
    EXPECT_EQ(tui::getticks(), t0 + 18);
}

TEST_F(PrimitivesTest, DlayAcrossMidnightEnds) {
    h.settime(86400LL * 1000 - 500); // half a second before midnight
    std::int32_t before = tui::getticks();
    std::int64_t start = h.nowms();
    tui::dlay(18);
    EXPECT_LT(tui::getticks(), before); // the count started again
    EXPECT_LE(h.nowms() - start, 1000);
    EXPECT_GE(h.nowms() - start, 930);
}

TEST_F(PrimitivesTest, StrdelRemovesAtAOneBasedPosition) {
    struct Case {
        const char* in;
        int p;
        const char* out;
    };
    for (Case c :
         {Case{"abc", 1, "bc"}, Case{"abc", 2, "ac"}, Case{"abc", 3, "ab"}, Case{"a", 1, ""},
          Case{"abc", 0, "abc"}, Case{"abc", 4, "abc"}, Case{"", 1, ""}, Case{"abc", -2, "abc"}}) {
        char s[8];
        std::strcpy(s, c.in);
        EXPECT_EQ(tui::strdel(s, c.p), s);
        EXPECT_STREQ(s, c.out) << c.in << " at " << c.p;
    }
}

TEST_F(PrimitivesTest, StrinsInsertsAtAZeroBasedPosition) {
    struct Case {
        const char* in;
        int p;
        const char* out;
    };
    for (Case c : {Case{"abc", 0, "xabc"}, Case{"abc", 2, "abxc"}, Case{"abc", 3, "abcx"},
                   Case{"", 0, "x"}, Case{"abc", 9, "abcx"}, Case{"abc", -1, "xabc"}}) {
        char s[8];
        std::strcpy(s, c.in);
        EXPECT_EQ(tui::strins(s, c.p, 'x'), s);
        EXPECT_STREQ(s, c.out) << c.in << " at " << c.p;
    }
    // A tail longer than 81 characters moves whole.
    char big[130];
    std::string tail(100, 't');
    std::strcpy(big, ("a" + tail).c_str());
    tui::strins(big, 1, 'x');
    EXPECT_EQ(std::string(big), "ax" + tail);
}

TEST_F(PrimitivesTest, BeepIsTwoTonesThenSilence) {
    h.clearspeakerlog();
    tui::beep();
    const auto& log = h.speakerlog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].hz, 440u);
    EXPECT_EQ(log[1].hz, 880u);
    EXPECT_EQ(log[2].hz, 0u);
    EXPECT_EQ(log[1].ms - log[0].ms, 100);
    EXPECT_EQ(log[2].ms - log[1].ms, 100);
}

TEST_F(PrimitivesTest, AtoiCutsToSixteenBits) {
    struct Case {
        const char* text;
        int value;
    };
    for (Case c : {Case{"70000", 4464}, Case{"0", 0}, Case{"1234", 1234}, Case{"  -12abc", -12},
                   Case{"+7", 7}, Case{"\t 32767", 32767}, Case{"32768", -32768},
                   Case{"40000", -25536}, Case{"65536", 0}, Case{"-32768", -32768}, Case{"", 0},
                   Case{"x12", 0}, Case{"12 34", 12}, Case{"- 5", 0}, Case{"99999999999", -6145}}) {
        EXPECT_EQ(tui::atoi(c.text), c.value) << '"' << c.text << '"';
    }
}

} // namespace
