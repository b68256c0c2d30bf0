// The mouse driver requests on the headless PC.
#include "headless.h"
#include "pc.h"

#include <gtest/gtest.h>

namespace {

pc::MouseRegs call(int ax, int cx = 0, int dx = 0, int si = 0, int di = 0) {
    pc::MouseRegs r{ax, 0, cx, dx, si, di};
    pc::mouse(r);
    return r;
}

TEST(MouseDriver, ResetReportsTheDriverAndHidesThePointer) {
    pc::Headless& h = pc::useheadless();
    pc::MouseRegs r = call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_FALSE(h.pointershown());
    call(1);
    EXPECT_TRUE(h.pointershown());
    call(1); // showing twice does not need two hides
    call(2);
    EXPECT_FALSE(h.pointershown());
    call(2);
    call(1);
    EXPECT_FALSE(h.pointershown()) << "two hides need two shows";
    call(1);
    EXPECT_TRUE(h.pointershown());
    EXPECT_EQ(h.mousecalls(), (std::vector<int>{0, 1, 1, 2, 2, 1, 1}));
}

TEST(MouseDriver, StatusAndPositionInDriverPixelsWithinTheRanges) {
    pc::Headless& h = pc::useheadless();
    call(0);
    h.movemouse(8 * 9, 8 * 4); // column 10, row 5
    h.pressbuttons(1);
    pc::MouseRegs r = call(3);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 72);
    EXPECT_EQ(r.dx, 32);
    EXPECT_EQ(h.pointercolumn(), 10);
    EXPECT_EQ(h.pointerrow(), 5);
    call(7, 100, 200);
    call(8, 50, 40); // bounds given the wrong way round are taken in order
    r = call(3);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 40);
    call(4, 900, 0);
    r = call(3);
    EXPECT_EQ(r.cx, 200);
    EXPECT_EQ(r.dx, 40);
}

TEST(MouseDriver, ConditionalOffHidesThePointerInsideTheRectangleUntilShown) {
    pc::Headless& h = pc::useheadless();
    call(0);
    call(1);
    h.movemouse(0, 0);
    call(16, 80, 80, 160, 120);
    EXPECT_TRUE(h.pointershown()) << "outside the rectangle";
    h.movemouse(100, 100);
    EXPECT_FALSE(h.pointershown());
    h.movemouse(0, 0);
    EXPECT_FALSE(h.pointershown()) << "stays hidden after leaving";
    call(1);
    EXPECT_TRUE(h.pointershown());
    h.movemouse(100, 100);
    EXPECT_TRUE(h.pointershown()) << "showing ended the conditional-off rectangle";
}

TEST(MouseDriver, WithoutADriverRequestsDoNothing) {
    pc::Headless& h = pc::useheadless();
    h.setmousepresent(false);
    h.movemouse(64, 64);
    h.pressbuttons(3);
    EXPECT_EQ(call(0).ax, 0);
    call(1);
    EXPECT_FALSE(h.pointershown());
    pc::MouseRegs r = call(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
}

} // namespace
