// The text entry field on the headless PC: what it shows, where the cursor
// stands, and how it takes each key.
#include "TUI.h"
#include "fieldscript.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fieldscript;

class TstringTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tstring f;

    // A field of the given width at (10, 5) holding text, shown.
    void field(int length, const char* text, int ucase = 0) {
        h.clearspeakerlog();
        mark(5);
        f.init(10, 5, length, ucase);
        f.preset(text);
        f.show();
    }
    std::string text() { return f.getstring(); }
};

TEST_F(TstringTest, InitPaintsNothingAndShowPaintsTheBandAndText) {
    mark(5);
    f.init(10, 5, 6, 0);
    EXPECT_EQ(h.rowtext(5), std::string(80, '.'));
    EXPECT_FALSE(f.isshown());
    EXPECT_FALSE(f.isbarred());
    f.preset("ab");
    f.show();
    EXPECT_EQ(h.textat(9, 5, 8), ".ab    .");
    for (int col = 10; col <= 15; ++col)
        EXPECT_EQ(h.attrat(col, 5), 0x1E) << col;
    EXPECT_EQ(h.attrat(9, 5), 0x70);
    EXPECT_EQ(h.attrat(16, 5), 0x70);
    EXPECT_TRUE(f.isshown());
    EXPECT_TRUE(f.isbarred());
}

TEST_F(TstringTest, SetincolorsColoursBandAndText) {
    f.init(10, 5, 4, 0);
    f.setincolors(14, 0);
    f.preset("x");
    f.show();
    EXPECT_EQ(h.attrat(10, 5), 0x0E);
    EXPECT_EQ(h.attrat(13, 5), 0x0E);
}

TEST_F(TstringTest, ShowPutsTheCursorAfterTheTextOrOnTheLastCell) {
    struct Case {
        int length;
        const char* text;
        int column;
    } cases[] = {{10, "", 10}, {10, "abc", 13}, {5, "abcd", 14}, {5, "abcde", 14}};
    for (const auto& c : cases) {
        field(c.length, c.text);
        h.key(enter);
        f.get_input();
        EXPECT_EQ(pc::wherex(), c.column) << c.text;
        EXPECT_EQ(pc::wherey(), 5);
    }
}

// The first key decides whether the preset text is replaced or edited.
TEST_F(TstringTest, FirstKeyReplacesOrKeepsThePresetText) {
    struct Case {
        std::vector<int> keys;
        const char* result;
    } cases[] = {
        {{'x', enter}, "x"},
        {{'Q', 'r', enter}, "Qr"},
        {{' ', enter}, "abc "},
        {{backspace, enter}, "ab"},
        {{-home, 'x', enter}, "x"},
        {{-left, 'x', enter}, "x"},
        {{-right, -endkey, 'x', enter}, "x"},
        {{-home, -del, 'x', enter}, "xbc"},
        {{enter}, "abc"},
        {{esc}, "abc"},
        {{'1', enter}, "1"},
        {{1, enter}, "\x01"},
    };
    for (const auto& c : cases) {
        field(20, "abc");
        play(h, c.keys);
        f.get_input();
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(h.textat(10, 5, 20), (std::string(c.result) + std::string(20, ' ')).substr(0, 20))
            << c.result;
    }
}

TEST_F(TstringTest, TabFirstEmptiesTheFieldAndEndsAFormLoop) {
    field(10, "abc");
    h.key(tabkey);
    h.text("zz");
    f.get_form_input();
    EXPECT_TRUE(f.tabhit());
    EXPECT_FALSE(f.returnhit());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(h.textat(10, 5, 3), "   ");
    EXPECT_EQ(h.keyswaiting(), 2u);
}

TEST_F(TstringTest, TypingInsertsAtTheCursor) {
    field(10, "");
    play(h, {'a', 'b', 'c', -home, -right, 'X', -endkey, 'Z', enter});
    f.get_input();
    EXPECT_EQ(text(), "aXbcZ");
    EXPECT_EQ(h.textat(10, 5, 6), "aXbcZ ");
    EXPECT_EQ(pc::wherex(), 15);
}

TEST_F(TstringTest, FullFieldRefusesMoreCharacters) {
    field(5, "");
    h.text("abcdefg");
    h.key(enter);
    f.get_input();
    EXPECT_EQ(text(), "abcde");
    EXPECT_EQ(beeps(h), 2);
    EXPECT_EQ(h.textat(10, 5, 6), "abcde.");
    EXPECT_EQ(pc::wherex(), 14); // the cursor stays on the last cell
}

TEST_F(TstringTest, BackspaceAndDelAroundTheCursor) {
    struct Case {
        std::vector<int> keys;
        const char* result;
        int column;
    } cases[] = {
        // cursor on c: Backspace removes b, Del removes c
        {{-home, -right, -right, backspace}, "acde", 11},
        {{-home, -right, -right, -del}, "abde", 12},
        // full field, cursor on the last cell: Backspace takes the letter before it
        {{backspace}, "abce", 13},
        {{-del}, "abcd", 14},
        {{-home, -del, -del}, "cde", 10},
    };
    for (const auto& c : cases) {
        field(5, "");
        h.text("abcde");
        play(h, c.keys);
        h.key(enter);
        f.get_input();
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(h.textat(10, 5, 5), (std::string(c.result) + "     ").substr(0, 5));
        EXPECT_EQ(pc::wherex(), c.column) << c.result;
        EXPECT_EQ(beeps(h), 0);
    }
}

