// The date entry field on the headless PC: the template, typing over it, the
// slashes skipped, and the checks of a date.
#include "TUI.h"
#include "fieldscript.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fieldscript;

class TdateTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tdate d;

    void fresh() {
        h.clearspeakerlog();
        mark(9);
        d.init(30, 9);
    }
    std::string text() { return d.getdatestring(); }
};

TEST_F(TdateTest, InitSetsTheTemplateAndFirstShowPaintsTheBand) {
    fresh();
    EXPECT_EQ(text(), "  /  /  ");
    EXPECT_EQ(h.rowtext(9), std::string(80, '.')); // init draws nothing
    EXPECT_FALSE(d.isbarred());
    d.show();
    EXPECT_TRUE(d.isbarred());
    EXPECT_TRUE(d.isshown());
    EXPECT_EQ(h.textat(29, 9, 10), ".  /  /  .");
    for (int col = 30; col <= 37; ++col)
        EXPECT_EQ(h.attrat(col, 9), 0x1E) << col;
    EXPECT_EQ(h.attrat(38, 9), 0x70);
}

TEST_F(TdateTest, InitMakesAReusedFieldPaintItsBandAgain) {
    fresh();
    d.show();
    mark(9);
    d.init(30, 9);
    EXPECT_FALSE(d.isbarred());
    EXPECT_FALSE(d.isshown());
    d.show();
    EXPECT_EQ(h.attrat(30, 9), 0x1E);
}

TEST_F(TdateTest, SixDigitsFillTheTemplateAndASeventhBeeps) {
    fresh();
    h.text("122592");
    h.key('7');
    h.key(enter);
    d.get_input();
    EXPECT_EQ(text(), "12/25/92");
    EXPECT_EQ(h.textat(30, 9, 8), "12/25/92");
    EXPECT_EQ(pc::wherex(), 37); // the last cell
    EXPECT_EQ(beeps(h), 1);
    EXPECT_EQ(d.verified(), 1);
    EXPECT_EQ(d.getdate(), 921225);
}

TEST_F(TdateTest, CursorSkipsTheSlashes) {
    struct Case {
        const char* typed;
        int column;
    } cases[] = {{"", 30}, {"1", 31}, {"12", 33}, {"123", 34}, {"1234", 36}, {"12345", 37}};
    for (const auto& c : cases) {
        fresh();
        h.text(c.typed);
        h.key(esc);
        d.get_input();
        EXPECT_EQ(pc::wherex(), c.column) << c.typed;
    }
}

TEST_F(TdateTest, EditingKeys) {
    struct Case {
        std::vector<int> keys;
        const char* result;
        int column;
        int beeps;
    } cases[] = {
        {{'1', '2', backspace}, "1 /  /  ", 31, 0}, // back over the slash, then blank
        {{'1', '2', '3', backspace}, "12/  /  ", 33, 0},
        {{'1', '2', '3', -left}, "12/  /  ", 33, 0},
        {{'1', '2', '3', '4', '5', '6', backspace}, "12/34/5 ", 37, 0}, // a filled last cell
        {{'1', '2', '3', '4', '5', '6', backspace, backspace}, "12/34/  ", 36, 0},
        {{backspace}, "  /  /  ", 30, 1}, // the first cell
        {{'1', -del}, "1 /  /  ", 31, 0},
        {{'1', backspace, -del, '7'}, "7 /  /  ", 31, 0},
        {{'a', '/', ' ', -right, '4'}, "4 /  /  ", 31, 0}, // ignored keys
    };
    for (const auto& c : cases) {
        fresh();
        play(h, c.keys);
        h.key(esc);
        d.get_input();
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(h.textat(30, 9, 8), c.result);
        EXPECT_EQ(pc::wherex(), c.column) << c.result;
        EXPECT_EQ(beeps(h), c.beeps) << c.result;
    }
}

