// Sliding text on the headless PC: where the text ends, the invisible copies
// it leaves, and one display frame for each step.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void markpage() {
    std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell) {
        page[cell * 2] = '.';
        page[cell * 2 + 1] = 0x70;
    }
}

class SlideTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    void SetUp() override {
        tui::the_mouse = tui::Mcursor{};
        markpage();
    }
};

TEST_F(SlideTest, RightAlongTheRow) {
    long frames = h.frames();
    tui::smover(5, 10, 15, 14, 1, "abc");
    EXPECT_EQ(h.frames() - frames, 5);
    EXPECT_EQ(h.textat(15, 5, 3), "abc");
    for (int col = 15; col <= 17; ++col)
        EXPECT_EQ(h.attrat(col, 5), 0x1E) << col;
    // The cells passed over keep the text's first letter, blue on blue.
    for (int col = 10; col <= 14; ++col) {
        EXPECT_EQ(h.charat(col, 5), 'a') << col;
        EXPECT_EQ(h.attrat(col, 5), 0x11) << col;
    }
    EXPECT_EQ(h.charat(9, 5), '.');
    EXPECT_EQ(h.charat(18, 5), '.');
}

TEST_F(SlideTest, LeftAlongTheRow) {
    long frames = h.frames();
    tui::smovel(5, 15, 10, 14, 1, "abc");
    EXPECT_EQ(h.frames() - frames, 5);
    EXPECT_EQ(h.textat(10, 5, 3), "abc");
    EXPECT_EQ(h.attrat(10, 5), 0x1E);
    for (int col = 13; col <= 17; ++col) {
        EXPECT_EQ(h.charat(col, 5), 'c') << col;
        EXPECT_EQ(h.attrat(col, 5), 0x11) << col;
    }
    EXPECT_EQ(h.charat(18, 5), '.');
}

TEST_F(SlideTest, DownAndUpTheColumn) {
    long frames = h.frames();
    tui::smoved(40, 3, 8, 15, 4, "xy");
    EXPECT_EQ(h.frames() - frames, 5);
    EXPECT_EQ(h.textat(40, 8, 2), "xy");
    EXPECT_EQ(h.attrat(40, 8), 0x4F);
    for (int row = 3; row <= 7; ++row) {
        EXPECT_EQ(h.textat(40, row, 2), "xy") << row;
        EXPECT_EQ(h.attrat(41, row), 0x44) << row;
    }
    EXPECT_EQ(h.charat(40, 9), '.');

    markpage();
    frames = h.frames();
    tui::smoveu(40, 8, 3, 15, 4, "xy");
    EXPECT_EQ(h.frames() - frames, 5);
    EXPECT_EQ(h.attrat(40, 3), 0x4F);
    EXPECT_EQ(h.attrat(40, 4), 0x44);
    EXPECT_EQ(h.attrat(40, 8), 0x44);
    EXPECT_EQ(h.charat(40, 2), '.');
}

TEST_F(SlideTest, NoMovementWritesTheTextOnce) {
    struct Case {
        void (*fn)(int, int, int, int, int, const char*);
        int start, end;
    };
    for (Case c : {Case{tui::smover, 20, 20}, Case{tui::smover, 20, 10}, Case{tui::smovel, 20, 20},
                   Case{tui::smovel, 10, 20}, Case{tui::smoveu, 10, 10}, Case{tui::smoveu, 10, 20},
                   Case{tui::smoved, 10, 10}, Case{tui::smoved, 20, 10}}) {
        markpage();
        long frames = h.frames();
        c.fn(10, c.start, c.end, 14, 1, "t");
        EXPECT_EQ(h.frames(), frames);
        bool row = c.fn == tui::smover || c.fn == tui::smovel;
        int col = row ? c.start : 10, line = row ? 10 : c.start;
        EXPECT_EQ(h.charat(col, line), 't');
        EXPECT_EQ(h.attrat(col, line), 0x1E);
    }
}

TEST_F(SlideTest, PointerHiddenForTheWholeSlide) {
    tui::the_mouse.show();
    std::size_t calls = h.mousecalls().size();
    tui::smover(5, 1, 70, 14, 1, "moving");
    std::vector<int> got(h.mousecalls().begin() + static_cast<long>(calls), h.mousecalls().end());
    EXPECT_EQ(got, (std::vector<int>{2, 1}));
}

TEST_F(SlideTest, TextRunningOffThePageStaysInIt) {
    tui::smoved(78, 20, 25, 14, 1, "abcdefgh");
    EXPECT_EQ(h.textat(78, 25, 3), "abc");
    EXPECT_EQ(h.textat(1, 25, 6), "defgh."); // the tail of row 24's hidden copy
}

} // namespace