TEST_F(TstringTest, BackspaceAtTheEndOfAShortText) {
    field(10, "");
    play(h, {'a', 'b', 'c', backspace, backspace, enter});
    f.get_input();
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(h.textat(10, 5, 3), "a  ");
    EXPECT_EQ(pc::wherex(), 11);
}

TEST_F(TstringTest, ImpossibleEditsBeepAndChangeNothing) {
    struct Case {
        std::vector<int> keys;
        const char* result;
    } cases[] = {
        {{'a', 'b', -home, backspace}, "ab"}, // Backspace on the first cell
        {{'a', 'b', -del}, "ab"},             // nothing under the cursor
        {{-del}, ""},                         // empty text
        {{backspace}, ""},
    };
    for (const auto& c : cases) {
        field(10, "");
        play(h, c.keys);
        h.key(enter);
        f.get_input();
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(beeps(h), 1) << c.result;
    }
}

TEST_F(TstringTest, CursorMovesStayOnTheTextAndTheField) {
    struct Case {
        std::vector<int> keys;
        int column;
    } cases[] = {
        {{'a', 'b', -right, -right}, 12}, // never past the cell just after the text
        {{'a', 'b', -home, -left}, 10},
        {{'a', 'b', -home, -endkey}, 12},
        {{'a', 'b', 'c', 'd', -home, -endkey}, 13}, // a full field: its last cell
        {{'a', 'b', 'c', 'd', -right}, 13},
    };
    for (const auto& c : cases) {
        field(4, "");
        play(h, c.keys);
        h.key(enter);
        f.get_input();
        EXPECT_EQ(pc::wherex(), c.column);
    }
}

TEST_F(TstringTest, UpperCaseFieldConvertsTypedLettersOnly) {
    field(20, "low", 1);
    play(h, {-endkey, ' ', 'a', 'z', '1', 0x84, enter});
    f.get_input();
    EXPECT_EQ(text(), "low AZ1\x84");
}

