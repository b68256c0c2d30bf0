// The headless PC: key script and emulated Alt, virtual clock and ticks, speaker record, timer.
#include "headless.h"
#include "pc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> readall() {
    std::vector<int> got;
    while (pc::kbhit())
        got.push_back(pc::getch());
    return got;
}

TEST(HeadlessKeys, ScriptIsReadInOrderWithExtendedKeysAsTwoBytes) {
    pc::Headless& h = pc::useheadless();
    h.text("Ab");
    h.extkey(72);
    h.key(13);
    h.altkey('y');
    h.altkey('1');
    h.altkey('M');
    EXPECT_EQ(h.keyswaiting(), 11u);
    EXPECT_EQ(readall(), (std::vector<int>{'A', 'b', 0, 72, 13, 0, 21, 0, 120, 0, 50}));
}

TEST(HeadlessKeys, AltShowsHeldWhileItsCombinationWaitsAndBrieflyAfterItIsRead) {
    pc::Headless& h = pc::useheadless();
    h.key('x');
    h.altkey('n');
    EXPECT_EQ(pc::shiftstate() & 8, 0) << "a plain key at the head: Alt is up";
    EXPECT_EQ(pc::getch(), 'x');
    EXPECT_EQ(pc::shiftstate() & 8, 8) << "the Alt combination is next";
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::shiftstate() & 8, 8) << "its scan code is still unread";
    EXPECT_EQ(pc::getch(), 49);
    // The answer loop's "wait while Alt is held" ends after about 100 ms of polling.
    std::int64_t start = h.nowms();
    while (pc::shiftstate() & 8)
        ASSERT_LT(h.nowms() - start, 1000);
    EXPECT_GE(h.nowms() - start, 99);
    EXPECT_LE(h.nowms() - start, 101);
}

TEST(HeadlessKeys, AnAltCombinationLeftQueuedIsReleasedSoAFieldLoopGetsIt) {
    pc::Headless& h = pc::useheadless();
    h.altkey('q');
    // A field's input loop: returns without reading while Alt is held, and reads once it is not.
    int polls = 0;
    while (pc::kbhit() && (pc::shiftstate() & 8))
        ASSERT_LT(++polls, 100000);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 16);
}

TEST(HeadlessKeys, PhysicalShiftKeysAreReported) {
    pc::Headless& h = pc::useheadless();
    h.setshift(0x05);
    h.key('a');
    EXPECT_EQ(pc::shiftstate(), 0x05);
}

TEST(HeadlessKeys, PauseHoldsTheFollowingKeysBack) {
    pc::Headless& h = pc::useheadless();
    h.pause(500);
    h.key('k');
    std::int64_t start = h.nowms();
    int polls = 0;
    while (!pc::kbhit())
        ++polls;
    EXPECT_GE(h.nowms() - start, 500);
    EXPECT_LT(h.nowms() - start, 520);
    EXPECT_GT(polls, 10);
    EXPECT_EQ(pc::getch(), 'k');

    h.pause(200);
    h.key('m');
    start = h.nowms();
    EXPECT_EQ(pc::getch(), 'm') << "getch sleeps through the pause";
    EXPECT_EQ(h.nowms() - start, 200);
}

TEST(HeadlessKeys, AnActionRunsOnceTheKeysBeforeItWereRead) {
    pc::Headless& h = pc::useheadless();
    int runs = 0;
    h.key('a');
    h.then([&] { ++runs; });
    h.key('b');
    EXPECT_EQ(h.keyswaiting(), 2u);
    EXPECT_EQ(pc::getch(), 'a');
    EXPECT_EQ(runs, 0) << "not before the program looks for the next key";
    const std::int64_t start = h.nowms();
    EXPECT_EQ(pc::getch(), 'b');
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(h.nowms(), start) << "it takes no time";
    EXPECT_THROW(pc::getch(), pc::ScriptEnded);
    EXPECT_EQ(runs, 1);
}

