// orvbbs check's part for what earlier runs kept: pending caller records
// are shown, and applied with repair; unsent messages and report blocks are
// shown, and sent with repair, each where it belongs.
#include "orvbbs.h"

#include "bbsini.h"
#include "callerrecord.h"
#include "field.h"
#include "jambase.h"
#include "kept.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace host;

namespace {

namespace fs = std::filesystem;

class KeptCheck : public ::testing::Test {
  protected:
    TempDir t;
    std::string dir;
    BbsIni ini;

    void SetUp() override {
        dir = t.path("bbs");
        fs::create_directory(dir);
        t.write("bbs/bbs.ini", BbsIni::defaulttext());
        ASSERT_TRUE(ini.load(dir));
        ASSERT_TRUE(UserBase::create(dir + "/users.dat"));
        UserBase ub;
        ASSERT_TRUE(ub.open(dir + "/users.dat"));
        ASSERT_EQ(ub.append(makeuser("Sysop")), 0);
        ASSERT_EQ(ub.append(makeuser("Jane Doe")), 1);
        // Left by earlier runs: node 2's changes to Jane's city, a message
        // and a report block that could not be sent.
        fs::create_directory(dir + "/node2");
        kept::Pending p;
        p.record = 1;
        p.base = makeuser("Jane Doe");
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