TEST_F(TstringTest, FormLoopEndsOnEachOfItsKeys) {
    struct Case {
        int key;
        bool extended;
        int tab, ret, esc_, upk, dn;
    } cases[] = {
        {enter, false, 0, 1, 0, 0, 0}, {esc, false, 0, 0, 1, 0, 0}, {tabkey, false, 1, 0, 0, 0, 0},
        {up, true, 0, 0, 0, 1, 0},     {down, true, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        field(10, "abc");
        if (c.extended)
            h.extkey(c.key);
        else
            h.key(c.key);
        h.key('x');
        f.get_form_input();
        EXPECT_EQ(f.tabhit(), c.tab);
        EXPECT_EQ(f.returnhit(), c.ret);
        EXPECT_EQ(f.escapehit(), c.esc_);
        EXPECT_EQ(f.uparrowhit(), c.upk);
        EXPECT_EQ(f.dnarrowhit(), c.dn);
        EXPECT_EQ(h.keyswaiting(), 1u) << c.key;
    }
}

TEST_F(TstringTest, PlainLoopGoesOnPastTabAndArrows) {
    field(10, "");
    play(h, {'a', -up, -down, tabkey, 'b', enter});
    f.get_input();
    EXPECT_TRUE(f.returnhit());
    EXPECT_EQ(text(), "ab");
}

TEST_F(TstringTest, AltKeyStaysQueuedWhileAltIsHeld) {
    field(10, "abc");
    h.altkey('y');
    f.input();
    f.input();
    EXPECT_EQ(h.keyswaiting(), 2u);
    EXPECT_EQ(text(), "abc");
}

TEST_F(TstringTest, AltKeyReadAfterReleaseIsIgnored) {
    field(10, "abc");
    h.altkey('y');
    h.key(enter);
    f.get_input(); // waits until Alt counts as released
    EXPECT_EQ(h.keyswaiting(), 0u);
    EXPECT_EQ(text(), "abc");
    EXPECT_TRUE(f.returnhit());
}

TEST_F(TstringTest, AltCombinationWithAKeyCodeOfEnterEndsTheLoop) {
    field(10, "abc");
    h.altscan(enter);
    h.key('x');
    f.get_input();
    EXPECT_TRUE(f.returnhit());
    EXPECT_EQ(h.keyswaiting(), 1u);
}

TEST_F(TstringTest, MouseLoopEndsAtOnceWithTheLeftButtonDown) {
    field(10, "abc");
    h.pressbuttons(1);
    h.text("xy");
    f.get_form_mouse_input();
    EXPECT_EQ(h.keyswaiting(), 2u);
    EXPECT_EQ(text(), "abc");
}

TEST_F(TstringTest, MouseLoopReadsKeysWhileNoButtonIsDown) {
    field(10, "abc");
    h.pressbuttons(2);
    h.text("xy");
    h.key(enter);
    f.get_form_mouse_input();
    EXPECT_EQ(text(), "xy");
    EXPECT_TRUE(f.returnhit());
}

TEST_F(TstringTest, ResetAndPresetDoNotRedraw) {
    field(10, "abc");
    f.reset();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(h.textat(10, 5, 3), "abc");
    f.preset("hello");
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(h.textat(10, 5, 3), "abc");
}

TEST_F(TstringTest, EraseBlanksTheFieldInGreyOnTheBackground) {
    field(6, "abc");
    f.erase(3);
    EXPECT_EQ(h.textat(10, 5, 6), "      ");
    EXPECT_EQ(h.attrat(10, 5), 0x37);
    EXPECT_EQ(h.attrat(15, 5), 0x37);
    EXPECT_FALSE(f.isshown());
    EXPECT_TRUE(f.isbarred());
    EXPECT_EQ(text(), "abc");
}

TEST_F(TstringTest, InputShowsAFieldNotYetShown) {
    mark(5);
    f.init(10, 5, 6, 0);
    f.preset("ab");
    f.input();
    EXPECT_TRUE(f.isshown());
    EXPECT_EQ(h.textat(10, 5, 6), "ab    ");
}

TEST_F(TstringTest, TextNeverPassesTheBuffer) {
    mark(24);
    mark(25);
    f.init(1, 25, 200, 0); // wider than any field can be
    f.show();
    EXPECT_EQ(h.rowtext(25), std::string(80, ' '));
    EXPECT_EQ(h.rowtext(24), std::string(80, '.'));
    h.text(std::string(100, 'w'));
    h.key(enter);
    f.get_input();
    EXPECT_EQ(text(), std::string(80, 'w'));
    EXPECT_EQ(beeps(h), 20);

    std::string longtext(120, 'q');
    f.preset(longtext.c_str());
    EXPECT_EQ(text(), std::string(80, 'q'));
}

TEST_F(TstringTest, PresetShorterThanTheCursorKeepsTheCursorOnTheText) {
    field(10, "abcdefgh");
    f.preset("ab"); // the field stays shown, the cursor was after the h
    play(h, {backspace, enter});
    f.get_input();
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(beeps(h), 0);
}

TEST_F(TstringTest, HitFollowsThePointerCell) {
    f.init(10, 5, 4, 0);
    struct Case {
        int mode, px, py, hit;
    } cases[] = {
        {3, 9 * 8, 4 * 8, 1},                                // column 10, row 5
        {3, 12 * 8 + 7, 4 * 8 + 7, 1},                       // column 13
        {3, 13 * 8, 4 * 8, 0},                               // column 14
        {3, 8 * 8 + 7, 4 * 8, 0},                            // column 9
        {3, 9 * 8, 5 * 8, 0},                                // row 6
        {1, 9 * 16, 4 * 8, 1},                               // 40 columns: 16 units a cell
        {1, 9 * 8, 4 * 8, 0},          {7, 9 * 8, 4 * 8, 0}, // any other mode: no hit
    };
    for (const auto& c : cases) {
        h.setvideomode(static_cast<std::uint8_t>(c.mode));
        h.movemouse(c.px, c.py);
        EXPECT_EQ(f.hit(), c.hit) << c.mode << " " << c.px << " " << c.py;
    }
}

TEST_F(TstringTest, PointerIsHiddenAroundEveryWrite) {
    field(10, "abc");
    std::size_t before = h.mousecalls().size();
    h.text("x");
    h.key(enter);
    f.get_input();
    const auto& calls = h.mousecalls();
    ASSERT_GT(calls.size(), before);
    int hides = 0, shows = 0;
    for (std::size_t i = before; i < calls.size(); ++i) {
        if (calls[i] == 2) ++hides;
        if (calls[i] == 1) ++shows;
    }
    EXPECT_GT(hides, 0);
    EXPECT_EQ(hides, shows);
    EXPECT_EQ(calls.back(), 1);
}

TEST_F(TstringTest, ClickOnAnotherFieldEndsTheMouseLoopAndHitsThatField) {
    field(10, "abc");
    tui::Tstring other;
    other.init(10, 7, 10, 0);
    other.show();
    h.text("xy");
    h.pause(500);
    h.key(enter);
    // While the keys arrive the pointer is moved to the other field and the
    // left button pressed there.
    h.movemouse(12 * 8, 6 * 8);
    EXPECT_EQ(other.hit(), 1);
    EXPECT_EQ(f.hit(), 0);
    f.input();
    f.input();
    EXPECT_EQ(text(), "xy");
    h.pressbuttons(1);
    f.get_form_mouse_input();
    EXPECT_EQ(h.keyswaiting(), 1u); // Enter is still to come
    EXPECT_FALSE(f.returnhit());
    EXPECT_EQ(other.hit(), 1);
}

} // namespace
