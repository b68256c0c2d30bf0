// The mouse pointer object on the headless PC's driver: detection, show and
// hide kept in step with the driver, the lock-off, position and buttons, and
// the counting of left-button presses into double clicks.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class McursorTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Mcursor m;

    // The driver functions requested since the mark.
    std::size_t mark = 0;
    void setmark() { mark = h.mousecalls().size(); }
    std::vector<int> calls() const {
        return {h.mousecalls().begin() + static_cast<long>(mark), h.mousecalls().end()};
    }
    // Lets virtual time pass until the tick count has moved on by n.
    void passticks(int n) { pc::waitticks(static_cast<std::uint32_t>(n)); }
};

TEST_F(McursorTest, TheToolkitsPointerStartsAtZero) {
    const tui::Mcursor& z = tui::the_mouse;
    EXPECT_EQ(z.visible, 0);
    EXPECT_EQ(z.unarmed, 0);
    EXPECT_EQ(z.clicks, 0);
    EXPECT_EQ(z.lastclick, 0);
    EXPECT_EQ(z.buttons, 0);
    EXPECT_EQ(z.m1, 0);
    // Not locked off: the first show reaches the driver.
    tui::the_mouse.show();
    EXPECT_EQ(h.mousecalls(), (std::vector<int>{1}));
    EXPECT_TRUE(h.pointershown());
}

TEST_F(McursorTest, InitDetectsTheDriverAndLocksThePointerOff) {
    h.settime(12 * 3600 * 1000);
    EXPECT_EQ(m.init(), -1);
    EXPECT_EQ(calls(), (std::vector<int>{0}));
    EXPECT_EQ(m.unarmed, 1);
    EXPECT_EQ(m.visible, 0);
    EXPECT_EQ(m.clicks, 0);
    EXPECT_EQ(m.lastclick, tui::getticks());
    setmark();
    m.show();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(h.pointershown());
    m.arm();
    EXPECT_EQ(calls(), (std::vector<int>{1}));
    EXPECT_TRUE(h.pointershown());

    h.setmousepresent(false);
    tui::Mcursor none;
    EXPECT_EQ(none.init(), 0);
}

TEST_F(McursorTest, ShowAndHideStayInStepWithTheDriver) {
    m.show();
    setmark();
    m.hide();
    m.hide();
    m.show();
    EXPECT_EQ(calls(), (std::vector<int>{2, 1}));
    EXPECT_EQ(m.visible, 1);
    EXPECT_TRUE(h.pointershown());
    setmark();
    m.show();
    EXPECT_TRUE(calls().empty());
}

TEST_F(McursorTest, UnarmHidesAndKeepsThePointerOffUntilArmed) {
    m.show();
    setmark();
    m.unarm();
    m.show();
    m.show();
    EXPECT_EQ(calls(), (std::vector<int>{2}));
    EXPECT_FALSE(h.pointershown());
    m.arm();
    EXPECT_EQ(calls(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(h.pointershown());
}

TEST_F(McursorTest, PositionAndButtons) {
    h.movemouse(160, 80);
    EXPECT_EQ(m.mousex(), 160);
    EXPECT_EQ(m.mousey(), 80);
    EXPECT_EQ(m.mx(), 160);
    EXPECT_EQ(m.my(), 80);
    struct Case {
        int buttons, lbp, rbp;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 0, 0}, Case{4, 0, 0},
                   Case{5, 0, 0}}) {
        h.pressbuttons(c.buttons);
        EXPECT_EQ(m.LBP(), c.lbp) << c.buttons;
        EXPECT_EQ(m.RBP(), c.rbp) << c.buttons;
        EXPECT_EQ(m.buttons, c.buttons) << c.buttons;
    }
}

TEST_F(McursorTest, SettingPositionAndBounds) {
    m.position(100, 48);
    EXPECT_EQ(h.mousedrv.x, 100);
    EXPECT_EQ(h.mousedrv.y, 48);
    m.set_hor_bounds(8, 311);
    m.set_ver_bounds(16, 103);
    EXPECT_EQ(h.mousedrv.xmin, 8);
    EXPECT_EQ(h.mousedrv.xmax, 311);
    EXPECT_EQ(h.mousedrv.ymin, 16);
    EXPECT_EQ(h.mousedrv.ymax, 103);
    h.movemouse(500, 0);
    EXPECT_EQ(m.mousex(), 311);
    EXPECT_EQ(m.mousey(), 16);
    EXPECT_EQ(calls(), (std::vector<int>{4, 7, 8, 3, 3}));
}

