// orvbbs check's part for what earlier runs kept: pending caller records
// are shown, and applied with repair; unsent messages and report blocks are
// shown, and sent with repair, each where it belongs.
#include "callsteps.h"
#include "checksteps.h"
#include "orvbbs.h"

#include "bbsini.h"
#include "callerrecord.h"
#include "childwait.h"
#include "field.h"
#include "fileio.h"
#include "jambase.h"
#include "kept.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

using namespace host;

namespace {

namespace fs = std::filesystem;

class KeptCheck : public ::testing::Test {
  protected:
    TempDir t;
    std::string dir;
    BbsIni ini;

    void SetUp() override { build(); }

    // The BBS directory with what earlier runs kept, made afresh.
    void build() {
        dir = t.path("bbs");
        fs::remove_all(dir);
        fs::create_directory(dir);
        t.write("bbs/bbs.ini", BbsIni::defaulttext());
        ASSERT_TRUE(ini.load(dir));
        ASSERT_TRUE(UserBase::create(dir + "/users.dat"));
        UserBase ub;
        ASSERT_TRUE(ub.open(dir + "/users.dat"));
        // Both can log on (a record without a password is a finding of its
        // own).
        User sysop = makeuser("Sysop");
        text::setfield(sysop.password, "secret");
        ASSERT_EQ(ub.append(sysop), 0);
        User jane = makeuser("Jane Doe");
        text::setfield(jane.password, "secret");
        ASSERT_EQ(ub.append(jane), 1);
        // Left by earlier runs: node 2's changes to Jane's city, a message
        // and a report block that could not be sent.
        fs::create_directory(dir + "/node2");
        kept::Pending p;
        p.record = 1;
        p.base = jane;
        p.mine = p.base;
        text::setfield(p.mine.city, "Zwolle");
        ASSERT_TRUE(kept::writepending(kept::pendingpath(dir + "/node2"), p));
        const kept::Context where{dir, 2, "Jane Doe"};
        kept::Unsent m;
        m.message = true;
        m.area = 1;
        m.from = "ORVANEL";
        m.to = "Sysop";
        m.subject = "New-User Answers";
        m.why = "the caller's record could not be saved";
        m.bytes = "Name         : Jane Doe\r\n";
        ASSERT_NE(kept::keep(where, m), "");
        kept::Unsent r;
        r.message = false;
        // Whatever the file says, a block goes to the BBS's ORVANEL.NEW.
        r.appendto = t.path("elsewhere");
        r.why = "ORVANEL.NEW was locked too long";
        r.bytes = "\r\n\r\n* block of Jane";
        ASSERT_NE(kept::keep(where, r), "");
    }
};

// What a repair leaves, counted: the kept message in its area, the kept
// block in ORVANEL.NEW, and the files still kept or being sent.
struct Sent {
    int messages = 0, blocks = 0;
    std::size_t unsent = 0, sending = 0;
};

class KeptRepairFaults : public KeptCheck {
  protected:
    Sent sent() {
        Sent s;
        jam::BaseHeader h;
        std::vector<jam::Message> msgs;
        std::vector<jam::Damage> damaged;
        // A base whose creation was cut short holds no message yet.
        if (fs::exists(ini.areapath(1) + ".jhr")) jam::readall(ini.areapath(1), h, msgs, damaged);
        for (const auto& m : msgs)
            if (m.subject == "New-User Answers") ++s.messages;
        const std::string report = t.read("bbs/ORVANEL.NEW");
        for (std::size_t at = report.find("* block of Jane"); at != std::string::npos;
             at = report.find("* block of Jane", at + 1))
            ++s.blocks;
        s.unsent = kept::listunsent(dir).size();
        s.sending = kept::listsending(dir).size();
        return s;
    }
    // The seam calls of a whole repair, counted in a child.
    std::uint64_t repaircalls() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            fileio::resetseamcalls();
            orvbbs::keptfindings(dir, ini, true);
            const std::uint64_t n = fileio::seamcalls();
            [[maybe_unused]] ssize_t w = ::write(fds[1], &n, sizeof n);
            ::_exit(0);
        }
        ::close(fds[1]);
        std::uint64_t n = 0;
        EXPECT_EQ(::read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
        ::close(fds[0]);
        childwait::waitexit(pid);
        build();
        return n;
    }
    // After the next orvbbs check --repair (which mends the message base
    // before it sends) everything is sent, once.
    void expectsentonce(const std::string& where) {
        std::string report;
        EXPECT_EQ(orvbbs::check(dir, true, report, orvbbs::Glyphs::shown), 0) << where << ":\n"
                                                                              << report;
        const Sent s = sent();
        EXPECT_EQ(s.messages, 1) << where;
        EXPECT_EQ(s.blocks, 1) << where;
        EXPECT_EQ(s.unsent + s.sending, 0u) << where;
        UserBase ub;
        ASSERT_TRUE(ub.open(dir + "/users.dat"));
        User u;
        ASSERT_TRUE(ub.read(1, u));
        EXPECT_STREQ(u.city, "Zwolle") << where;
    }
};

