// Whole door runs under kind = enigma, started as ENiGMA½ starts the door on
// standard I/O with the DOOR32.SYS it wrote for mjansen (user 4), on copies
// of its own databases: the caller is asked only what neither ENiGMA½'s
// record nor the door's holds, the answers and the upgrade group land in
// ENiGMA½'s user base and the report in the sysop's private mail; a failed
// birth-date check takes the group away and warns the sysop there; a lock
// ENiGMA½ holds costs the BBS's side of the run, not the run.
#include "bbsdir.h"
#include "bbsini.h"
#include "enigmafixture.h"
#include "field.h"
#include "newcaller.h"
#include "stdiodoor.h"
#include "tempdir.h"
#include "userbase.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace host;

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif

namespace {

class EnigmaRun : public ::testing::Test {
  protected:
    TempDir t;
    StdioDoor door;

    void SetUp() override {
        User sysop{};
        text::putfield(sysop.name, "Sysop");
        ASSERT_TRUE(makebbsdir(t, sysop));
        makeenigmaroot(t);
        t.write("bbs/bbs.ini", BbsIni::defaulttext() + "[host]\nkind = enigma\nroot = " +
                                   t.path("enigma") + "\n[enigma]\nupgradegroup = validated\n");
        t.write("door32.sys", readfile(enigmafixture("door32.sys")));
        // ENiGMA½'s record of mjansen without a location or a birth date: the
        // door asks for them. Her sex (M) it has.
        sql("UPDATE user_property SET prop_value = '' WHERE user_id = 4 AND prop_name = "
            "'location'; DELETE FROM user_property WHERE user_id = 4 AND prop_name = "
            "'birthdate'");
    }
    std::string userdb() const { return t.path("enigma/db/user.sqlite3"); }
    std::string msgdb() const { return t.path("enigma/db/message.sqlite3"); }
    void sql(const std::string& statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(userdb().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string property(const char* name) const {
        return sqlvalue(userdb(), std::string("SELECT prop_value FROM user_property WHERE "
                                              "user_id = 4 AND prop_name = '") +
                                      name + "'");
    }
    std::vector<std::string> groups() const {
        return sqlrows(userdb(), "SELECT group_name FROM user_group_member WHERE user_id = 4 "
                                 "ORDER BY group_name");
    }

    // The door as ENiGMA½'s io: stdio entry runs it: the caller on its
    // standard input and output, the drop file naming user 4.
    void start(const std::string& arg) {
        ASSERT_TRUE(door.start(
            {ORVANEL_BINARY, "-d", t.path("bbs"), "-D", t.path("door32.sys"), arg}, {"TZ=UTC"}));
    }
    bool waitfor(const std::string& text) { return door.waitfor(text); }
    void send(const std::string& keys) { ASSERT_TRUE(door.send(keys)); }
    int finish() { return door.finish(); }

    // The interview of a new caller, without what ENiGMA½ holds (sex) and
    // the password, which is ENiGMA½'s.
    void interview() {
        start("N");
        for (const auto& [prompt, keys] : newcallerinterview()) {
            if (prompt == "What is your password?" || prompt == "Please enter again" ||
                prompt == "Are you male or female?")
                continue;
            ASSERT_TRUE(waitfor(prompt)) << prompt << "\n" << door.seen();
            send(keys);
        }
        ASSERT_TRUE(waitfor("Thank you for answering!")) << door.seen();
        EXPECT_EQ(finish(), 0);
        EXPECT_EQ(door.seen().find("What is your password?"), std::string::npos);
        EXPECT_EQ(door.seen().find("Are you male or female?"), std::string::npos);
    }
    std::string log() const { return t.read("bbs/orvanel.log"); }
};

} // namespace

TEST_F(EnigmaRun, ANewCallersVerdictsLandInEnigma) {
    const auto before = sqlrows(userdb(), "SELECT user_id, prop_name, prop_value FROM "
                                          "user_property WHERE prop_name NOT IN ('location', "
                                          "'birthdate') ORDER BY user_id, prop_name");
    interview();
    // The answers ENiGMA½ has fields for, in its own forms.
    EXPECT_EQ(property("location"), "Utrecht");
    EXPECT_EQ(property("birthdate"), "1981-04-17T00:00:00.000+00:00");
    EXPECT_EQ(property("sex"), "M");
    // Nothing else of anyone's.
    EXPECT_EQ(sqlrows(userdb(), "SELECT user_id, prop_name, prop_value FROM user_property "
                                "WHERE prop_name NOT IN ('location', 'birthdate') ORDER BY "
                                "user_id, prop_name"),
              before);
    // The upgrade (30 -> 100) is the group.
    EXPECT_EQ(groups(), (std::vector<std::string>{"users", "validated"}));
    // The report is in the sysop's private mail.
    EXPECT_EQ(sqlrows(msgdb(), "SELECT m.area_tag, m.to_user_name, m.from_user_name, "
                               "mm.meta_value FROM message m JOIN message_meta mm ON "
                               "mm.message_id = m.message_id AND mm.meta_name = "
                               "'local_to_user_id' WHERE m.message_id > 4"),
              std::vector<std::string>{"private_mail|ptester|ORVANEL|1"});
    EXPECT_NE(
        sqlvalue(msgdb(), "SELECT message FROM message WHERE message_id = 5").find("Good files"),
        std::string::npos);
    // The old values are in the log, to undo by hand.
    const std::string l = log();
    EXPECT_NE(l.find("ENiGMA\xAB user 4 changed: level 30 -> 100, city \"\" -> \"Utrecht\", "
                     "birth date 00-00-00 -> 17-04-81"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("mailed to the sysop in ENiGMA\xAB"), std::string::npos) << l;
    // The door's own record keeps every answer, the BBS's password none.
    UserBase users;
    ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
    User u{};
    ASSERT_TRUE(users.read(1, u));
    EXPECT_STREQ(u.name, "Marieke Jansen");
    EXPECT_EQ(text::fieldtext(u.address), "Main Street 1");
    EXPECT_EQ(text::fieldtext(u.password), "");
    EXPECT_EQ(u.level, 100);
}

TEST_F(EnigmaRun, AFailedBirthDateCheckTakesTheGroupAwayAndWarnsTheSysopThere) {
    interview();
    ASSERT_EQ(groups(), (std::vector<std::string>{"users", "validated"}));
    // Her fifth call: the check is due.
    {
        UserBase users;
        ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
        User u{};
        ASSERT_TRUE(users.read(1, u));
        u.timescalled = 4;
        ASSERT_TRUE(users.write(1, u));
    }
    start("N");
    ASSERT_TRUE(waitfor("(DD/MM/YY)")) << door.seen();
    send("01/01/50\r");
    ASSERT_TRUE(waitfor("Are you sure?")) << door.seen();
    send("Y");
    ASSERT_TRUE(waitfor("Your date didn't match your record!")) << door.seen();
    send("\r");
    ASSERT_TRUE(waitfor("No missing information found")) << door.seen();
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(groups(), std::vector<std::string>{"users"});
    // The birth date she had stays.
    EXPECT_EQ(property("birthdate"), "1981-04-17T00:00:00.000+00:00");
    EXPECT_EQ(sqlrows(msgdb(), "SELECT subject, to_user_name FROM message WHERE message_id > 5"),
              std::vector<std::string>{"User failed DOB-check!|ptester"});
    EXPECT_NE(log().find("ENiGMA\xAB user 4 changed: level 30 -> 10"), std::string::npos) << log();
}

TEST_F(EnigmaRun, ALockEnigmaHoldsCostsTheBbsItsChangesButTheRunEndsWell) {
    t.write("bbs/bbs.ini", BbsIni::defaulttext() +
                               "[host]\nkind = enigma\nroot = " + t.path("enigma") +
                               "\n[enigma]\nupgradegroup = validated\nbusytimeout = 0\n");
    HeldWriteLock users(userdb()), messages(msgdb());
    ASSERT_TRUE(users.ok() && messages.ok());
    interview();
    EXPECT_EQ(property("location"), "");
    EXPECT_EQ(groups(), std::vector<std::string>{"users"});
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT count(*) FROM message"), "4");
    const std::string l = log();
    EXPECT_NE(l.find("ENiGMA\xAB user 4 not changed ("), std::string::npos) << l;
    EXPECT_NE(l.find("database is locked"), std::string::npos) << l;
    EXPECT_NE(l.find("mail to the sysop in ENiGMA\xAB"), std::string::npos) << l;
}

TEST_F(EnigmaRun, ADropFileNamingSomeoneElseLeavesEnigmaAlone) {
    // User 4 is now somebody else: the door runs on its own record only.
    sql("UPDATE user SET user_name = 'anna' WHERE id = 4; UPDATE user_property SET prop_value "
        "= 'Anna Smit' WHERE user_id = 4 AND prop_name = 'real_name'");
    start("N");
    ASSERT_TRUE(waitfor("What is your address?")) << door.seen();
    door.finish();
    EXPECT_EQ(property("location"), "");
    EXPECT_EQ(groups(), std::vector<std::string>{"users"});
    EXPECT_NE(log().find("ENiGMA\xAB user 4 not read, and not written in this run: user 4 is "
                         "anna, not the caller"),
              std::string::npos)
        << log();
}
