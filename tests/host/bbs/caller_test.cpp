#include "caller.h"

#include "field.h"
#include "fileio.h"
#include "otherlock.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace host;

class CallerTest : public ::testing::Test {
  protected:
    TempDir t;
    UserBase users;
    BbsIni ini;
    Date today{22, 12, 26};

    void SetUp() override {
        ASSERT_TRUE(UserBase::create(t.path("users.dat")));
        ASSERT_TRUE(users.open(t.path("users.dat")));
        for (const char* n : {"Sysop", "Jane Doe", "Someone Else", "JD"})
            ASSERT_GE(users.append(makeuser(n)), 0);
        ini.newlevel = 15;
        ini.newdateformat = 0;
    }
};

TEST_F(CallerTest, FindsTheRecordByNumberThenByName) {
    struct Case {
        CallerName who;
        std::int64_t want;
    } cases[] = {
        {{"Jane Doe", "JD", 1, true}, 1}, // record number as given
        {{"Jane Doe", "", 2, true}, 1},   // counted from 1
        {{"JANE DOE", "", 0, false}, 1},  // record 0 is not hers: by name, any case
        {{"Nobody", "JD", 99, false}, 3}, // by alias
        {{"Someone Else", "", -1, false}, 2},
    };
    for (auto& c : cases) {
        User u{};
        std::string error;
        EXPECT_EQ(findcaller(users, c.who, ini, today, u, &error), c.want) << c.who.realname;
        EXPECT_EQ(users.count(), 4u);
    }
}

TEST_F(CallerTest, AnUnknownCallerGetsANewRecord) {
    User u{};
    std::string error;
    const CallerName who{"New Person", "np", 0, true};
    const std::int64_t i = findcaller(users, who, ini, today, u, &error);
    ASSERT_EQ(i, 4) << error;
    User stored{};
    ASSERT_TRUE(users.read(4, stored));
    EXPECT_STREQ(stored.name, "New Person");
    EXPECT_EQ(stored.level, 15);
    EXPECT_EQ(stored.dateformat, 0);
    EXPECT_EQ(stored.flags, userflag_ansi);
    EXPECT_EQ(stored.firstlogin.day, 22);
    EXPECT_EQ(stored.firstlogin.month, 12);
    EXPECT_EQ(stored.password[0], 0);
    EXPECT_EQ(stored.birthdate.day, 0);
    EXPECT_EQ(stored.timescalled, 0u);
    // Found the next time, not added again.
    EXPECT_EQ(findcaller(users, who, ini, today, u, &error), 4);
    EXPECT_EQ(users.count(), 5u);
    // Without ANSI.
    EXPECT_EQ(findcaller(users, CallerName{"Plain", "", -1, false}, ini, today, u, &error), 5);
    EXPECT_EQ(u.flags, 0u);
}

TEST_F(CallerTest, ALongNameIsCutToTheField) {
    User u{};
    std::string error;
    const std::string name(200, 'n');
    ASSERT_GE(findcaller(users, CallerName{name, "", -1, false}, ini, today, u, &error), 0);
    EXPECT_EQ(std::string(u.name), std::string(sizeof u.name - 1, 'n'));
    // The next call of the same caller finds that record.
    const std::uint32_t count = users.count();
    const std::int64_t first =
        findcaller(users, CallerName{name, "", -1, false}, ini, today, u, &error);
    EXPECT_EQ(findcaller(users, CallerName{"x", name, -1, false}, ini, today, u, &error), first);
    EXPECT_EQ(users.count(), count);
    EXPECT_LT(findcaller(users, CallerName{"", "", 1, false}, ini, today, u, &error), 0);
}

TEST_F(CallerTest, ARecordNumberNoRecordCanHaveNamesNone) {
    // A second Jane Doe at 4: the record number picks her, a number that
    // names no record falls back to the first by name.
    ASSERT_EQ(users.append(makeuser("Jane Doe")), 4);
    constexpr long beyond = 1L << 32; // a 32-bit index cut from it would be 0
    struct Case {
        long recordnumber;
        std::int64_t want;
    } cases[] = {
        {4, 4},          {5, 4}, // counted from 1
        {LONG_MIN, 1},   {LONG_MIN + 1, 1},
        {LONG_MAX, 1},   {beyond + 4, 1},
        {beyond + 5, 1}, {static_cast<long>(UINT32_MAX) + 1, 1},
        {-1, 1},
    };
    for (const auto& c : cases) {
        User u{};
        std::string error;
        EXPECT_EQ(findcaller(users, CallerName{"Jane Doe", "", c.recordnumber, false}, ini, today,
                             u, &error),
                  c.want)
            << c.recordnumber;
        EXPECT_EQ(users.count(), 5u);
    }
}

namespace {

std::string phoneof(const UserScan& p, std::uint32_t i) {
    return std::string(text::fieldtext(p.voicephone(i).data(), UserScan::phonesize));
}

} // namespace

