// kind = enigma on copies of the databases a real ENiGMA½ 0.5.0-beta wrote,
// read back with sqlite3's own library: the caller found by the drop
// file's user id and name, only the changed properties written, the level
// as a group, the sysop's private mail as ENiGMA½ itself writes it, and a
// lock ENiGMA½ holds waited for only within the bound.
#include "bbsini.h"
#include "casetable.h"
#include "cp437.h"
#include "dropfile.h"
#include "enigmabbs.h"
#include "enigmafixture.h"
#include "enigmamail.h"
#include "makehostbbs.h"
#include "tempdir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace host;

namespace {

// 2 January 2027, 14:28:17 UTC: when oputil.js posted message 4.
std::time_t fixednow() {
    return 1798900097;
}

class EnigmaBbsTest : public ::testing::Test {
  protected:
    TempDir t;
    DropFile drop;
    HostCaller who;

    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        makeenigmaroot(t);
        std::string error;
        ASSERT_TRUE(readdropfile(enigmafixture("door32.sys"), 1, drop, &error)) << error;
        who = HostCaller{drop.recordnumber, drop.realname, drop.alias, &drop};
    }
    std::string userdb() const { return t.path("enigma/db/user.sqlite3"); }
    std::string msgdb() const { return t.path("enigma/db/message.sqlite3"); }

    std::unique_ptr<EnigmaBbs> bbs(const std::string& keys = "upgradegroup = validated\n") {
        t.write("bbs.ini", "[host]\nkind = enigma\nroot = enigma\n[enigma]\n" + keys);
        BbsIni ini;
        std::string error;
        EXPECT_TRUE(ini.load(t.path(), &error)) << error;
        EnigmaSettings s;
        EXPECT_TRUE(enigmasettings(ini, -1, s, &error)) << error;
        auto b = std::make_unique<EnigmaBbs>(s);
        b->now = fixednow;
        return b;
    }
    // Every row of the user base the door may touch, to see what changed.
    std::vector<std::string> everything() const {
        auto rows = sqlrows(userdb(), "SELECT user_id, prop_name, prop_value FROM user_property "
                                      "ORDER BY user_id, prop_name");
        for (auto& g : sqlrows(userdb(), "SELECT group_name, user_id FROM user_group_member "
                                         "ORDER BY user_id, group_name"))
            rows.push_back("group " + g);
        return rows;
    }
};

} // namespace

TEST_F(EnigmaBbsTest, TheRealDropFilesCallerIsReadFromTheRealUserBase) {
    EXPECT_EQ(who.recordnumber, 4);
    EXPECT_EQ(who.alias, "mjansen");
    BbsFields f;
    std::string error;
    ASSERT_TRUE(bbs()->read(who, f, &error)) << error;
    EXPECT_EQ(f.level, std::optional<std::uint16_t>(30)); // DOOR32.SYS line 8
    EXPECT_EQ(f.city, std::optional<std::string>("Utrecht"));
    ASSERT_TRUE(f.birthdate);
    EXPECT_EQ(f.birthdate->day, 15);
    EXPECT_EQ(f.birthdate->month, 3);
    EXPECT_EQ(f.birthdate->year, 70);
    EXPECT_EQ(f.sex, std::optional<std::uint8_t>(1)); // she answered M
    // ENiGMA½ has no street, zip code, country or phones.
    EXPECT_FALSE(f.address || f.zipcode || f.country || f.voicephone || f.dataphone);
    // Without an upgrade group the level is not the BBS's.
    ASSERT_TRUE(bbs("")->read(who, f, &error)) << error;
    EXPECT_FALSE(f.level);
    // A level no record holds is ignored, as the door's own record ignores
    // it, not cut to 65535 or 0.
    for (const long level : {70000L, -1L}) {
        drop.level = level;
        ASSERT_TRUE(bbs()->read(who, f, &error)) << error;
        EXPECT_FALSE(f.level) << level;
    }
}