TEST_F(TdateTest, TypingOverADigitBeepsAndSendsTheCursorToTheLastCell) {
    fresh();
    d.preset("12/25/92");
    play(h, {'3', esc});
    d.get_input();
    EXPECT_EQ(text(), "12/25/92");
    EXPECT_EQ(beeps(h), 1);
    EXPECT_EQ(pc::wherex(), 30); // the console cursor follows at the next redraw
    // On the filled last cell Backspace blanks the digit and the cursor stays.
    play(h, {backspace, '4', enter});
    d.get_input();
    EXPECT_EQ(text(), "12/25/94");
    EXPECT_EQ(h.textat(30, 9, 8), "12/25/94");
    EXPECT_EQ(pc::wherex(), 37);
    EXPECT_EQ(beeps(h), 1);
}

TEST_F(TdateTest, Validation) {
    struct Case {
        const char* date;
        int valid;
    } cases[] = {
        {"02/29/92", 1}, {"02/29/93", 0}, {"02/28/93", 1}, {"04/31/93", 0}, {"04/30/93", 1},
        {"06/31/93", 0}, {"09/31/93", 0}, {"11/31/93", 0}, {"01/31/93", 1}, {"13/01/93", 0},
        {"00/10/93", 0}, {"12/00/93", 0}, {"12/32/93", 0}, {"12/31/00", 1}, {"02/29/00", 1},
        {"1 /2 /93", 1}, {" 1/ 2/93", 1}, {"  /  /  ", 0}, {"1 /2 /  ", 1}, {"02/30/92", 0},
    };
    for (const auto& c : cases) {
        fresh();
        d.preset(c.date);
        d.validate();
        EXPECT_EQ(d.verified(), c.valid) << c.date;
        EXPECT_EQ(beeps(h), c.valid ? 0 : 1) << c.date;
    }
}

TEST_F(TdateTest, DateNumberStopsAtTheFirstBlank) {
    struct Case {
        const char* date;
        long number;
    } cases[] = {
        {"12/31/00", 1231}, {"02/29/92", 920229}, {"1 /2 /93", 931},
        {"  /  /93", 93},   {"  /  /  ", 0},
    };
    for (const auto& c : cases) {
        fresh();
        d.preset(c.date);
        EXPECT_EQ(d.getdate(), c.number) << c.date;
    }
}

TEST_F(TdateTest, EnterValidatesAndEscKeepsTheLastResult) {
    fresh();
    h.text("043193");
    h.key(enter);
    d.get_input();
    EXPECT_EQ(d.verified(), 0);
    EXPECT_FALSE(d.escapehit());

    fresh();
    h.text("022992");
    h.key(enter);
    d.get_input();
    EXPECT_EQ(d.verified(), 1);
    // Esc after making the date impossible: not checked again, still valid.
    play(h, {backspace, backspace, backspace, backspace, '3', '1', esc});
    d.get_input();
    EXPECT_EQ(text(), "02/31/  ");
    EXPECT_TRUE(d.escapehit());
    EXPECT_EQ(d.verified(), 1);
    EXPECT_FALSE(d.returnhit());
    d.validate();
    EXPECT_EQ(d.verified(), 0);
}

TEST_F(TdateTest, InitMakesTheDateInvalid) {
    fresh();
    d.preset("01/01/93");
    d.validate();
    EXPECT_EQ(d.verified(), 1);
    d.init(30, 9);
    EXPECT_EQ(d.verified(), 0);
}

TEST_F(TdateTest, ShortPresetTextIsNeverWrittenPastItsEnd) {
    fresh();
    d.preset("12/4");
    // 9 is refused over the 1 and sends the cursor to the last cell; the
    // Backspaces then walk back past the end of the text.
    play(h, {'9', backspace, backspace, -del, '5', enter});
    d.get_input();
    EXPECT_EQ(text(), "12/4");
    EXPECT_EQ(h.textat(30, 9, 9), "12/4    .");
    EXPECT_EQ(beeps(h), 2);
}

} // namespace
