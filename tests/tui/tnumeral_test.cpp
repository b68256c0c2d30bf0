// The numeric entry field on the headless PC: a number that fills from the
// right, its keys, and its conversions.
#include "TUI.h"
#include "fieldscript.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fieldscript;

class TnumeralTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tnumeral f;

    // A field of the given width at (16, 7), preset and shown.
    void field(int length, const char* text, int real = 0) {
        h.clearspeakerlog();
        mark(7);
        f.init(16, 7, length, real);
        f.preset(text);
        f.show();
    }
    std::string text() { return f.getstring(); }
};

TEST_F(TnumeralTest, NumberIsWrittenRightAligned) {
    field(4, "7");
    EXPECT_EQ(h.textat(15, 7, 6), ".   7.");
    for (int col = 16; col <= 19; ++col)
        EXPECT_EQ(h.attrat(col, 7), 0x1E);
    // Typing 5 after a first 7 (the preset is replaced by the first digit).
    play(h, {'7', '5', enter});
    f.get_input();
    EXPECT_EQ(text(), "75");
    EXPECT_EQ(h.textat(15, 7, 6), ".  75.");
    EXPECT_EQ(pc::wherex(), 19);
    EXPECT_EQ(pc::wherey(), 7);
}

TEST_F(TnumeralTest, FifthDigitOfAFourDigitFieldBeeps) {
    field(4, "");
    play(h, {'1', '2', '3', '4', '5', enter});
    f.get_input();
    EXPECT_EQ(text(), "1234");
    EXPECT_EQ(h.textat(15, 7, 6), ".1234.");
    EXPECT_EQ(beeps(h), 1);
}

TEST_F(TnumeralTest, FirstKeyEmptiesThePresetNumber) {
    struct Case {
        std::vector<int> keys;
        const char* result;
        int beeps;
    } cases[] = {
        {{'9', enter}, "9", 0},
        {{backspace, enter}, "", 1}, // emptied, then nothing left to remove
        {{'x', '4', enter}, "4", 0}, // a letter empties it too, silently
        {{enter}, "123", 0},
        {{esc}, "123", 0},
        {{-up, '4', enter}, "4", 0},    // an arrow keeps it, the digit then replaces it
        {{-left, enter}, "12", 0},      // Left removes the last digit
        {{-del, '4', enter}, "124", 0}, // Del too, and editing has begun
        {{-pgup, backspace, enter}, "", 1},
    };
    for (const auto& c : cases) {
        field(4, "123");
        play(h, c.keys);
        f.get_input();
        EXPECT_EQ(text(), c.result);
        std::string shown = std::string(4 - std::string(c.result).size(), ' ') + c.result;
        EXPECT_EQ(h.textat(16, 7, 4), shown) << c.result;
        EXPECT_EQ(beeps(h), c.beeps) << c.result;
    }
}

TEST_F(TnumeralTest, OnlyTheLastDigitIsRemoved) {
    field(6, "");
    play(h, {'1', '2', '3', '4', backspace, -left, -del, enter});
    f.get_input();
    EXPECT_EQ(text(), "1");
    EXPECT_EQ(h.textat(16, 7, 6), "     1");
    EXPECT_EQ(pc::wherex(), 21);
}

TEST_F(TnumeralTest, LettersAndOtherBytesDoNothingSilently) {
    field(4, "");
    play(h, {'1', 'a', ' ', '-', '+', 1, 0xB0, '2', enter});
    f.get_input();
    EXPECT_EQ(text(), "12");
    EXPECT_EQ(beeps(h), 0);
}

TEST_F(TnumeralTest, DecimalPoint) {
    struct Case {
        int real;
        std::vector<int> keys;
        const char* result;
        int beeps;
    } cases[] = {
        {0, {'1', '.', '5', enter}, "15", 1},
        {1, {'1', '.', '5', enter}, "1.5", 0},
        {1, {'.', '.', enter}, "..", 0}, // a second point is taken as well
    };
    for (const auto& c : cases) {
        field(6, "", c.real);
        play(h, c.keys);
        f.get_input();
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(beeps(h), c.beeps) << c.result;
    }
}

TEST_F(TnumeralTest, BackspaceOnAnEmptyNumberBeeps) {
    field(4, "");
    play(h, {'1', backspace, backspace, enter});
    f.get_input();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(beeps(h), 1);
    EXPECT_EQ(h.textat(16, 7, 4), "    ");
}