TEST_F(EnigmaBbsTest, OnlyTheUserWhoseNameIsTheCallersIsRead) {
    struct Who {
        long id;
        std::string realname, alias;
    };
    const TestCase<Who, bool> cases[] = {
        {{4, "Marieke Jansen", "mjansen"}, true},
        {{4, "MARIEKE JANSEN", ""}, true}, // the real name property, case ignored
        {{4, "", "MJansen"}, true},        // the user name
        {{4, "mjansen", ""}, true},        // a drop file with the user name as real name
        {{4, "Karin Vos", "kvos"}, false}, // id 4 is not Karin
        {{2, "Marieke Jansen", "mjansen"}, false},
        {{99, "Marieke Jansen", "mjansen"}, false}, // no such user
        {{0, "Marieke Jansen", "mjansen"}, false},
        {{-1, "Marieke Jansen", "mjansen"}, false},
        {{4, "", ""}, false},
    };
    auto b = bbs();
    for (const auto& c : cases) {
        BbsFields f;
        std::string error;
        const HostCaller h{c.input.id, c.input.realname, c.input.alias, &drop};
        expectcase(b->read(h, f, &error), c);
        if (!c.expected) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST_F(EnigmaBbsTest, OnlyTheChangedPropertiesAndTheGroupChange) {
    auto b = bbs();
    BbsFields old;
    std::string error;
    ASSERT_TRUE(b->read(who, old, &error)) << error;
    auto before = everything();

    BbsFields changed;
    changed.level = 100;                    // the door's upgrade
    changed.city = "'s-Hertogenbosch \x82"; // CP437 é
    changed.sex = 2;
    ASSERT_TRUE(b->write(who, old, changed, &error)) << error;
    for (auto& row : before) {
        if (row == "4|location|Utrecht") row = "4|location|'s-Hertogenbosch \xC3\xA9";
        if (row == "4|sex|M") row = "4|sex|F";
    }
    before.push_back("group validated|4");
    auto after = everything();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);

    // Read back by the door as it was written.
    BbsFields now;
    ASSERT_TRUE(b->read(who, now, &error)) << error;
    EXPECT_EQ(now.city, changed.city);
    EXPECT_EQ(now.sex, std::optional<std::uint8_t>(2));

    // The birth-date check's downgrade takes the group away again, and
    // only that group.
    BbsFields up = now;
    up.level = 100;
    BbsFields down;
    down.level = 10;
    down.birthdate = Date{17, 4, 81};
    ASSERT_TRUE(b->write(who, up, down, &error)) << error;
    EXPECT_EQ(sqlrows(userdb(), "SELECT group_name FROM user_group_member WHERE user_id = 4"),
              std::vector<std::string>{"users"});
    EXPECT_EQ(sqlvalue(userdb(), "SELECT prop_value FROM user_property WHERE user_id = 4 AND "
                                 "prop_name = 'birthdate'"),
              "1981-04-17T00:00:00.000+00:00");
    // The sysop's groups are untouched.
    EXPECT_EQ(sqlrows(userdb(), "SELECT group_name FROM user_group_member WHERE user_id = 1 "
                                "ORDER BY group_name"),
              (std::vector<std::string>{"sysops", "users"}));
}

TEST_F(EnigmaBbsTest, ARecordThatIsNoLongerTheCallersIsNotWritten) {
    auto b = bbs();
    BbsFields old;
    std::string error;
    ASSERT_TRUE(b->read(who, old, &error)) << error;
    // While the door ran, the sysop renamed user 4 into someone else.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(userdb().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE user SET user_name = 'anna' WHERE id = 4; UPDATE user_property "
                           "SET prop_value = 'Anna Smit' WHERE user_id = 4 AND prop_name = "
                           "'real_name'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const auto before = everything();
    BbsFields changed;
    changed.level = 100;
    changed.city = "Zwolle";
    EXPECT_FALSE(b->write(who, old, changed, &error));
    EXPECT_NE(error.find("anna, not the caller"), std::string::npos) << error;
    EXPECT_EQ(everything(), before);
}

TEST_F(EnigmaBbsTest, ALockEnigmaHoldsFailsTheWriteWithinItsBoundAndAHangUpAtOnce) {
    BbsFields old;
    std::string error;
    ASSERT_TRUE(bbs()->read(who, old, &error)) << error;
    const auto before = everything();
    BbsFields changed;
    changed.city = "Zwolle";
    changed.level = 100;
    {
        HeldWriteLock lock(userdb());
        ASSERT_TRUE(lock.ok());
        // The door still reads while ENiGMA½ writes (WAL).
        BbsFields f;
        EXPECT_TRUE(bbs()->read(who, f, &error)) << error;
        // No time to wait: the write fails at once and writes nothing.
        EXPECT_FALSE(
            bbs("upgradegroup = validated\nbusytimeout = 0\n")->write(who, old, changed, &error));
        EXPECT_NE(error.find("locked"), std::string::npos) << error;
        // A minute to wait, but the caller hangs up: it ends at once.
        int hangup[2];
        ASSERT_EQ(::pipe(hangup), 0);
        ASSERT_EQ(::write(hangup[1], "x", 1), 1);
        t.write("bbs.ini", "[host]\nkind = enigma\nroot = enigma\n[enigma]\nbusytimeout = 60000\n");
        BbsIni ini;
        ASSERT_TRUE(ini.load(t.path(), &error)) << error;
        EnigmaSettings s;
        ASSERT_TRUE(enigmasettings(ini, hangup[0], s, &error)) << error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(EnigmaBbs(s).write(who, old, changed, &error));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        ::close(hangup[0]);
        ::close(hangup[1]);
        // The sysop's mail likewise, when the message base is held.
        HeldWriteLock msglock(msgdb());
        ASSERT_TRUE(msglock.ok());
        EXPECT_EQ(bbs("busytimeout = 0\n")->mailsysop(who, "ORVANEL", "s", "b", &error),
                  HostBbs::Mail::failed);
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT count(*) FROM message"), "4");
    // Once the lock is gone the same write goes through.
    EXPECT_TRUE(bbs()->write(who, old, changed, &error)) << error;
}

TEST_F(EnigmaBbsTest, TheUuidIsEnigmasOwnForTheMessageOputilPosted) {
    // Message 4 of the fixture, posted by oputil.js mb post at 14:28:17.
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT message_uuid FROM message WHERE message_id = 4"),
              enigmamessageuuid("private_mail", enigmauuidtime(fixednow()),
                                "New caller: Marieke Jansen",
                                "ORVANEL report: new caller Marieke Jansen (mjansen) answered the "
                                "interview.\nCity: Utrecht, zip 1234 AB.\n"));
    EXPECT_EQ(enigmauuidtime(fixednow()), "02 Jan 27  14:28:17");
    EXPECT_EQ(enigmatimestamp(fixednow()), "2027-01-02T14:28:17.000+00:00");
}

TEST_F(EnigmaBbsTest, TheSysopsMailIsAPrivateMessageAsEnigmaWritesOne) {
    std::string error;
    const std::string body = "New caller Marieke Jansen\r\nCaf\x82 owner\r\n\r\n";
    ASSERT_EQ(bbs()->mailsysop(who, "ORVANEL", "New caller: Marieke Jansen", body, &error),
              HostBbs::Mail::sent)
        << error;
    const auto rows = sqlrows(msgdb(), "SELECT area_tag, reply_to_message_id, to_user_name, "
                                       "from_user_name, subject, hex(message), modified_timestamp "
                                       "FROM message WHERE message_id = 5");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "private_mail|0|ptester|ORVANEL|New caller: Marieke Jansen|" +
                           sqlvalue(msgdb(), "SELECT hex('New caller Marieke Jansen' || "
                                             "char(13, 10) || 'Caf' || char(233) || ' owner')") +
                           "|2027-01-02T14:28:17.000+00:00");
    // Addressed to user 1 the way ENiGMA½ finds a user's private mail.
    EXPECT_EQ(sqlrows(msgdb(), "SELECT meta_category, meta_name, meta_value FROM message_meta "
                               "WHERE message_id = 5"),
              std::vector<std::string>{"System|local_to_user_id|1"});
    // In the full-text index through the base's own triggers.
    EXPECT_EQ(sqlrows(msgdb(), "SELECT docid FROM message_fts WHERE message_fts MATCH 'owner'"),
              std::vector<std::string>{"5"});
    // Its UUID is the one ENiGMA½ would give it.
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT message_uuid FROM message WHERE message_id = 5"),
              enigmamessageuuid("private_mail", enigmauuidtime(fixednow()),
                                "New caller: Marieke Jansen", body));

    // Another sysop, by id.
    ASSERT_EQ(bbs("sysop = 2\n")->mailsysop(who, "ORVANEL", "Second", "text", &error),
              HostBbs::Mail::sent)
        << error;
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT to_user_name FROM message WHERE message_id = 6"), "kvos");
    // A sysop id with no user is a failure, and nothing is posted.
    EXPECT_EQ(bbs("sysop = 42\n")->mailsysop(who, "ORVANEL", "Third", "text", &error),
              HostBbs::Mail::failed);
    EXPECT_NE(error.find("no user 42"), std::string::npos) << error;
    EXPECT_EQ(sqlvalue(msgdb(), "SELECT count(*) FROM message"), "6");
}

