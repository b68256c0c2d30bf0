// The session's deadlines on plain numbers: when the run ends for the idle
// limit and the caller's time, when the bell before each rings (once), and
// the moment a read waits until.
#include "casetable.h"
#include "deadlines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using host::Deadlines;

namespace {
constexpr std::uint64_t t0 = 1000000; // the start: no moment counts from 0
constexpr std::uint64_t never = Deadlines::never;
} // namespace

TEST(Deadlines, TheIdleLimitCountsFromTheLastKey) {
    Deadlines d(300000, -1, t0);
    EXPECT_FALSE(d.idle(t0 + 299999));
    EXPECT_TRUE(d.idle(t0 + 300000));
    d.restart(t0 + 200000);
    EXPECT_FALSE(d.idle(t0 + 300000));
    EXPECT_TRUE(d.idle(t0 + 500000));
    EXPECT_FALSE(d.timeup(t0 + 100000000)) << "no time limit";
    Deadlines none(0, -1, t0);
    EXPECT_FALSE(none.idle(t0 + 100000000)) << "idle limit 0: never";
    EXPECT_EQ(none.next(), never);
}

TEST(Deadlines, TheCallersTimeEndsAtTheStartPlusItsLength) {
    Deadlines d(0, 600000, t0);
    EXPECT_FALSE(d.timeup(t0 + 599999));
    EXPECT_TRUE(d.timeup(t0 + 600000));
    d.restart(t0 + 590000); // a key gives no more time
    EXPECT_TRUE(d.timeup(t0 + 600000));
    Deadlines zero(0, 0, t0);
    EXPECT_TRUE(zero.timeup(t0));
}

TEST(Deadlines, EachBellRingsOnceBeforeItsLimit) {
    // idle 300 s (bell at 270 s), time 600 s (bell at 540 s). Asked at the
    // given moments in order, with keys at the moments marked negative.
    struct Step {
        std::int64_t at; // negative: a key at -at
        int bells;
        std::uint64_t next; // from t0
    };
    const TestCase<std::vector<Step>, int> cases[] = {
        // Nothing due before the first bell; it rings once.
        {{{0, 0, 270000}, {269999, 0, 270000}, {270000, 1, 300000}, {280000, 0, 300000}}, 0},
        // A key after the bell: it rings again 270 s after that key.
        {{{270000, 1, 300000}, {-280000, 0, 0}, {290000, 0, 540000}, {550000, 2, 580000}}, 0},
        // Both due at once: two bells, then only the limits.
        {{{545000, 2, 300000}}, 0},
    };
    for (const auto& c : cases) {
        Deadlines d(300000, 600000, t0);
        for (const Step& s : c.input) {
            if (s.at < 0) {
                d.restart(t0 + static_cast<std::uint64_t>(-s.at));
                continue;
            }
            const std::uint64_t now = t0 + static_cast<std::uint64_t>(s.at);
            EXPECT_EQ(d.bells(now), s.bells) << "at " << s.at;
            EXPECT_EQ(d.next(), t0 + s.next) << "at " << s.at;
        }
    }
}

TEST(Deadlines, NoBellForALimitShorterThanTwiceItsWarning) {
    const TestCase<std::pair<std::uint32_t, std::int64_t>, std::uint64_t> cases[] = {
        {{60000, -1}, 60000},       // idle 60 s: 2 x 30 s, no bell
        {{60001, -1}, 30001},       // just over: the bell 30 s before
        {{0, 120000}, 120000},      // time 120 s: 2 x 60 s, no bell
        {{0, 120001}, 60001},       // just over
        {{100000, 90000}, 70000},   // idle bell at 70 s before the time's end
        {{300000, 100000}, 100000}, // the time ends before any idle bell
    };
    for (const auto& c : cases) {
        Deadlines d(c.input.first, c.input.second, t0);
        expectcase(d.next() - t0, c);
    }
}

TEST(Deadlines, WithoutWarningsTheNextMomentIsALimit) {
    Deadlines d(300000, 600000, t0);
    EXPECT_EQ(d.next(false), t0 + 300000);
    d.restart(t0 + 400000);
    EXPECT_EQ(d.next(false), t0 + 600000);
}