TEST_F(TnumeralTest, FormLoopEndsOnArrowsEnterAndEscButNotOnTab) {
    struct Case {
        std::vector<int> keys;
        int ret, esc_, upk, dn, tab;
        std::size_t left;
    } cases[] = {
        {{-up, 'x'}, 0, 0, 1, 0, 0, 1},
        {{-down, 'x'}, 0, 0, 0, 1, 0, 1},
        {{enter, 'x'}, 1, 0, 0, 0, 0, 1},
        {{esc, 'x'}, 0, 1, 0, 0, 0, 1},
        {{tabkey, '5', enter, 'x'}, 1, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        field(4, "12");
        play(h, c.keys);
        f.get_form_input();
        EXPECT_EQ(f.returnhit(), c.ret);
        EXPECT_EQ(f.escapehit(), c.esc_);
        EXPECT_EQ(f.uparrowhit(), c.upk);
        EXPECT_EQ(f.dnarrowhit(), c.dn);
        EXPECT_EQ(f.tabhit(), c.tab);
        EXPECT_EQ(h.keyswaiting(), c.left);
    }
}

TEST_F(TnumeralTest, TabMakesTheNextStepShowTheFieldAgain) {
    field(4, "12");
    h.key(tabkey);
    f.input();
    EXPECT_TRUE(f.tabhit());
    EXPECT_FALSE(f.isshown());
    EXPECT_EQ(text(), ""); // Tab as the first key empties the number
    f.input();
    EXPECT_TRUE(f.isshown());
}

TEST_F(TnumeralTest, AltKeyStaysQueuedWhileAltIsHeld) {
    field(4, "12");
    h.altkey('n');
    f.input();
    f.input();
    EXPECT_EQ(h.keyswaiting(), 2u);
    EXPECT_EQ(text(), "12");
}

TEST_F(TnumeralTest, MouseLoopEndsAtOnceWithTheLeftButtonDown) {
    field(4, "12");
    h.pressbuttons(1);
    h.key('3');
    f.get_form_mouse_input();
    EXPECT_EQ(h.keyswaiting(), 1u);
    EXPECT_EQ(text(), "12");
}

TEST_F(TnumeralTest, Conversions) {
    field(8, "70000");
    EXPECT_EQ(f.getint(), 4464); // cut to 16 bits
    EXPECT_EQ(f.getlong(), 70000);
    field(8, "-70000");
    EXPECT_EQ(f.getint(), -4464);
    EXPECT_EQ(f.getlong(), -70000);
    EXPECT_EQ(beeps(h), 0);

    field(8, "12.75", 1);
    EXPECT_DOUBLE_EQ(f.getfloat(), 12.75);
    EXPECT_EQ(beeps(h), 0);
}

TEST_F(TnumeralTest, WrongTypeReadsWarnAndStillReturnTheValue) {
    struct Case {
        int real;
        int which; // 0 getint, 1 getlong, 2 getfloat
        const char* message;
    } cases[] = {
        {1, 0, "Cannot return int to float variable!"},
        {1, 1, "Cannot return long to float variable!"},
        {0, 2, "Cannot return float to int variable!"},
    };
    for (const auto& c : cases) {
        mark(1);
        field(4, "42", c.real);
        double v = c.which == 0   ? f.getint()
                   : c.which == 1 ? static_cast<double>(f.getlong())
                                  : f.getfloat();
        EXPECT_DOUBLE_EQ(v, 42.0);
        EXPECT_EQ(beeps(h), 1);
        std::string m = c.message;
        int col = (80 - static_cast<int>(m.size())) / 2 + 1;
        EXPECT_EQ(h.textat(col, 1, static_cast<int>(m.size())), m);
        EXPECT_EQ(h.attrat(col, 1), 0x0F);
    }
}

TEST_F(TnumeralTest, LongReadOfAHugeNumberStaysInRange) {
    field(30, "99999999999999999999");
    EXPECT_EQ(f.getlong(), 2147483647);
    field(30, "-99999999999999999999");
    EXPECT_EQ(f.getlong(), -2147483647 - 1);
}

TEST_F(TnumeralTest, PresetLongerThanTheBandStaysInsideIt) {
    mark(1);
    f.init(1, 1, 4, 0);
    f.preset("123456789");
    f.show();
    EXPECT_EQ(h.textat(1, 1, 10), "6789......");
    EXPECT_EQ(text(), "123456789"); // the text itself is kept whole
}

TEST_F(TnumeralTest, WidthIsBoundedByTheBuffer) {
    f.init(1, 3, 500, 0);
    h.text(std::string(90, '8'));
    h.key(enter);
    f.get_input();
    EXPECT_EQ(text(), std::string(80, '8'));
    EXPECT_EQ(beeps(h), 10);
}

} // namespace