TEST(EnigmaDates, BirthDatesBothWays) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const TestCase<std::string, std::string> back[] = {
        {"1970-03-15T00:00:00.000+00:00", "15-03-70"},
        {"2005-01-09T00:00:00.000+01:00", "09-01-05"},
        {"", "00-00-00"},
        {"Invalid date", "00-00-00"},
        {"1970-13-15", "00-00-00"},
        {"1970-03-1", "00-00-00"},
    };
    for (const auto& c : back) {
        const Date d = enigmadate(c.input);
        char s[16];
        std::snprintf(s, sizeof s, "%02u-%02u-%02u", d.day, d.month, d.year);
        expectcase(std::string(s), c);
    }
    // Two digits: this century up to this year, else the last.
    struct Out {
        Date d;
        int year;
    };
    const TestCase<Out, std::string> out[] = {
        {{{17, 4, 81}, 2027}, "1981-04-17T00:00:00.000+00:00"},
        {{{9, 1, 5}, 2027}, "2005-01-09T00:00:00.000+00:00"},
        {{{1, 1, 27}, 2027}, "2027-01-01T00:00:00.000+00:00"},
        {{{1, 1, 28}, 2027}, "1928-01-01T00:00:00.000+00:00"},
        {{{0, 0, 0}, 2027}, ""},
        {{{31, 13, 70}, 2027}, ""},
    };
    for (const auto& c : out)
        EXPECT_EQ(enigmabirthdate(c.input.d, c.input.year), c.expected) << c.expected;
}

