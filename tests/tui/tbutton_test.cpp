// Push buttons on the headless PC: the released and the pressed look cell by
// cell, and the pointer hit test.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint8_t block = 0xDB;
constexpr std::uint8_t upperhalf = 0xDF;
constexpr std::uint8_t lowerhalf = 0xDC;

// The surface the button stands on: dots in colour 15 on 1.
void surface() {
    std::uint8_t* page = pc::textpage();
    for (int i = 0; i < pc::pagebytes; i += 2) {
        page[i] = '.';
        page[i + 1] = 0x1F;
    }
}

struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
};

class TbuttonTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tbutton b;

    Cell at(int x, int y) const { return {h.charat(x, y), h.attrat(x, y)}; }
    void expect(int x, int y, std::uint8_t ch, std::uint8_t attr) const {
        Cell c = at(x, y);
        EXPECT_EQ(c.ch, ch) << "column " << x << " row " << y;
        EXPECT_EQ(c.attr, attr) << "column " << x << " row " << y;
    }
};

TEST_F(TbuttonTest, InitDrawsNothingAndIsReleased) {
    surface();
    b.init(13, 17, "Yes", 1);
    EXPECT_EQ(h.rowtext(17), std::string(80, '.'));
    EXPECT_EQ(b.ispressed(), 0);
}

TEST_F(TbuttonTest, ReleasedLookCellByCell) {
    surface();
    b.init(13, 17, "Yes", 1);
    b.show(1);
    expect(12, 17, '.', 0x1F);
    expect(13, 17, block, 0x12); // green face, one cell at each end
    expect(14, 17, 'Y', 0x2E);   // the hot key in yellow on green
    expect(15, 17, 'e', 0x20);   // the label black on green
    expect(16, 17, 's', 0x20);
    expect(17, 17, block, 0x12);
    expect(18, 17, lowerhalf, 0x17); // right-hand shadow
    expect(19, 17, '.', 0x1F);
    expect(13, 18, '.', 0x1F);
    for (int col = 14; col <= 18; ++col)
        expect(col, 18, upperhalf, 0x17);
    expect(19, 18, '.', 0x1F);
    EXPECT_EQ(b.ispressed(), 0);
}

TEST_F(TbuttonTest, PressedLookCellByCell) {
    surface();
    b.init(13, 17, "Yes", 1);
    b.show(1);
    b.press(1);
    expect(13, 17, block, 0x11); // the surface colour only
    expect(14, 17, block, 0x12);
    expect(15, 17, 'Y', 0x20); // no hot-key highlight when pressed
    expect(16, 17, 'e', 0x20);
    expect(17, 17, 's', 0x20);
    expect(18, 17, block, 0x12); // over the right-hand shadow
    expect(19, 17, '.', 0x1F);
    for (int col = 14; col <= 18; ++col)
        expect(col, 18, upperhalf, 0x11);
    expect(19, 18, '.', 0x1F);
    EXPECT_EQ(b.ispressed(), 1);
}

TEST_F(TbuttonTest, ShowAfterPressRestoresTheReleasedLook) {
    surface();
    b.init(13, 17, "Yes", 1);
    b.show(1);
    std::string row17 = h.textat(1, 17, 80), row18 = h.textat(1, 18, 80);
    std::string attrs;
    for (int col = 12; col <= 19; ++col)
        attrs += static_cast<char>(h.attrat(col, 17));
    b.press(1);
    b.show(1);
    EXPECT_EQ(h.textat(12, 17, 8), row17.substr(11, 8));
    EXPECT_EQ(h.textat(12, 18, 8), row18.substr(11, 8));
    for (int col = 12; col <= 19; ++col)
        EXPECT_EQ(h.attrat(col, 17), static_cast<std::uint8_t>(attrs[col - 12])) << col;
    EXPECT_EQ(b.ispressed(), 0);
}

TEST_F(TbuttonTest, HotKeyCellFollowsHilite) {
    surface();
    b.init(20, 5, "Cancel", 3);
    b.show(4);
    expect(21, 5, 'C', 0x20);
    expect(23, 5, 'n', 0x2E);
    expect(20, 5, block, 0x42);
    expect(27, 5, block, 0x42);
    expect(28, 5, lowerhalf, 0x47);
}

