/*
 * Builds the Mystic host from a bbs.ini in a temporary directory and drives it through the same
 * calls as the other kinds. Mail sent with mailsysop is read back from the JAM base on disk, not
 * through the host. User fields must come back empty, and a changed one must be refused.
 */
#include "mysticbbs.h"

#include "bbsini.h"
#include "jambase.h"
#include "tempdir.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

BbsIni mysticini(const TempDir& tmp, const std::string& extra = "") {
    std::filesystem::create_directories(tmp.path("door"));
    // The relative root is taken from the door's directory, so ../mystic is tmp/mystic, where the
    // tests look for the base.
    tmp.write("door/bbs.ini", "[host]\nkind = mystic\nroot = ../mystic\n" + extra);
    BbsIni ini;
    std::string error;
    EXPECT_TRUE(ini.load(tmp.path("door"), &error)) << error;
    return ini;
}

} // namespace

TEST(MysticBbs, MailGoesIntoMysticsEmailBaseToTheSysopByName) {
    TempDir tmp;
    std::string error;
    // The base has to exist first: mailsysop fails rather than make one.
    ASSERT_TRUE(jam::create(tmp.path("mystic/msgs/email"), &error)) << error;
    auto bbs = makemystic(mysticini(tmp, "[mystic]\nsysop = g00r00\n"), &error);
    ASSERT_TRUE(bbs) << error;
    HostCaller who;
    EXPECT_EQ(bbs->mailsysop(who, "ORVANEL", "New caller: Anna", "Line one\nLine two\n", &error),
              HostBbs::Mail::sent)
        << error;

    jam::BaseHeader header;
    std::vector<jam::Message> got;
    ASSERT_TRUE(jam::read(tmp.path("mystic/msgs/email"), header, got, &error)) << error;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, "ORVANEL");
    EXPECT_EQ(got[0].to, "g00r00");
    EXPECT_EQ(got[0].subject, "New caller: Anna");
    // JAM text ends its lines with CR, so each LF of the body comes back as \r.
    EXPECT_EQ(got[0].text, "Line one\rLine two\r");
}

TEST(MysticBbs, NoBaseIsMadeWhereMysticHasNone) {
    TempDir tmp;
    std::string error;
    auto bbs = makemystic(mysticini(tmp, "[mystic]\nemailbase = msgs/mail\n"), &error);
    ASSERT_TRUE(bbs) << error;
    EXPECT_EQ(bbs->mailsysop(HostCaller{}, "ORVANEL", "s", "b", &error), HostBbs::Mail::failed);
    EXPECT_NE(error.find("msgs/mail"), std::string::npos) << error;
    // Not even the parent directory may be left behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.path("mystic/msgs")));
}

TEST(MysticBbs, TheUserRecordIsNeitherReadNorWritten) {
    TempDir tmp;
    std::string error;
    auto bbs = makemystic(mysticini(tmp), &error);
    ASSERT_TRUE(bbs) << error;
    BbsFields theirs;
    // A stale value shows that read clears the fields as well as succeeding.
    theirs.city = "left over";
    ASSERT_TRUE(bbs->read(HostCaller{}, theirs, &error));
    EXPECT_TRUE(theirs.empty());
    EXPECT_TRUE(bbs->write(HostCaller{}, theirs, BbsFields{}, &error));
    BbsFields level;
    // Writing no changes succeeds above; a single changed field is enough to fail.
    level.level = 20;
    EXPECT_FALSE(bbs->write(HostCaller{}, theirs, level, &error));
}
