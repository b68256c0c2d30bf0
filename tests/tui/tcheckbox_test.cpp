// Check boxes on the headless PC: the box, its mark, the cursor between the
// brackets and the pointer hit test.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TcheckboxTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tcheckbox box;
};

TEST_F(TcheckboxTest, InitDrawsNothingAndIsUnchecked) {
    box.init(40, 12, 15, 1);
    EXPECT_EQ(h.textat(40, 12, 3), "   ");
    EXPECT_EQ(h.attrat(40, 12), 0x07);
    EXPECT_EQ(box.ischecked(), 0);
}

TEST_F(TcheckboxTest, ShowsTheBoxInItsColours) {
    box.init(40, 12, 15, 1);
    box.show();
    EXPECT_EQ(h.textat(39, 12, 5), " [ ] ");
    for (int col = 40; col <= 42; ++col)
        EXPECT_EQ(h.attrat(col, 12), 0x1F) << col;
    EXPECT_EQ(h.attrat(43, 12), 0x07);
}

TEST_F(TcheckboxTest, CheckAndUncheckToggleAndRedrawAtOnce) {
    box.init(40, 12, 14, 3);
    box.check();
    EXPECT_EQ(box.ischecked(), 1);
    EXPECT_EQ(h.textat(40, 12, 3), "[X]");
    EXPECT_EQ(h.attrat(41, 12), 0x3E);
    box.uncheck();
    EXPECT_EQ(box.ischecked(), 0);
    EXPECT_EQ(h.textat(40, 12, 3), "[ ]");
    // The program's toggle: test the state, call the other one.
    for (int i = 0; i < 3; ++i) {
        if (box.ischecked())
            box.uncheck();
        else
            box.check();
    }
    EXPECT_EQ(box.ischecked(), 1);
    EXPECT_EQ(h.textat(40, 12, 3), "[X]");
}

TEST_F(TcheckboxTest, GrabcursorPutsTheCursorBetweenTheBrackets) {
    box.init(40, 12, 15, 1);
    box.grabcursor();
    EXPECT_EQ(pc::wherex(), 41);
    EXPECT_EQ(pc::wherey(), 12);
}

TEST_F(TcheckboxTest, HitCoversTheThreeCells) {
    box.init(40, 12, 15, 1);
    struct Case {
        int col, row, hit;
    } cases[] = {{39, 12, 0}, {40, 12, 1}, {41, 12, 1}, {42, 12, 1},
                 {43, 12, 0}, {41, 11, 0}, {41, 13, 0}};
    for (const auto& c : cases) {
        h.movemouse((c.col - 1) * 8 + 7, (c.row - 1) * 8);
        EXPECT_EQ(box.hit(), c.hit) << c.col << "," << c.row;
    }
    h.setvideomode(1); // 16 units a cell across
    h.movemouse(40 * 16, 11 * 8);
    EXPECT_EQ(box.hit(), 1);
    h.movemouse(40 * 8, 11 * 8);
    EXPECT_EQ(box.hit(), 0);
}

} // namespace
