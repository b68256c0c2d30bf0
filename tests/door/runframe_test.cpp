// The terminal-mode check, the offer to switch back, the level upgrade and
// the goodbye screen.
#include "doorfixture.h"
#include "flows.h"
#include "screen.h"

#include <cstring>
#include <string>
#include <vector>

using namespace host;

using namespace door;
using Ask = TestSession::Ask;

namespace {

class RunFrameTest : public DoorTest {};

TEST_F(RunFrameTest, GraphicsModesPassUntouched) {
    for (std::uint32_t flags : {userflag_ansi, 0x2000u, 0x4000u, 0x6002u | 0x0100u}) {
        caller.flags = flags;
        install();
        modecheck();
        switchback();
        EXPECT_EQ(curuser->flags, flags);
        EXPECT_TRUE(s.asks.empty());
        EXPECT_TRUE(s.output.empty());
        EXPECT_EQ(mode_untouched, 1);
    }
}

TEST_F(RunFrameTest, AsciiCallerWhoAcceptsRunsInAnsi) {
    caller.flags = 0x0100;
    install();
    s.yes();
    modecheck();
    EXPECT_EQ(s.output,
              "\f\n\nORVANEL: The Orvanel, is only available in ANSI mode.\nYou are using "
              "ASCII.Let ORVANEL change your settings?");
    EXPECT_EQ(picturecp437(s), R"(


ORVANEL: The Orvanel, is only available in ANSI mode.
You are using ASCII.Let ORVANEL change your settings?Yes
)");
    ASSERT_EQ(s.asks.size(), 1u);
    EXPECT_EQ(s.asks[0].kind, Ask::YesNo);
    EXPECT_EQ(curuser->flags, 0x0100u | userflag_ansi);
    EXPECT_EQ(mode_untouched, 0);
}

TEST_F(RunFrameTest, EnterTakesTheSwitchToAnsi) {
    caller.flags = 0;
    install();
    s.enter();
    modecheck();
    EXPECT_EQ(s.asks.at(0).given, "Y");
    EXPECT_EQ(curuser->flags, userflag_ansi);
    EXPECT_EQ(mode_untouched, 0);
}

TEST_F(RunFrameTest, AsciiCallerWhoDeclinesLeavesAtOnce) {
    caller.flags = 0;
    install();
    s.no();
    EXPECT_THROW(modecheck(), EarlyExit);
    EXPECT_FALSE(s.hungup);
    EXPECT_EQ(curuser->flags, 0u);
    EXPECT_EQ(mode_untouched, 1);
}

TEST_F(RunFrameTest, SwitchBackOfferedOnceToASwitchedCaller) {
    for (bool back : {true, false}) {
        caller.flags = 0;
        install();
        s.asks.clear();
        s.yes();
        modecheck();
        back ? s.yes() : s.no();
        switchback();
        EXPECT_EQ(curuser->flags & userflag_ansi, back ? 0u : userflag_ansi);
        EXPECT_EQ(mode_untouched, 1);
        ASSERT_EQ(s.asks.size(), 2u);
        EXPECT_EQ(s.asks[1].row, 15);
        EXPECT_EQ(s.text(3, 15, 38), "Let ORVANEL change your settings back?");
        EXPECT_EQ(attr(3, 15), 0x0B);
        // A second offer in the same run asks nothing.
        switchback();
        EXPECT_EQ(s.asks.size(), 2u);
    }
}

TEST_F(RunFrameTest, SwitchBackClearsRowFifteenFirst) {
    install();
    movecursor(1, 15);
    show(std::string(80, 'x'));
    mode_untouched = 0;
    s.no();
    switchback();
    EXPECT_EQ(s.text(1, 15, 2), "xx");
    EXPECT_EQ(s.text(41, 15, 40), "No" + std::string(38, ' '));
}

TEST_F(RunFrameTest, UpgradeOnlyRaisesTheLevel) {
    // The option's five bytes as the file holds them; the last case has no
    // terminator, as a damaged file may.
    struct Case {
        const char upgrade[5];
        std::uint16_t level, after;
    } cases[] = {
        {"100", 10, 100}, {"100", 200, 200}, {"100", 100, 100},
        {"0", 10, 10},    {"", 10, 10},      {"9999", 5, 9999},
        {"-1", 10, 10},   {"50x", 10, 50},   {{'9', '9', '9', '9', '9'}, 10, 10},
    };
    for (const auto& c : cases) {
        caller.level = c.level;
        install();
        std::memcpy(lng.upgradelevel, c.upgrade, sizeof lng.upgradelevel);
        levelupgrade();
        EXPECT_EQ(curuser->level, c.after)
            << "'" << std::string(c.upgrade, strnlen(c.upgrade, 5)) << "' from " << c.level;
    }
}

TEST_F(RunFrameTest, GoodbyeScreen) {
    install();
    movecursor(5, 5);
    show("old");
    goodbye();
    EXPECT_EQ(s.clears, 1);
    EXPECT_EQ(s.rowtext(5), "");
    EXPECT_EQ(s.cell(1, 19).ch, 0xC9);
    EXPECT_EQ(s.cell(80, 19).ch, 0xBB);
    EXPECT_EQ(s.text(2, 19, 78), std::string(78, '\xCD'));
    EXPECT_EQ(s.cell(1, 20).ch, 0xBA);
    EXPECT_EQ(s.cell(80, 20).ch, 0xBA);
    EXPECT_EQ(s.cell(1, 21).ch, 0xC8);
    EXPECT_EQ(s.cell(80, 21).ch, 0xBC);
    EXPECT_EQ(attr(1, 19), 0x04);
    EXPECT_EQ(s.text(2, 20, 47), "Thank you for answering! Back to the BBS now...");
    EXPECT_EQ(attr(2, 20), 0x0B);
    EXPECT_EQ(s.waits, std::vector<std::uint32_t>{1200});
    EXPECT_TRUE(s.asks.empty());
}

} // namespace