// A repair killed at any step (the rename to the sending name, the post's
// writes and syncs, the append, the removal): the next repair sends what
// was not sent and nothing twice.
TEST_F(KeptRepairFaults, ARepairKilledAtAnyStepSendsEachReportOnce) {
    const std::uint64_t calls = repaircalls();
    ASSERT_GE(calls, 10u);
    for (std::uint64_t n = 1; n <= calls; ++n) {
        const std::string where = "a kill at call " + std::to_string(n);
        build();
        const pid_t pid = ::fork();
        if (pid == 0) {
            fileio::planfault(n, fileio::Fault::Stop);
            orvbbs::keptfindings(dir, ini, true);
            ::_exit(0);
        }
        EXPECT_EQ(childwait::waitexit(pid), childwait::killedbysignal) << where;
        const Sent s = sent();
        EXPECT_LE(s.messages, 1) << where;
        EXPECT_LE(s.blocks, 1) << where;
        // Whatever is not sent is still kept, in one state or the other
        // (and one sent may still be kept, being sent).
        EXPECT_GE(s.messages + s.blocks + static_cast<int>(s.unsent + s.sending), 2) << where;
        expectsentonce("the repair after " + where);
    }
}

// A repair that fails at any step (a full disk half way, an I/O error):
// what is not sent stays kept, and the next repair sends it, once.
TEST_F(KeptRepairFaults, ARepairThatFailsAtAnyStepSendsEachReportOnce) {
    const std::uint64_t calls = repaircalls();
    for (std::uint64_t n = 1; n <= calls; ++n) {
        for (const auto fault : {fileio::Fault::Short, fileio::Fault::Fail}) {
            const std::string where = "a failure at call " + std::to_string(n);
            build();
            fileio::planfault(n, fault, ENOSPC);
            orvbbs::keptfindings(dir, ini, true);
            fileio::clearfault();
            const Sent s = sent();
            EXPECT_LE(s.messages, 1) << where;
            EXPECT_LE(s.blocks, 1) << where;
            EXPECT_EQ(s.messages + s.blocks + static_cast<int>(s.unsent + s.sending), 2) << where;
            expectsentonce("the repair after " + where);
        }
    }
}

// A report found in the sending state is shown so, and sent by the repair
// only when its place does not hold it.
TEST_F(KeptCheck, AReportFoundBeingSentIsLookedForBeforeItIsSentAgain) {
    // A repair posted the message and appended the block, then stopped
    // before it removed their files.
    for (const std::string& path : kept::listunsent(dir)) {
        kept::Unsent u;
        ASSERT_TRUE(kept::read(path, u));
        const std::string sending = kept::sendingpath(path);
        ASSERT_TRUE(fileio::renamesynced(path, sending));
        if (u.message) {
            jam::Post p;
            p.from = u.from;
            p.to = u.to;
            p.subject = u.subject;
            p.text = u.bytes;
            p.msgid = kept::sentid(sending, u);
            ASSERT_NE(jam::post(ini.areapath(1), p), 0u);
        }
    }
    auto findings = orvbbs::keptfindings(dir, ini, false);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_NE(findings[1].what.find("orvanel-sending-"), std::string::npos) << findings[1].what;
    EXPECT_NE(findings[1].what.find("was being sent when a repair stopped"), std::string::npos)
        << findings[1].what;

    findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[1].how, "it was sent; the file is removed");
    EXPECT_EQ(findings[2].how, "it was not sent; sent now");
    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(ini.areapath(1), h, msgs));
    EXPECT_EQ(msgs.size(), 1u);
    EXPECT_EQ(t.read("bbs/ORVANEL.NEW"), "\r\n\r\n* block of Jane");
    EXPECT_TRUE(kept::listsending(dir).empty());
}