TEST_F(McursorTest, ConditionalOffLeavesTheMembersAlone) {
    m.show();
    m.m1 = 11;
    m.m2 = 22;
    m.m3 = 33;
    m.m4 = 44;
    m.conditional_off(0, 0, 80, 40);
    EXPECT_EQ(m.m1, 11);
    EXPECT_EQ(m.m2, 22);
    EXPECT_EQ(m.m3, 33);
    EXPECT_EQ(m.m4, 44);
    EXPECT_EQ(h.mousecalls().back(), 16);
    EXPECT_TRUE(h.mousedrv.condoff);
    EXPECT_EQ(h.mousedrv.cright, 80);
    EXPECT_EQ(h.mousedrv.cbottom, 40);
}

TEST_F(McursorTest, NoDriverReadsAsNoButtonsAtTheOrigin) {
    h.setmousepresent(false);
    h.movemouse(100, 100);
    h.pressbuttons(1);
    EXPECT_EQ(m.LBP(), 0);
    EXPECT_EQ(m.mousex(), 0);
    EXPECT_EQ(m.mousey(), 0);
    EXPECT_EQ(m.buttons, 0);
}

TEST_F(McursorTest, TwoPressesInOneRunAreADoubleClick) {
    h.pressbuttons(1);
    passticks(11); // more than 10 ticks since the run began at tick 0
    EXPECT_EQ(m.LBP(), 1);
    EXPECT_EQ(m.clicks, 1);
    EXPECT_EQ(m.lastclick, tui::getticks());
    passticks(5);
    EXPECT_EQ(m.LBP(), 1);
    EXPECT_EQ(m.clicks, 2);
    EXPECT_EQ(m.LBDCLK(), 1);
    EXPECT_EQ(m.clicks, 0);
    EXPECT_EQ(m.lastclick, tui::getticks());
    EXPECT_EQ(m.LBDCLK(), 0);
}

TEST_F(McursorTest, AThirdPressSpoilsTheDoubleClick) {
    h.pressbuttons(1);
    passticks(11);
    m.LBP();
    m.LBP();
    m.LBP();
    EXPECT_EQ(m.clicks, 3);
    EXPECT_EQ(m.LBDCLK(), 0);
}

TEST_F(McursorTest, ARunLastsTenTicks) {
    h.pressbuttons(1);
    passticks(11);
    m.LBP();
    const std::int32_t start = m.lastclick;
    passticks(10); // exactly 10 ticks later: still the same run
    m.LBP();
    EXPECT_EQ(m.clicks, 2);
    EXPECT_EQ(m.lastclick, start);
    passticks(1); // 11 ticks: a new run
    m.LBP();
    EXPECT_EQ(m.clicks, 1);
    EXPECT_EQ(m.lastclick, start + 11);
    // Button up, or both down: nothing is counted.
    h.pressbuttons(3);
    EXPECT_EQ(m.LBP(), 0);
    h.pressbuttons(0);
    EXPECT_EQ(m.LBP(), 0);
    EXPECT_EQ(m.clicks, 1);
}

TEST_F(McursorTest, ARunBegunBeforeMidnightEndsAfterIt) {
    h.settime(86400LL * 1000 - 200); // 200 ms before midnight
    h.pressbuttons(1);
    m.lastclick = tui::getticks() - 20;
    m.LBP();
    ASSERT_EQ(m.clicks, 1);
    const std::int32_t before = m.lastclick;
    h.advance(1000); // past midnight: the count starts again near 0
    ASSERT_LT(tui::getticks(), before);
    m.LBP();
    EXPECT_EQ(m.clicks, 1); // a new run
    EXPECT_EQ(m.lastclick, tui::getticks());
    m.LBP();
    EXPECT_EQ(m.LBDCLK(), 1);
}

} // namespace