TEST(EnigmaSettingsTest, WrongSettingsAreRefusedWithTheirKey) {
    TempDir t;
    const TestCase<std::string, std::string> cases[] = {
        {"upgradegroup = valid ated\n", "upgradegroup"},
        {"upgradegroup = a;b\n", "upgradegroup"},
        {"sysop = 0\n", "sysop"},
        {"sysop = one\n", "sysop"},
        {"busytimeout = 60001\n", "busytimeout"},
        {"busytimeout = -1\n", "busytimeout"},
        {"upgradegroup = validated\nsysop = 3\nbusytimeout = 0\n", ""},
    };
    for (const auto& c : cases) {
        t.write("bbs.ini", "[host]\nkind = enigma\nroot = /opt/enigma-bbs\n[enigma]\n" + c.input);
        BbsIni ini;
        std::string error;
        ASSERT_TRUE(ini.load(t.path(), &error)) << error;
        const auto made = makehostbbs(ini, -1, &error);
        EXPECT_EQ(made == nullptr, !c.expected.empty()) << c.input;
        if (made) {
            EXPECT_STREQ(made->name(), "ENiGMA\xAB");
        } else {
            EXPECT_NE(error.find("[enigma] " + c.expected), std::string::npos) << error;
        }
    }
    // The databases are in ROOT/db unless db names them.
    t.write("bbs.ini", "[host]\nkind = enigma\nroot = /opt/enigma-bbs\n[enigma]\ndb = /srv/edb\n");
    BbsIni ini;
    ASSERT_TRUE(ini.load(t.path()));
    EnigmaSettings s;
    ASSERT_TRUE(enigmasettings(ini, -1, s, nullptr));
    EXPECT_EQ(s.dbdir, "/srv/edb");
    EXPECT_EQ(s.sysop, 1);
    EXPECT_EQ(s.busyms, 5000);
}

TEST_F(EnigmaBbsTest, AMissingDatabaseIsAFailureAndNoneIsMade) {
    std::filesystem::remove(userdb());
    BbsFields f;
    std::string error;
    EXPECT_FALSE(bbs()->read(who, f, &error));
    EXPECT_NE(error.find("user.sqlite3"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(userdb()));
}
