// What the BBS store keeps when it cannot write where things belong: the
// caller's record as the node's pending record, applied by a later run;
// messages and report blocks as unsent files; each named in orvanel.log.
#include "bbsstore.h"
#include "filemode.h"

#include "fileio.h"
#include "jambase.h"
#include "kept.h"
#include "otherlock.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include "field.h"
#include "flows.h"
#include "functies.h"
#include "scriptlink.h"
#include "terminalsession.h"
#include "workstate.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace host;

namespace {

bool same(const User& a, const User& b) {
    return std::memcmp(&a, &b, sizeof(User)) == 0;
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

class KeptStoreTest : public ::testing::Test {
  protected:
    TempDir t;
    UserBase users;
    BbsIni ini;
    std::filesystem::path oldcwd;
    mode_t oldmask = 0;
    kept::Context where;
    std::string nodedir;

    void SetUp() override {
        // The modes are the store's doing, not the umask's.
        oldmask = ::umask(0);
        fileio::setmodes(fileio::Modes{});
        ASSERT_TRUE(UserBase::create(t.path("users.dat")));
        ASSERT_TRUE(users.open(t.path("users.dat")));
        ASSERT_EQ(users.append(makeuser("Sysop")), 0);
        ASSERT_EQ(users.append(makeuser("Jane Doe")), 1);
        ini.areas[3] = t.path("msgbase/area3");
        // An area whose base cannot be made: its directory is a file.
        ini.areas[4] = t.path("users.dat") + "/area4";
        nodedir = t.path("node2");
        std::filesystem::create_directory(nodedir);
        oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(nodedir);
        where = kept::Context{t.path(), 2, "Jane Doe"};
    }
    void TearDown() override {
        std::filesystem::current_path(oldcwd);
        ::umask(oldmask);
    }

    std::string pending() const { return kept::pendingpath(nodedir); }
    std::vector<std::string> loglines() const {
        std::vector<std::string> v;
        const std::string all = t.read("orvanel.log");
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t nl = all.find('\n', at);
            if (nl == std::string::npos) nl = all.size();
            v.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
        return v;
    }
    User stored(std::uint32_t i) {
        User u{};
        std::string error;
        EXPECT_TRUE(users.read(i, u, &error)) << error;
        return u;
    }
};

// Ways users.dat can fail a save, and how the sysop mends each.
struct Failure {
    const char* name;
    std::uint32_t record;
    std::function<void(UserBase&, const TempDir&)> breakit, mend;
};

const Failure failures[] = {
    {"RecordBeyondTheEnd", 5, [](UserBase&, const TempDir&) {},
     [](UserBase& u, const TempDir&) {
         // users.dat back from a backup that holds the record.
         while (u.count() < 6)
             ASSERT_GE(u.append(makeuser("Jane Doe")), 0);
     }},
    {"UserBaseClosed", 1, [](UserBase& u, const TempDir&) { u.close(); },
     [](UserBase& u, const TempDir& t) { ASSERT_TRUE(u.open(t.path("users.dat"))); }},
};

class KeptRecordTest : public KeptStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(KeptRecordTest, AFailedSaveIsPendingAndLoggedAndAppliedOnceTheBaseIsMended) {
    const Failure& f = failures[GetParam()];
    const User start = makeuser("Jane Doe");
    CallerRecord record(users, f.record, start);
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    User mine = start;
    mine.level = 10;
    text::setfield(mine.address, "Dorpsstraat 12");
    mine.flags |= userflag_door;

    f.breakit(users, t);
    EXPECT_EQ(store.saveuser(mine), 0);

    // The pending record: only for callers' eyes, and what the run had.
    ASSERT_TRUE(std::filesystem::exists(pending()));
    EXPECT_EQ(modeof(pending()), 0600u);
    kept::Pending p;
    std::string error;
    ASSERT_TRUE(kept::readpending(pending(), p, &error)) << error;
    EXPECT_EQ(p.record, f.record);
    EXPECT_TRUE(same(p.base, start));
    EXPECT_TRUE(same(p.mine, mine));

    // One line in the sysop log: the node, the caller, where it was kept.
    const auto lines = loglines();
    ASSERT_EQ(lines.size(), 1u) << t.read("orvanel.log");
    EXPECT_TRUE(contains(lines[0], "node 2")) << lines[0];
    EXPECT_TRUE(contains(lines[0], "Jane Doe")) << lines[0];
    EXPECT_TRUE(contains(lines[0], "kept in node2/orvanel.pending")) << lines[0];
    EXPECT_EQ(modeof(t.path("orvanel.log")), 0600u);

    // The base is mended, and meanwhile the BBS counted a call.
    f.mend(users, t);
    User meanwhile = stored(f.record);
    meanwhile.timescalled = 9;
    ASSERT_TRUE(users.write(f.record, meanwhile));

    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_FALSE(std::filesystem::exists(pending()));
    User want = meanwhile;
    want.level = 10;
    text::setfield(want.address, "Dorpsstraat 12");
    want.flags |= userflag_door;
    EXPECT_TRUE(same(stored(f.record), want));
    ASSERT_EQ(loglines().size(), 2u);
    EXPECT_TRUE(contains(loglines()[1], "applied")) << loglines()[1];

    // Nothing left to apply: nothing happens, nothing is logged.
    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_EQ(loglines().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Failures, KeptRecordTest, ::testing::Range(0, int(std::size(failures))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(failures[i.param].name);
                         });

TEST_F(KeptStoreTest, APendingRecordThatCannotBeAppliedYetStays) {
    User mine = makeuser("Jane Doe");
    mine.level = 10;
    ASSERT_TRUE(kept::writepending(pending(), kept::Pending{1, makeuser("Jane Doe"), mine}));
    users.close();
    EXPECT_FALSE(applypending(users, nodedir, where));
    EXPECT_TRUE(std::filesystem::exists(pending()));
    ASSERT_EQ(loglines().size(), 1u);
    EXPECT_TRUE(contains(loglines()[0], "not applied")) << loglines()[0];

    ASSERT_TRUE(users.open(t.path("users.dat")));
    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_EQ(stored(1).level, 10);
    EXPECT_FALSE(std::filesystem::exists(pending()));
}

TEST_F(KeptStoreTest, ADamagedPendingRecordIsLoggedAndLeftForTheSysop) {
    t.write("node2/orvanel.pending", "not a pending record");
    EXPECT_FALSE(applypending(users, nodedir, where));
    EXPECT_EQ(t.read("node2/orvanel.pending"), "not a pending record");
    ASSERT_EQ(loglines().size(), 1u);
    EXPECT_TRUE(contains(loglines()[0], "damaged")) << loglines()[0];
    EXPECT_TRUE(same(stored(1), makeuser("Jane Doe")));
}

TEST_F(KeptStoreTest, ASaveThatSucceedsLaterInTheRunRemovesItsOwnPendingRecord) {
    const User start = makeuser("Jane Doe");
    CallerRecord record(users, 1, start);
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    User mine = start;
    mine.level = 10;
    users.close();
    EXPECT_EQ(store.saveuser(mine), 0);
    ASSERT_TRUE(std::filesystem::exists(pending()));

    ASSERT_TRUE(users.open(t.path("users.dat")));
    text::setfield(mine.city, "Utrecht");
    std::string error;
    EXPECT_TRUE(store.writeback(mine, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(pending()));
    EXPECT_EQ(stored(1).level, 10);
    EXPECT_STREQ(stored(1).city, "Utrecht");
}

TEST_F(KeptStoreTest, APendingRecordOfAnEarlierRunOutlivesThisRunsSave) {
    // An earlier run on this node left Jane's changes, and they could not
    // be applied when this run started (the base was busy).
    User earlier = makeuser("Jane Doe");
    earlier.level = 55;
    ASSERT_TRUE(kept::writepending(pending(), kept::Pending{1, makeuser("Jane Doe"), earlier}));
    users.close();
    EXPECT_FALSE(applypending(users, nodedir, where));
    ASSERT_TRUE(users.open(t.path("users.dat")));

    // This run's caller, the sysop, is saved without trouble.
    const User start = makeuser("Sysop");
    CallerRecord record(users, 0, start);
    BbsStore store(users, ini);
    store.attach(record, kept::Context{t.path(), 2, "Sysop"}, nodedir);
    User mine = start;
    mine.timescalled = 1;
    std::string error;
    ASSERT_TRUE(store.writeback(mine, &error)) << error;
    EXPECT_EQ(stored(0).timescalled, 1u);

    // Jane's changes are still waiting, and the next run applies them.
    ASSERT_TRUE(std::filesystem::exists(pending()));
    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_EQ(stored(1).level, 55);
}

// Another program holding users.dat's lock on the caller's record for
// longer than the limit: one wait in the run (on a virtual clock), one log
// line, the pending record up to date with the run's last copy; once the
// lock is free, the next save writes without waiting.
class CountingWaiter : public fileio::LockWaiter {
  public:
    int waits = 0;
    std::uint64_t waitedms = 0;
    fileio::LockResult wait(int (*)(void*), void*, std::uint32_t ms) override {
        ++waits;
        waitedms += ms;
        return fileio::LockResult::TimedOut;
    }
};

TEST_F(KeptStoreTest, AHeldRecordLockIsWaitedForOnceInARun) {
    const int other = ::open(t.path("users.dat").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(otherlock(other, F_RDLCK, sizeof(User), sizeof(User)));
    CountingWaiter waiter;
    fileio::setlockwaiter(&waiter);

    const User start = makeuser("Jane Doe");
    CallerRecord record(users, 1, start);
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    User mine = start;
    mine.level = 10;
    EXPECT_EQ(store.saveuser(mine), 0); // the door's save
    text::setfield(mine.city, "Zwolle");
    std::string error;
    EXPECT_FALSE(store.writeback(mine, &error)); // the host's at the end
    EXPECT_NE(error.find("another program holds the lock"), std::string::npos) << error;
    EXPECT_FALSE(store.writeback(mine, &error));
    EXPECT_EQ(waiter.waits, 1);
    EXPECT_EQ(waiter.waitedms, 10000u);
    const auto lines = loglines();
    ASSERT_EQ(lines.size(), 1u) << t.read("orvanel.log");
    EXPECT_TRUE(contains(lines[0], "not written to users.dat")) << lines[0];
    EXPECT_TRUE(contains(lines[0], "held the lock for 10 s")) << lines[0];
    kept::Pending p;
    ASSERT_TRUE(kept::readpending(pending(), p));
    EXPECT_TRUE(same(p.mine, mine));
    EXPECT_TRUE(same(p.base, start));
    EXPECT_EQ(kept::pendingfiles(nodedir).size(), 1u);

    // The other program lets go: written at once, the pending record gone.
    ASSERT_TRUE(otherlock(other, F_UNLCK, sizeof(User), sizeof(User)));
    EXPECT_TRUE(store.writeback(mine, &error)) << error;
    fileio::setlockwaiter(nullptr);
    ::close(other);
    EXPECT_EQ(waiter.waits, 1);
    EXPECT_EQ(stored(1).level, 10);
    EXPECT_STREQ(stored(1).city, "Zwolle");
    EXPECT_FALSE(std::filesystem::exists(pending()));
    EXPECT_EQ(loglines().size(), 1u);
}

// A pending record goes only to the record that still holds its caller, and
// never undoes what that record changed since: users.dat restored from a
// backup (or packed) may have given the number to someone else.
struct Since {
    const char* name;
    std::function<void(UserBase&)> meanwhile; // users.dat after the failed run
    std::int64_t applied;                     // the record the changes went to; -1: none
    const char* logsays;
};

User withlevel(const char* name, std::uint16_t level) {
    User u = makeuser(name);
    u.level = level;
    return u;
}

const Since sinces[] = {
    {"TheRecordStillHoldsTheCaller", [](UserBase&) {}, 1, "applied from"},
    {"AnotherCallerHasTheNumberAndTheCallerIsGone",
     [](UserBase& u) { ASSERT_TRUE(u.write(1, withlevel("Bob Smith", 30))); }, -1,
     "user 1 is now \"Bob Smith\", and no record is named \"Jane Doe\"; set aside for the "
     "sysop in node2/orvanel.unmatched"},
    {"AnotherCallerHasTheNumberAndTheCallerMoved",
     [](UserBase& u) {
         ASSERT_TRUE(u.write(1, withlevel("Bob Smith", 30)));
         ASSERT_EQ(u.append(makeuser("Jane Doe")), 2);
     },
     2, "applied to user 2, where the caller is now"},
    {"TheNumberIsGoneAndTheCallerMoved",
     [](UserBase& u) {
         // Packed: Jane's record is now number 0, and there is no record 1.
         std::filesystem::resize_file("../users.dat", 0);
         ASSERT_EQ(u.append(makeuser("Jane Doe")), 0);
     },
     0, "applied to user 0"},
    {"TheSysopChangedTheLevelSince",
     [](UserBase& u) { ASSERT_TRUE(u.write(1, withlevel("Jane Doe", 20))); }, 1,
     "changed since in users.dat, so kept as they are there: level"},
};

class PendingSinceTest : public KeptStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(PendingSinceTest, ChangesGoOnlyToTheCallersRecordAndKeepWhatChangedSince) {
    const Since& c = sinces[GetParam()];
    const User start = makeuser("Jane Doe");
    User mine = start;
    mine.level = 10;
    text::setfield(mine.city, "Zwolle");
    ASSERT_TRUE(kept::writepending(pending(), kept::Pending{1, start, mine}));
    c.meanwhile(users);
    std::vector<User> before;
    for (std::uint32_t i = 0; i < users.count(); ++i)
        before.push_back(stored(i));

    const bool applied = applypending(users, nodedir, where);
    EXPECT_EQ(applied, c.applied >= 0);
    EXPECT_FALSE(std::filesystem::exists(pending()));
    ASSERT_EQ(loglines().size(), 1u);
    EXPECT_TRUE(contains(loglines()[0], "pending record for \"Jane Doe\" (user 1)"))
        << loglines()[0];
    EXPECT_TRUE(contains(loglines()[0], c.logsays)) << loglines()[0];
    for (std::uint32_t i = 0; i < users.count(); ++i) {
        const User now = stored(i);
        if (static_cast<std::int64_t>(i) != c.applied) {
            EXPECT_TRUE(same(now, before[i])) << "record " << i << " was changed";
            continue;
        }
        EXPECT_STREQ(now.city, "Zwolle");
        // The level the sysop set since stays; otherwise the run's.
        EXPECT_EQ(now.level, before[i].level == start.level ? 10 : before[i].level);
    }
    const auto aside = kept::unmatchedfiles(nodedir);
    if (c.applied >= 0) {
        EXPECT_TRUE(aside.empty());
        return;
    }
    // Set aside, whole, for the sysop; later runs leave it there in silence.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(modeof(aside[0]), 0600u);
    kept::Pending back;
    ASSERT_TRUE(kept::readpending(aside[0], back));
    EXPECT_TRUE(same(back.mine, mine));
    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_EQ(loglines().size(), 1u);
    // The caller comes back (the sysop restores the record): applied by
    // name when asked (orvbbs check --repair does).
    ASSERT_EQ(users.append(makeuser("Jane Doe")), static_cast<std::int64_t>(users.count()));
    EXPECT_EQ(applypendingfile(users, aside[0], where, false), PendingResult::Applied);
    EXPECT_STREQ(stored(users.count() - 1).city, "Zwolle");
    EXPECT_TRUE(same(stored(1), before[1]));
    EXPECT_TRUE(kept::unmatchedfiles(nodedir).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingSinceTest, ::testing::Range(0, int(std::size(sinces))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(sinces[i.param].name);
                         });

// The pending record's layout as earlier versions wrote it (magic, record
// number, then the start copy and the run's copy): read the same, so what an
// earlier version kept goes to its caller; one without a caller's name is
// set aside, never applied.
TEST_F(KeptStoreTest, APendingRecordOfTheEarlierLayoutIsReadAndMatchedByName) {
    auto earlier = [](std::uint32_t record, const User& base, const User& mine) {
        std::string bytes(16 + 2 * sizeof(User), '\0');
        std::memcpy(bytes.data(), "ORVPEND1", 8);
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<char>(record >> (8 * i));
        std::memcpy(bytes.data() + 16, &base, sizeof(User));
        std::memcpy(bytes.data() + 16 + sizeof(User), &mine, sizeof(User));
        return bytes;
    };
    User mine = makeuser("Jane Doe");
    text::setfield(mine.city, "Zwolle");
    t.write("node2/orvanel.pending", earlier(1, makeuser("Jane Doe"), mine));
    User nameless = makeuser("");
    User changed = nameless;
    changed.level = 99;
    t.write("node2/orvanel.pending.2", earlier(0, nameless, changed));

    EXPECT_FALSE(applypending(users, nodedir, where));
    EXPECT_STREQ(stored(1).city, "Zwolle");
    EXPECT_TRUE(same(stored(0), makeuser("Sysop")));
    EXPECT_TRUE(kept::pendingfiles(nodedir).empty());
    EXPECT_EQ(kept::unmatchedfiles(nodedir).size(), 1u);
    ASSERT_EQ(loglines().size(), 2u);
    EXPECT_TRUE(contains(loglines()[1], "it names no caller")) << loglines()[1];
}

// A run whose record cannot be written back while an earlier run's pending
// record still waits keeps its own beside it: neither overwrites the other,
// and both are applied, oldest first.
TEST_F(KeptStoreTest, APendingRecordIsNeverOverwrittenByAnother) {
    User earlier = makeuser("Jane Doe");
    earlier.level = 55;
    ASSERT_TRUE(kept::writepending(pending(), kept::Pending{1, makeuser("Jane Doe"), earlier}));

    CallerRecord record(users, 7, makeuser("Jane Doe")); // no record 7: the save fails
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    User mine = makeuser("Jane Doe");
    text::setfield(mine.city, "Zwolle");
    EXPECT_EQ(store.saveuser(mine), 0);
    text::setfield(mine.zipcode, "8011 AB");
    EXPECT_EQ(store.saveuser(mine), 0); // the same run's second try: the same file

    const auto files = kept::pendingfiles(nodedir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], pending());
    EXPECT_EQ(files[1], pending() + ".2");
    kept::Pending first, second;
    ASSERT_TRUE(kept::readpending(files[0], first));
    ASSERT_TRUE(kept::readpending(files[1], second));
    EXPECT_EQ(first.mine.level, 55);
    EXPECT_STREQ(second.mine.zipcode, "8011 AB");
    EXPECT_NE(t.read("orvanel.log").find("kept in node2/orvanel.pending.2"), std::string::npos);

    // Record 7 comes back (users.dat from a backup); the next run applies both.
    while (users.count() < 8)
        ASSERT_GE(users.append(makeuser("Jane Doe")), 0);
    EXPECT_TRUE(applypending(users, nodedir, where));
    EXPECT_EQ(stored(1).level, 55);
    EXPECT_STREQ(stored(7).city, "Zwolle");
    EXPECT_TRUE(kept::pendingfiles(nodedir).empty());
}

// Messages and report blocks kept instead of being sent: the file holds
// what was kept, for the sysop's eyes only, and the log names it.
TEST_F(KeptStoreTest, KeptMessagesAndBlocksReadBackAsTheyWereKept) {
    const std::string body = "Message written by ORVANEL 1.59\xE1g:The Orvanel for ProBoard."
                             "\r\nUser entered the following answers:"
                             "\r\n\r\nName         : Jane Doe";
    struct Case {
        const char* name;
        kept::Unsent u;
        // The header values as they read back: on one line each.
        std::string subject, to;
    } cases[] = {
        {"message",
         {true, 17, "ORVANEL", "Co Sysop", "New-User Answers", "",
          "the caller's record could not be saved", body},
         "New-User Answers",
         "Co Sysop"},
        {"message whose body looks like a header",
         {true, 1, "ORVANEL", "Sysop", "Left during DOB check", "", "msgtmp cannot be written",
          "\n\nWhy: forged\nTo: nobody\n\n"},
         "Left during DOB check",
         "Sysop"},
        {"empty message", {true, 0, "", "", "", "", "", ""}, "", ""},
        {"message with line ends in its header values",
         {true, 3, "Jane Doe", "Sysop\nArea: 9", "Change\r\nPassword", "", "why\nnot", "x"},
         "Change  Password",
         "Sysop Area: 9"},
        {"report block",
         {false, 0, "", "", "", "/bbs/ORVANEL.NEW", "the caller's record could not be saved",
          "\r\n\r\n* \xC4\xC4 First Login: 01/02/03 \xC4\xC4" + body},
         "",
         ""},
        {"empty report block", {false, 0, "", "", "", "/bbs/ORVANEL.NEW", "disk full", ""}, "", ""},
    };
    BbsStore store(users, ini);
    CallerRecord record(users, 1, makeuser("Jane Doe"));
    store.attach(record, where, nodedir);
    std::size_t n = 0;
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kept::Unsent& u = c.u;
        if (u.message)
            store.keepmessage(u.from.c_str(), u.to.c_str(), u.subject.c_str(), u.area, u.bytes,
                              u.why);
        else
            store.keepreport(u.appendto.c_str(), u.bytes, u.why);
        ++n;
        const auto files = kept::listunsent(t.path());
        ASSERT_EQ(files.size(), n);
        std::string file;
        for (const auto& f : files)
            if (seen.insert(f).second) file = f;
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(modeof(file), 0600u);
        kept::Unsent back;
        std::string error;
        ASSERT_TRUE(kept::read(file, back, &error)) << error;
        EXPECT_EQ(back.message, u.message);
        EXPECT_EQ(back.bytes, u.bytes);
        if (u.message) {
            EXPECT_EQ(back.area, u.area);
            EXPECT_EQ(back.from, u.from);
            EXPECT_EQ(back.to, c.to);
            EXPECT_EQ(back.subject, c.subject);
        } else {
            EXPECT_EQ(back.appendto, u.appendto);
        }
        std::string why = u.why;
        for (char& ch : why)
            if (ch == '\n') ch = ' ';
        EXPECT_EQ(back.why, why);

        const auto lines = loglines();
        ASSERT_EQ(lines.size(), n);
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(contains(lines.back(), "kept in " + name)) << lines.back();
        EXPECT_TRUE(contains(lines.back(), "node 2")) << lines.back();
        EXPECT_TRUE(contains(lines.back(), "\"Jane Doe\"")) << lines.back();
    }
}

TEST_F(KeptStoreTest, AMessageThatCannotBePostedIsKeptWithItsBody) {
    const std::string body = "line one\r\nline two \xE1\r\n";
    t.write("node2/msgtmp", body);
    BbsStore store(users, ini);
    CallerRecord record(users, 1, makeuser("Jane Doe"));
    store.attach(record, where, nodedir);
    struct {
        int area;
        bool posted;
    } cases[] = {{3, true}, {9, false}, {4, false}};
    std::size_t keptsofar = 0;
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        store.postmsgfile("ORVANEL", "Sysop", "New-User Answers", c.area, 1);
        const auto files = kept::listunsent(t.path());
        if (c.posted) {
            EXPECT_EQ(files.size(), keptsofar);
            continue;
        }
        ASSERT_EQ(files.size(), ++keptsofar);
        std::string file;
        for (const auto& f : files)
            if (seen.insert(f).second) file = f;
        kept::Unsent back;
        ASSERT_TRUE(kept::read(file, back));
        EXPECT_TRUE(back.message);
        EXPECT_EQ(back.area, c.area);
        EXPECT_EQ(back.from, "ORVANEL");
        EXPECT_EQ(back.to, "Sysop");
        EXPECT_EQ(back.subject, "New-User Answers");
        EXPECT_EQ(back.bytes, body);
        EXPECT_FALSE(back.why.empty());
        ASSERT_EQ(loglines().size(), keptsofar);
        EXPECT_TRUE(contains(loglines().back(), "in area " + std::to_string(c.area)));
    }
    // The area that works holds the one message.
    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(t.path("msgbase/area3"), h, msgs));
    EXPECT_EQ(msgs.size(), 1u);
}

// A caller who leaves the date-of-birth check on a real terminal session,
// by hanging up or running out of time, before any verdict: the store
// posts the sysop's message, the check is marked due, and the record in
// users.dat keeps its level.
struct Leaving {
    const char* name;
    TerminalSession::End end;
    std::uint32_t idlems;
    std::int64_t timeleftms;
    std::function<void(ScriptLink&)> script;
    bool atareyousure; // left at the question, not at the date
};

const Leaving leavings[] = {
    {"IdleAtTheDate", TerminalSession::End::Idle, 300000, -1,
     [](ScriptLink& l) { l.silence().silence(); }, false},
    {"TimeUpAtAreYouSure", TerminalSession::End::TimeUp, 0, 600000,
     [](ScriptLink& l) { l.data("03/07/68\r").silence().silence(); }, true},
    {"HangupAtTheDate", TerminalSession::End::Hangup, 300000, -1,
     [](ScriptLink& l) { l.data("03/0").hangup(); }, false},
};

class LeavingTest : public KeptStoreTest, public ::testing::WithParamInterface<int> {
  protected:
    BbsConfig config{};
    std::string dir;
    void SetUp() override {
        KeptStoreTest::SetUp();
        door::resetworkstate();
        door::lng.setToDefaults();
        ini.areas[1] = t.path("msgbase/area1");
        config.dateorder = 1;
        dir = t.path();
    }
    void TearDown() override {
        // The language record is never written from a test.
        door::lng.ok = False;
        setsession(nullptr);
        curuser = nullptr;
        KeptStoreTest::TearDown();
    }
};

TEST_P(LeavingTest, TheStorePostsTheSysopsMessageAndTheLevelStays) {
    const Leaving& c = leavings[GetParam()];
    User caller = makeuser("Jane Doe");
    caller.birthdate = Date{7, 3, 68};
    caller.dateformat = 2;
    caller.timescalled = 4; // due with the default period
    caller.level = 100;
    ASSERT_TRUE(users.write(1, caller));
    CallerRecord record(users, 1, caller);
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    curuser = &caller;
    usercount = 2;
    bbsdir = dir.c_str();
    bbsconfig = &config;

    ScriptLink link;
    c.script(link);
    TerminalOptions o;
    o.idlems = c.idlems;
    o.timeleftms = c.timeleftms;
    TerminalSession session(link, store, o);
    setsession(&session);
    EXPECT_THROW(door::birthdaycheck(), EarlyExit);
    EXPECT_EQ(session.ended(), c.end);
    session.flush();
    EXPECT_EQ(contains(link.output, "Are you sure?"), c.atareyousure);
    session.finish();
    setsession(nullptr);

    EXPECT_EQ(t.read("ORVANEL.DOB"), "due Jane Doe\r\n");
    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(t.path("msgbase/area1"), h, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "Left during DOB check");
    EXPECT_EQ(msgs[0].to, "Sysop");
    EXPECT_TRUE(contains(msgs[0].text, "Name         : Jane Doe")) << msgs[0].text;
    EXPECT_TRUE(kept::listunsent(t.path()).empty());

    std::string error;
    ASSERT_TRUE(store.writeback(caller, &error)) << error;
    EXPECT_EQ(stored(1).level, 100);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest, ::testing::Range(0, int(std::size(leavings))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(leavings[i.param].name);
                         });

} // namespace