TEST_F(TbuttonTest, HitIsTheFaceRowOnly) {
    b.init(13, 17, "Yes", 1);
    struct Case {
        int col, row, hit;
    } cases[] = {
        {13, 17, 1}, {17, 17, 1}, {12, 17, 0}, {18, 17, 0}, // the right-hand shadow
        {15, 18, 0},                                        // the shadow row
        {15, 16, 0},
    };
    for (const auto& c : cases) {
        h.movemouse((c.col - 1) * 8 + 3, (c.row - 1) * 8 + 3);
        EXPECT_EQ(b.buttonpressed(), c.hit) << c.col << "," << c.row;
        EXPECT_EQ(b.hit(), c.hit) << c.col << "," << c.row;
    }
    h.movemouse(14 * 8, 16 * 8);
    h.setvideomode(7);
    EXPECT_EQ(b.hit(), 0);
}

TEST_F(TbuttonTest, HitDoesNotDependOnTheButtons) {
    b.init(13, 17, "Yes", 1);
    h.movemouse(14 * 8, 16 * 8);
    for (int buttons : {0, 1, 2, 3}) {
        h.pressbuttons(buttons);
        EXPECT_EQ(b.buttonpressed(), 1) << buttons;
    }
}

TEST_F(TbuttonTest, LongLabelIsCutToTheFace) {
    surface();
    std::string label(60, 'L');
    b.init(1, 3, label.c_str(), 1);
    b.show(1);
    // 40 letters between two green cells, the shadow in column 43.
    EXPECT_EQ(h.textat(2, 3, 40), std::string(40, 'L'));
    expect(42, 3, block, 0x12);
    expect(43, 3, lowerhalf, 0x17);
    expect(44, 3, '.', 0x1F);
}

TEST_F(TbuttonTest, PointerIsHiddenWhileDrawing) {
    b.init(13, 17, "No", 1);
    tui::the_mouse.show();
    std::size_t before = h.mousecalls().size();
    b.show(1);
    b.press(1);
    const auto& calls = h.mousecalls();
    int hides = 0, shows = 0;
    for (std::size_t i = before; i < calls.size(); ++i) {
        if (calls[i] == 2) ++hides;
        if (calls[i] == 1) ++shows;
    }
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(shows, 2);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), 1);
}

// The program's click handling: the pointer on the face, presses counted into
// runs by the pointer object, two in a run making a double click.
class TbuttonClickTest : public TbuttonTest {
  protected:
    void SetUp() override {
        b.init(13, 17, "Yes", 1);
        h.movemouse(14 * 8, 16 * 8); // on the Y
        tui::the_mouse.clicks = 0;
        tui::the_mouse.lastclick = 0;
    }
    // One press of the left button, seen by one poll, then released.
    int click() {
        h.pressbuttons(1);
        int down = tui::the_mouse.LBP();
        h.pressbuttons(0);
        EXPECT_EQ(tui::the_mouse.LBP(), 0);
        return down;
    }
};

TEST_F(TbuttonClickTest, TwoQuickPressesOnTheFaceAreADoubleClick) {
    h.advance(2000);
    EXPECT_EQ(click(), 1);
    EXPECT_EQ(b.buttonpressed(), 1);
    h.advance(200);
    EXPECT_EQ(click(), 1);
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 1);
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 0); // the count starts again
}

TEST_F(TbuttonClickTest, SlowPressesAndTriplePressesAreNot) {
    h.advance(2000);
    click();
    h.advance(1000); // more than 10 ticks: a new run
    click();
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 0);
    h.advance(100);
    click();
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 1);

    h.advance(2000);
    click();
    click();
    click();
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 0);
}

TEST_F(TbuttonClickTest, ARunBegunBeforeMidnightEnds) {
    h.settime(24LL * 3600 * 1000 - 300); // 0.3 s before midnight
    click();
    h.advance(600); // past midnight: the tick count went back to 0
    click();
    h.advance(100);
    click();
    EXPECT_EQ(tui::the_mouse.LBDCLK(), 1);
}

} // namespace