TEST_F(KeptCheck, ShowsWhatIsKeptAndLeavesItWithoutRepair) {
    const auto findings = orvbbs::keptfindings(dir, ini, false);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].what,
              "node2/orvanel.pending: changes to \"Jane Doe\" (user 1) not yet in users.dat");
    EXPECT_NE(findings[1].what.find("message \"New-User Answers\" to Sysop in area 1 not sent "
                                    "(the caller's record could not be saved)"),
              std::string::npos)
        << findings[1].what;
    EXPECT_NE(findings[2].what.find("report block for ORVANEL.NEW not sent"), std::string::npos);
    for (const auto& f : findings)
        EXPECT_FALSE(f.repaired);
    EXPECT_EQ(kept::listunsent(dir).size(), 2u);
    EXPECT_TRUE(fs::exists(dir + "/node2/orvanel.pending"));
}

TEST_F(KeptCheck, RepairAppliesAndSendsEachWhereItBelongs) {
    const auto findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].how, "applied");
    EXPECT_EQ(findings[1].how, "sent");
    EXPECT_EQ(findings[2].how, "sent");
    for (const auto& f : findings)
        EXPECT_TRUE(f.repaired) << f.what;
    UserBase ub;
    ASSERT_TRUE(ub.open(dir + "/users.dat"));
    User u;
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_STREQ(u.city, "Zwolle");
    EXPECT_FALSE(fs::exists(dir + "/node2/orvanel.pending"));

    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(ini.areapath(1), h, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "New-User Answers");
    EXPECT_EQ(msgs[0].text, "Name         : Jane Doe\r");
    EXPECT_EQ(t.read("bbs/ORVANEL.NEW"), "\r\n\r\n* block of Jane");
    EXPECT_FALSE(fs::exists(t.path("elsewhere")));
    EXPECT_TRUE(kept::listunsent(dir).empty());

    const std::string log = t.read("bbs/orvanel.log");
    EXPECT_NE(log.find("applied"), std::string::npos) << log;
    EXPECT_NE(log.find(" sent"), std::string::npos) << log;
    // Nothing is left for a second look.
    EXPECT_TRUE(orvbbs::keptfindings(dir, ini, false).empty());
}

TEST_F(KeptCheck, AMessageForAnAreaThatIsGoneStaysKept) {
    ini.areas.clear();
    const auto findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_FALSE(findings[1].repaired);
    EXPECT_EQ(findings[1].how, "still not sent (message area 1 is not configured)");
    EXPECT_TRUE(findings[2].repaired);
    EXPECT_EQ(kept::listunsent(dir).size(), 1u);
}

// A pending record whose caller no record holds any more (users.dat from
// an older backup gave the number to another caller): check shows it,
// repair touches nobody else's record and sets it aside; once the caller's
// record is back, the next repair applies it by name.
TEST_F(KeptCheck, APendingRecordOfACallerWhoIsGoneIsSetAsideAndShown) {
    {
        UserBase ub;
        ASSERT_TRUE(ub.open(dir + "/users.dat"));
        ASSERT_TRUE(ub.write(1, makeuser("Bob Smith")));
    }
    auto findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_FALSE(findings[0].repaired);
    EXPECT_EQ(findings[0].how, "no record holds this caller: set aside (see orvanel.log)");
    UserBase ub;
    ASSERT_TRUE(ub.open(dir + "/users.dat"));
    User u;
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_STREQ(u.name, "Bob Smith");
    EXPECT_STREQ(u.city, "");

    findings = orvbbs::keptfindings(dir, ini, false);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].what, "node2/orvanel.unmatched: changes to \"Jane Doe\" (user 1) that "
                                "no record of users.dat holds");
    findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_FALSE(findings[0].repaired);
    EXPECT_TRUE(fs::exists(dir + "/node2/orvanel.unmatched"));

    ASSERT_EQ(ub.append(makeuser("Jane Doe")), 2);
    findings = orvbbs::keptfindings(dir, ini, true);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].repaired);
    ASSERT_TRUE(ub.read(2, u));
    EXPECT_STREQ(u.city, "Zwolle");
    EXPECT_TRUE(orvbbs::keptfindings(dir, ini, false).empty());
}

} // namespace
