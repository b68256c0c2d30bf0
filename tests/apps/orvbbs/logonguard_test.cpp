// The logon guard's rules on a clock the tests set (seconds): the delays
// after wrong passwords, the refusal of an address after too many, the new
// callers an address may make, what the shared file keeps; and that file
// itself (logonstate.h) shared by two guards of one BBS directory.
#include "logonguard.h"
#include "logonstate.h"

#include "casetable.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace host::orvbbs;

TEST(LogonGuard, TheDelayDoublesWhileFailuresGoOnAndARightPasswordStartsItAgain) {
    LogonGuard g;
    std::int64_t t = 1000;
    std::vector<std::int64_t> delays;
    for (int i = 0; i < 7; ++i)
        delays.push_back(g.failure("1.2.3.4", t += 40));
    EXPECT_EQ(delays, (std::vector<std::int64_t>{2, 4, 8, 16, 30, 30, 30}));
    // Another address has a delay of its own.
    EXPECT_EQ(g.failure("5.6.7.8", t), 2);
    EXPECT_TRUE(g.failing("1.2.3.4"));
    g.success("1.2.3.4");
    EXPECT_FALSE(g.failing("1.2.3.4"));
    EXPECT_EQ(g.failure("1.2.3.4", t + 1), 2);
    // A run of failures that stopped for the window is over too.
    EXPECT_EQ(g.failure("5.6.7.8", t + 601), 2);
}

TEST(LogonGuard, TenFailuresWithinTenMinutesRefuseTheAddressForAWhile) {
    LogonGuard g;
    bool refusing = false;
    // Nine spread over more than the window never refuse.
    for (int i = 0; i < 20; ++i) {
        g.failure("1.2.3.4", 1000 + i * 70, &refusing);
        EXPECT_FALSE(refusing) << i;
    }
    EXPECT_EQ(g.refused("1.2.3.4", 3000), 0);
    // Ten within it do, from the tenth, for ten minutes.
    for (int i = 0; i < 10; ++i) {
        g.failure("9.9.9.9", 5000 + i * 30, &refusing);
        EXPECT_EQ(refusing, i == 9) << i;
    }
    EXPECT_EQ(g.refused("9.9.9.9", 5270), 600);
    EXPECT_EQ(g.refused("9.9.9.9", 5869), 1);
    EXPECT_EQ(g.refused("9.9.9.9", 5870), 0);
    EXPECT_EQ(g.refused("1.2.3.4", 5270), 0);
    // A right password forgives the delay, not the refusal.
    g.success("9.9.9.9");
    EXPECT_GT(g.refused("9.9.9.9", 5300), 0);
}

TEST(LogonGuard, AnAddressMakesItsShareOfNewCallersAnHour) {
    LogonGuard g;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(g.takenewcaller("1.2.3.4", 100 + i)) << i;
    EXPECT_FALSE(g.maynewcaller("1.2.3.4", 200));
    EXPECT_FALSE(g.takenewcaller("1.2.3.4", 200));
    EXPECT_TRUE(g.maynewcaller("5.6.7.8", 200));
    EXPECT_FALSE(g.maynewcaller("1.2.3.4", 3699));
    EXPECT_TRUE(g.maynewcaller("1.2.3.4", 3700)); // the first is an hour old
    LogonLimits none;
    none.newcallers = 0;
    EXPECT_FALSE(LogonGuard(none).maynewcaller("1.2.3.4", 0));
}

TEST(LogonGuard, TheSavedStateReadsBackWithoutWhatExpiredOrWhatIsDamaged) {
    LogonGuard g;
    for (int i = 0; i < 10; ++i)
        g.failure("[2001:db8::1]", 1000 + i);
    g.failure("1.2.3.4", 1000);
    g.takenewcaller("5.6.7.8", 1000);
    g.failure("old", 10); // long gone by 1009
    const std::string text = g.save(1009);
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    LogonGuard back;
    back.load(text + "garbage line\nx 1 2 3 4,z -\n" + "y 99999999999999999999 0 0 - -\n");
    EXPECT_EQ(back.size(), 3u) << text;
    EXPECT_EQ(back.save(1009), text);
    EXPECT_EQ(back.refused("[2001:db8::1]", 1009), 600);
    EXPECT_EQ(back.failure("1.2.3.4", 1010), 4);
    back.takenewcaller("5.6.7.8", 1011);
    back.takenewcaller("5.6.7.8", 1012);
    EXPECT_FALSE(back.maynewcaller("5.6.7.8", 1013)); // the loaded one counts
}

TEST(LogonGuard, ItRemembersABoundedNumberOfAddressesTheLeastRecentGoingFirst) {
    LogonLimits l;
    l.addresses = 3;
    LogonGuard g(l);
    for (int i = 0; i < 10; ++i)
        g.failure("10.0.0." + std::to_string(i), 1000 + i);
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(g.failure("10.0.0.9", 1100), 4); // the newest stayed
    EXPECT_EQ(g.failure("10.0.0.0", 1100), 2); // the oldest went
}

TEST(LogonGuard, TheSourceAddressIsThePeerWithoutItsPort) {
    const TestCase<std::string, std::string> cases[] = {
        {"127.0.0.1:4567", "127.0.0.1"},
        {"[::1]:23", "[::1]"},
        {"[2001:db8::5]:65535", "[2001:db8::5]"},
        {"local", "local"},
        {"", ""},
    };
    for (const auto& c : cases)
        expectcase(sourceaddress(c.input), c);
}

TEST(LogonState, TwoProcessesOfOneBbsShareTheCounts) {
    TempDir t;
    std::int64_t now = 5000;
    LogonState a(t.path(""), {}, [&] { return now; });
    LogonState b(t.path(""), {}, [&] { return now; });
    std::int64_t delay = 0;
    for (int i = 0; i < 9; ++i) {
        LogonState& s = i % 2 ? a : b;
        ASSERT_TRUE(
            s.change([&](LogonGuard& g, std::int64_t at) { delay = g.failure("1.2.3.4", at); }));
    }
    EXPECT_EQ(delay, 30);
    EXPECT_EQ(a.read().refused("1.2.3.4", now), 0);
    ASSERT_TRUE(b.change([&](LogonGuard& g, std::int64_t at) { g.failure("1.2.3.4", at); }));
    EXPECT_EQ(a.read().refused("1.2.3.4", now), 600);
    // The file is the BBS's own, for its user alone.
    struct stat st {};
    ASSERT_EQ(::stat(t.path("logon.state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    now += 601;
    EXPECT_EQ(b.read().refused("1.2.3.4", now), 0);
}