TEST(HeadlessKeys, WaitingOnAnEmptyScriptEndsTheTest) {
    pc::useheadless();
    EXPECT_THROW(pc::getch(), pc::ScriptEnded);

    pc::Headless& g = pc::useheadless();
    g.key('a');
    EXPECT_EQ(pc::getch(), 'a');
    std::int64_t start = g.nowms();
    EXPECT_THROW(
        while (true) {
            if (pc::kbhit()) pc::getch();
        },
        pc::ScriptEnded);
    EXPECT_GE(g.nowms() - start, 10 * 60 * 1000);
    EXPECT_LE(g.nowms() - start, 10 * 60 * 1000 + 20);

    pc::Headless& f = pc::useheadless();
    f.setidlelimit(1000);
    EXPECT_THROW(while (!(pc::shiftstate() & 8)) pc::waitretrace(), pc::ScriptEnded);
    EXPECT_LE(f.nowms(), 1020);
}

TEST(HeadlessClock, TicksCountFromLocalMidnightAtTheBiosRate) {
    pc::Headless& h = pc::useheadless();
    h.settime(0);
    EXPECT_EQ(pc::ticks(), 0u);
    h.advance(1000);
    EXPECT_EQ(pc::ticks(), 18u);
    h.settime(12LL * 3600 * 1000);
    EXPECT_EQ(pc::ticks(), pc::ticksperday / 2);
}

TEST(HeadlessClock, WaitTicksEndsOnTheTickAndAcrossMidnight) {
    pc::Headless& h = pc::useheadless();
    h.settime(10LL * 3600 * 1000);
    std::uint32_t t0 = pc::ticks();
    pc::waitticks(18);
    EXPECT_EQ(pc::ticks(), t0 + 18);
    EXPECT_NEAR(static_cast<double>(h.nowms()), 18 / 18.2065 * 1000, 55);
    std::int64_t before = h.nowms();
    pc::waitticks(0);
    EXPECT_EQ(h.nowms(), before);

    h.settime(24LL * 3600 * 1000 - 100); // 100 ms before midnight
    pc::waitticks(5);
    EXPECT_LT(pc::ticks(), 5u) << "the count went round to 0 and the wait still ended";
    EXPECT_GE(pc::ticks(), 2u);
}

TEST(HeadlessClock, RetraceWaitsAreFramesOfVirtualTime) {
    pc::Headless& h = pc::useheadless();
    h.key('a'); // not idle
    for (int i = 0; i < 70; ++i)
        pc::waitretrace();
    EXPECT_EQ(h.frames(), 70);
    EXPECT_NEAR(static_cast<double>(h.nowus()), 1e6, 1000);
    pc::delay(250);
    EXPECT_NEAR(static_cast<double>(h.nowus()), 1.25e6, 1000);
}

TEST(HeadlessSpeaker, ChangesAreRecordedWithTheirTimes) {
    pc::Headless& h = pc::useheadless();
    h.settime(0);
    pc::sound(440);
    pc::delay(100);
    pc::sound(880);
    pc::sound(880); // no change
    pc::delay(100);
    pc::nosound();
    const auto& log = h.speakerlog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].hz, 440u);
    EXPECT_EQ(log[0].ms, 0);
    EXPECT_EQ(log[1].hz, 880u);
    EXPECT_EQ(log[1].ms, 100);
    EXPECT_EQ(log[1].tick, 1u);
    EXPECT_EQ(log[2].hz, 0u);
    EXPECT_EQ(log[2].ms, 200);
    EXPECT_EQ(h.tone, 0u);
}

int fired = 0;
void countfire() {
    ++fired;
}

TEST(HeadlessTimer, FiresOnlyWhenAskedAndNotWhileMasked) {
    pc::Headless& h = pc::useheadless();
    fired = 0;
    EXPECT_EQ(h.firetimer(3), 0) << "nothing installed";
    pc::installtimer(countfire, 500.08);
    EXPECT_TRUE(h.timerinstalled());
    EXPECT_DOUBLE_EQ(h.timerrate(), 500.08);
    EXPECT_EQ(h.firetimer(3), 3);
    EXPECT_EQ(fired, 3);
    pc::disableinterrupts();
    pc::disableinterrupts(); // masking twice is masking once
    EXPECT_EQ(h.firetimer(2), 0);
    pc::enableinterrupts();
    EXPECT_EQ(h.firetimer(2), 2);
    EXPECT_EQ(fired, 5);
    pc::disableinterrupts();
    pc::removetimer(); // allowed with interrupts masked
    pc::enableinterrupts();
    EXPECT_EQ(h.firetimer(1), 0);
}

} // namespace