TEST_F(CallerTest, ThePassFindsTheCallerAndKeepsThePhonesUpToThem) {
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(users.update(
            i, [i](User& u) { text::setfield(u.voicephone, "555-000" + std::to_string(i)); }));
    UserScan scan;
    User u{};
    std::string error;
    // By name: the pass stops at the caller; the records after are left to
    // be read when needed.
    EXPECT_EQ(
        findcaller(users, CallerName{"someone else", "", -1, false}, ini, today, u, &error, &scan),
        2);
    EXPECT_STREQ(u.name, "Someone Else");
    ASSERT_EQ(scan.count(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(phoneof(scan, i), "555-000" + std::to_string(i));
    // By alias: the whole file is read, for a real name that may come later.
    EXPECT_EQ(
        findcaller(users, CallerName{"Nobody", "jd", -1, false}, ini, today, u, &error, &scan), 3);
    EXPECT_EQ(scan.count(), 4u);
    // By record number: no pass, and none left from before.
    EXPECT_EQ(findcaller(users, CallerName{"Jane Doe", "", 1, false}, ini, today, u, &error, &scan),
              1);
    EXPECT_EQ(scan.count(), 0u);
    // A new caller: every record before the one appended.
    EXPECT_EQ(
        findcaller(users, CallerName{"New Person", "", -1, false}, ini, today, u, &error, &scan),
        4);
    EXPECT_EQ(scan.count(), 4u);
    EXPECT_EQ(users.count(), 5u);
}

namespace {

// Another node, holding the append lock while this one's pass runs: when
// this node waits for the lock, it appends its record and lets go.
class AppendWhileWaited : public fileio::LockWaiter {
  public:
    int fd = -1;
    User theirs{};
    int waits = 0;
    fileio::LockResult wait(int (*attempt)(void*), void* arg, std::uint32_t) override {
        ++waits;
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (::pwrite(fd, &theirs, sizeof theirs, end) != static_cast<ssize_t>(sizeof theirs))
            return fileio::LockResult::Failed;
        hold(F_UNLCK);
        return attempt(arg) == 0 ? fileio::LockResult::Locked : fileio::LockResult::Failed;
    }
    bool hold(short type) { return otherlock(fd, type, UserBase::appendlockoffset, 1); }
};

} // namespace

TEST_F(CallerTest, RecordsAddedBetweenThePassAndTheAppendAreReadUnderTheLock) {
    struct Case {
        const char* theirs;    // the name the other node appends
        std::int64_t want;     // the caller's record
        std::uint32_t records; // in users.dat after
    } cases[] = {
        {"New Person", 4, 5},   // the same new caller: found, not doubled
        {"Other Caller", 5, 6}, // someone else: ours goes after theirs
    };
    for (const auto& c : cases) {
        TempDir t2;
        UserBase base;
        ASSERT_TRUE(UserBase::create(t2.path("users.dat")));
        ASSERT_TRUE(base.open(t2.path("users.dat")));
        for (const char* n : {"Sysop", "Jane Doe", "Someone Else", "JD"})
            ASSERT_GE(base.append(makeuser(n)), 0);
        AppendWhileWaited other;
        other.fd = ::open(t2.path("users.dat").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other.fd, 0);
        ASSERT_TRUE(other.hold(F_WRLCK));
        other.theirs = makeuser(c.theirs);
        text::setfield(other.theirs.voicephone, "555-4444");
        fileio::setlockwaiter(&other);
        UserScan scan;
        User u{};
        std::string error;
        const std::int64_t got =
            findcaller(base, CallerName{"New Person", "", -1, true}, ini, today, u, &error, &scan);
        fileio::setlockwaiter(nullptr);
        ::close(other.fd);
        EXPECT_EQ(other.waits, 1) << c.theirs << ": the append did not wait for the lock";
        EXPECT_EQ(got, c.want) << c.theirs << ": " << error;
        EXPECT_STREQ(u.name, "New Person") << c.theirs;
        EXPECT_EQ(base.count(), c.records) << c.theirs;
        // The other node's record was read under the lock, its phone kept.
        ASSERT_EQ(scan.count(), 5u) << c.theirs;
        EXPECT_EQ(phoneof(scan, 4), "555-4444") << c.theirs;
    }
}

TEST_F(CallerTest, AnAppendLockHeldTooLongAddsNothingAndSaysSo) {
    const int fd = ::open(t.path("users.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(otherlock(fd, F_WRLCK, UserBase::appendlockoffset, 1));
    HeldTooLong waiter;
    fileio::setlockwaiter(&waiter);
    User u{};
    std::string error;
    EXPECT_EQ(findcaller(users, CallerName{"New Person", "", -1, false}, ini, today, u, &error),
              -1);
    fileio::setlockwaiter(nullptr);
    ::close(fd);
    EXPECT_NE(error.find("cannot add the caller"), std::string::npos) << error;
    EXPECT_EQ(users.count(), 4u);
}
