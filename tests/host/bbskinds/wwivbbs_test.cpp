// kind = wwiv on copies of the files the real WWIV 5.9 wrote: the caller's
// user.lst record read, the fields a run changed written into it and
// nothing else, nothing at all into a record that is not the caller's, the
// lock WWIV takes respected, and the sysop's mail handed to wwivutil as
// WWIV's own tool takes it (a recording program at the configured path).
#include "bbsini.h"
#include "casetable.h"
#include "dropfile.h"
#include "fileio.h"
#include "makehostbbs.h"
#include "otherlock.h"
#include "tempdir.h"
#include "wwivbbs.h"
#include "wwivrecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;

#ifndef ORV_WWIV_FIXTURES
#error ORV_WWIV_FIXTURES names tests/fixtures/wwiv
#endif

namespace {

namespace fs = std::filesystem;

const std::string fixtures = ORV_WWIV_FIXTURES;

class WwivTest : public ::testing::Test {
  protected:
    TempDir t;
    std::string root, userlst;
    BbsIni ini;

    void SetUp() override {
        root = t.path("wwiv");
        fs::create_directories(root + "/data");
        fs::copy_file(fixtures + "/config.json", root + "/config.json");
        fs::copy_file(fixtures + "/data/user.lst", root + "/data/user.lst");
        fs::copy_file(fixtures + "/data/names.lst", root + "/data/names.lst");
        userlst = root + "/data/user.lst";
        ini.hostkind = "wwiv";
        ini.hostroot = root;
        recorder(0, "");
    }

    // A stand-in for wwivutil at root/wwivutil: it keeps its working
    // directory, its arguments (one a line) and the text of the file it is
    // given last, prints said and exits with status.
    void recorder(int status, const std::string& said) {
        const std::string tool = root + "/wwivutil";
        t.write("wwiv/wwivutil", "#!/bin/sh\n"
                                 "pwd > '" +
                                     t.path("cwd") +
                                     "'\n"
                                     "printf '%s\\n' \"$0\" > '" +
                                     t.path("argv") +
                                     "'\n"
                                     "for a; do printf '%s\\n' \"$a\" >> '" +
                                     t.path("argv") +
                                     "'; last=$a; done\n"
                                     "cat \"$last\" > '" +
                                     t.path("text") +
                                     "'\n"
                                     "printf '%s' '" +
                                     said +
                                     "'\n"
                                     "exit " +
                                     std::to_string(status) + "\n");
        ::chmod(tool.c_str(), 0700);
    }

    std::unique_ptr<HostBbs> open() {
        std::string error;
        auto bbs = makehostbbs(ini, -1, &error);
        EXPECT_TRUE(bbs) << error;
        return bbs;
    }

    // The caller as the real BBS named them in a drop file it wrote.
    static HostCaller dropcaller(const std::string& name, DropFile& drop) {
        std::string error;
        EXPECT_TRUE(readdropfile(fixtures + "/" + name, 1, drop, &error)) << error;
        return HostCaller{drop.recordnumber, drop.realname, drop.alias, &drop};
    }
    static HostCaller caller(long number, std::string realname, std::string alias) {
        return HostCaller{number, std::move(realname), std::move(alias), nullptr};
    }
    std::string bytes() const { return readfile(userlst); }
};

// The bytes of a and b that differ, as [first, last] runs.
std::vector<std::pair<std::size_t, std::size_t>> differences(const std::string& a,
                                                             const std::string& b) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        if (!out.empty() && out.back().second + 1 == i)
            out.back().second = i;
        else
            out.emplace_back(i, i);
    }
    return out;
}

} // namespace

// The reader the tests check with reads the real BBS's records as
// wwivutil's own trace of them shows (wwivutil-acs-user1.txt, -user3.txt).
TEST_F(WwivTest, TheIndependentReaderSeesTheRealRecordsAsWwivDoes) {
    const std::string all = bytes();
    ASSERT_EQ(all.size(), 4 * wwivreclen);
    const std::string trace1 = readfile(fixtures + "/wwivutil-acs-user1.txt");
    const std::string trace3 = readfile(fixtures + "/wwivutil-acs-user3.txt");
    for (const char* seen :
         {"'255(id:1)", "'255(id:4)", "'WILLEM SYSOP(id:10)", "'Willem De Boer(id:13)",
          "'1 Main St(id:34)", "'New York(id:37)", "'NY(id:40)", "'10001(id:43)",
          "'555-123-4567(id:46)", "'77(id:52)", "'04/05/65(id:55)"})
        EXPECT_NE(trace1.find(seen), std::string::npos) << seen;
    const WwivUserrecHead sysop = wwivuser(all, 1);
    EXPECT_EQ(wwivtext(sysop.name), "WILLEM SYSOP");
    EXPECT_EQ(wwivtext(sysop.realname), "Willem De Boer");
    EXPECT_EQ(sysop.sl, 255);
    EXPECT_EQ(sysop.dsl, 255);
    EXPECT_EQ(wwivtext(sysop.street), "1 Main St");
    EXPECT_EQ(wwivtext(sysop.city), "New York");
    EXPECT_EQ(wwivtext(sysop.state), "NY");
    EXPECT_EQ(wwivtext(sysop.zipcode), "10001");
    EXPECT_EQ(wwivtext(sysop.phone), "555-123-4567");
    EXPECT_EQ(sysop.sex, 77);
    EXPECT_EQ(sysop.month, 4);
    EXPECT_EQ(sysop.day, 5);
    EXPECT_EQ(sysop.year, 65);

    for (const char* seen : {"'10(id:1)", "'0(id:4)", "'PETER SMIT(id:10)", "'Peter Smit(id:13)",
                             "'1 Test St(id:34)", "'555-111-2222(id:46)", "'03/15/70(id:55)"})
        EXPECT_NE(trace3.find(seen), std::string::npos) << seen;
    const WwivUserrecHead peter = wwivuser(all, 3);
    EXPECT_EQ(wwivtext(peter.name), "PETER SMIT");
    EXPECT_EQ(wwivtext(peter.realname), "Peter Smit");
    EXPECT_EQ(peter.sl, 10);
    EXPECT_EQ(peter.dsl, 0);
    EXPECT_EQ(wwivtext(peter.street), "1 Test St");
    EXPECT_EQ(wwivtext(peter.phone), "555-111-2222");
    EXPECT_EQ(peter.month, 3);
    EXPECT_EQ(peter.day, 15);
    EXPECT_EQ(peter.year, 70);
    // Record 0 is no one's.
    EXPECT_EQ(wwivuser(all, 0).name[0], 0);
}

TEST_F(WwivTest, TheCallerBothDropFilesNameIsReadFromTheirRecord) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    EXPECT_STREQ(bbs->name(), "WWIV");
    for (const char* file : {"drop-stdio/chain.txt", "drop-stdio/door32.sys",
                             "drop-door32-socket/chain.txt", "drop-door32-socket/door32.sys"}) {
        DropFile drop;
        const HostCaller who = dropcaller(file, drop);
        EXPECT_EQ(who.recordnumber, 2) << file;
        BbsFields f;
        std::string error;
        ASSERT_TRUE(bbs->read(who, f, &error)) << file << ": " << error;
        EXPECT_EQ(f.level, std::optional<std::uint16_t>(10));
        EXPECT_EQ(f.address, std::optional<std::string>("1 Test St"));
        EXPECT_EQ(f.city, std::optional<std::string>("New York"));
        EXPECT_EQ(f.zipcode, std::optional<std::string>("10001"));
        EXPECT_EQ(f.country, std::optional<std::string>("USA"));
        EXPECT_EQ(f.voicephone, std::optional<std::string>("555-111-2222"));
        EXPECT_EQ(f.dataphone, std::optional<std::string>(""));
        ASSERT_TRUE(f.birthdate);
        EXPECT_EQ(f.birthdate->day, 15);
        EXPECT_EQ(f.birthdate->month, 3);
        EXPECT_EQ(f.birthdate->year, 70);
        EXPECT_EQ(f.sex, std::optional<std::uint8_t>(1));
    }
    // The sysop, named by their handle only, the case of a caller's typing.
    BbsFields f;
    std::string error;
    ASSERT_TRUE(bbs->read(caller(1, "", "Willem Sysop"), f, &error)) << error;
    EXPECT_EQ(f.level, std::optional<std::uint16_t>(255));
    EXPECT_EQ(f.birthdate->year, 65);
}

// A record the drop file names that is not the caller's is neither read
// nor written: user.lst stays byte for byte as it was.
TEST_F(WwivTest, ARecordThatIsNotTheCallersIsNeitherReadNorWritten) {
    std::string deleted = bytes();
    deleted[3 * wwivreclen + 576] |= 0x01; // PETER SMIT deleted (inact)
    const std::string before = bytes();
    struct Case {
        HostCaller who;
        bool deletedfile;
        const char* why;
    };
    const Case cases[] = {
        {caller(3, "Anna De Vries", "ANNA DE VRIES"), false, "its name is \"PETER SMIT\""},
        {caller(3, "Peter Smith", "PETER SMIT"), false, "its real name is \"Peter Smit\""},
        {caller(3, "", "PETER SMI"), false, "its name is"},
        {caller(3, "", ""), false, "names no caller"},
        {caller(0, "", "WILLEM SYSOP"), false, "record 0 of user.lst is unused"},
        {caller(-1, "Peter Smit", "PETER SMIT"), false, "is no user's"},
        {caller(4, "Peter Smit", "PETER SMIT"), false, "has no user 4 (3 users)"},
        {caller(3, "Peter Smit", "PETER SMIT"), true, "deleted user"},
    };
    BbsFields change;
    change.level = 50;
    change.city = "Utrecht";
    for (const Case& c : cases) {
        t.write("wwiv/data/user.lst", c.deletedfile ? deleted : before);
        auto bbs = open();
        ASSERT_TRUE(bbs);
        BbsFields f;
        std::string error;
        EXPECT_FALSE(bbs->read(c.who, f, &error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(bbs->write(c.who, f, change, &error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(bytes(), c.deletedfile ? deleted : before) << c.why;
    }
}

// Only the bytes of the fields the run changed change; WWIV reads them as
// the door meant them.
TEST_F(WwivTest, OnlyTheChangedFieldsChangeAndWwivReadsThemBack) {
    auto wwiv =
        std::make_unique<WwivBbs>(wwiv::Config{root + "/data", 1024}, root, root + "/wwivutil", -1);
    wwiv->thisyear = [] { return 2027; };
    DropFile drop;
    const HostCaller who = dropcaller("drop-stdio/chain.txt", drop);
    BbsFields old;
    ASSERT_TRUE(wwiv->read(who, old, nullptr));
    const std::string before = bytes();

    BbsFields changed;
    changed.level = 20;
    changed.city = "Utrecht";
    changed.birthdate = Date{17, 4, 81};
    changed.sex = 2;
    std::string error;
    ASSERT_TRUE(wwiv->write(who, old, changed, &error)) << error;
    const std::string after = bytes();
    ASSERT_EQ(after.size(), before.size());
    const std::size_t at = 2 * wwivreclen;
    // sl, the city's bytes, the gender and the birth date's three bytes
    // (15-03-70 -> 17-04-81), nothing else.
    for (const auto& [first, last] : differences(before, after)) {
        const std::size_t off = first - at;
        const bool inside = (off >= 116 && last - at < 116 + 31) || off == 496 || off == 584 ||
                            (off >= 630 && last - at <= 632);
        EXPECT_TRUE(first >= at && inside) << "bytes " << first << "-" << last << " changed";
    }
    const WwivUserrecHead anna = wwivuser(after, 2);
    EXPECT_EQ(anna.sl, 20);
    EXPECT_EQ(anna.dsl, 0) << "the transfer level is the sysop's";
    EXPECT_EQ(wwivtext(anna.city), "Utrecht");
    EXPECT_EQ(std::string(anna.city + 8, 23), std::string(23, '\0')) << "the rest of the field";
    EXPECT_EQ(wwivtext(anna.state), "NY");
    EXPECT_EQ(wwivtext(anna.street), "1 Test St");
    EXPECT_EQ(anna.sex, 'F');
    EXPECT_EQ(anna.month, 4);
    EXPECT_EQ(anna.day, 17);
    EXPECT_EQ(anna.year, 81);
    // The other records are as they were.
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at + wwivreclen), before.substr(at + wwivreclen));

    // A caller born in this century: WWIV counts the years from 1900.
    changed = BbsFields{};
    changed.birthdate = Date{2, 1, 5};
    ASSERT_TRUE(wwiv->write(who, old, changed, &error)) << error;
    EXPECT_EQ(wwivuser(bytes(), 2).year, 105);
    BbsFields again;
    ASSERT_TRUE(wwiv->read(who, again, nullptr));
    EXPECT_EQ(again.birthdate->year, 5);
    EXPECT_EQ(again.birthdate->month, 1);
}

// Each field keeps to its capacity; a level WWIV cannot hold writes
// nothing (255 would be the sysop's).
TEST_F(WwivTest, ATextIsCutToItsWwivFieldAndALevelAbove255WritesNothing) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const HostCaller who = caller(3, "Peter Smit", "PETER SMIT");
    BbsFields old;
    ASSERT_TRUE(bbs->read(who, old, nullptr));
    const std::string before = bytes();
    BbsFields changed;
    changed.address = std::string(200, 'a');
    changed.country = "Netherlands";
    changed.zipcode = "1234567890123";
    changed.voicephone = "+31-30-123456789";
    std::string error;
    ASSERT_TRUE(bbs->write(who, old, changed, &error)) << error;
    const std::string after = bytes();
    const WwivUserrecHead peter = wwivuser(after, 3);
    EXPECT_EQ(wwivtext(peter.street), std::string(30, 'a'));
    EXPECT_EQ(peter.street[30], 0);
    EXPECT_EQ(wwivtext(peter.city), "New York") << "the next field";
    EXPECT_EQ(wwivtext(peter.country), "Net");
    EXPECT_EQ(wwivtext(peter.zipcode), "1234567890");
    EXPECT_EQ(wwivtext(peter.phone), "+31-30-12345");
    EXPECT_EQ(wwivtext(peter.dataphone), "") << "the next field";
    EXPECT_EQ(wwivtext(peter.pw), wwivtext(wwivuser(before, 3).pw));

    const std::string cut = after;
    changed = BbsFields{};
    changed.level = 300;
    changed.city = "Zwolle";
    EXPECT_FALSE(bbs->write(who, old, changed, &error));
    EXPECT_NE(error.find("level 300"), std::string::npos) << error;
    EXPECT_EQ(bytes(), cut);
}

// Between the read at the start and the write at the end the record
// became someone else's: nothing is written.
TEST_F(WwivTest, TheNameIsCheckedAgainUnderTheLockBeforeTheWrite) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const HostCaller who = caller(3, "Peter Smit", "PETER SMIT");
    BbsFields old;
    ASSERT_TRUE(bbs->read(who, old, nullptr));
    std::string other = bytes();
    std::memcpy(other.data() + 3 * wwivreclen, "KLAAS\0\0\0\0\0", 10);
    t.write("wwiv/data/user.lst", other);
    BbsFields changed;
    changed.level = 20;
    std::string error;
    EXPECT_FALSE(bbs->write(who, old, changed, &error));
    EXPECT_NE(error.find("not the caller any more"), std::string::npos) << error;
    EXPECT_EQ(bytes(), other);
}

// WWIV's File::Open flocks user.lst whole (LOCK_EX) while it reads or
// writes a record: while it holds it, the door waits, and at the limit
// writes nothing.
TEST_F(WwivTest, WhileWwivHoldsItsLockOnUserLstTheDoorWritesNothing) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const HostCaller who = caller(2, "Anna De Vries", "ANNA DE VRIES");
    BbsFields old;
    ASSERT_TRUE(bbs->read(who, old, nullptr));
    const std::string before = bytes();
    const int held = ::open(userlst.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    HeldTooLong waiter;
    fileio::setlockwaiter(&waiter);
    BbsFields changed;
    changed.level = 20;
    std::string error;
    EXPECT_FALSE(bbs->write(who, old, changed, &error));
    BbsFields f;
    std::string readerror;
    EXPECT_FALSE(bbs->read(who, f, &readerror));
    fileio::setlockwaiter(nullptr);
    ::close(held);
    EXPECT_NE(error.find("held the lock"), std::string::npos) << error;
    EXPECT_NE(readerror.find("held the lock"), std::string::npos) << readerror;
    EXPECT_EQ(bytes(), before);
    // Once WWIV lets go, the write goes through.
    EXPECT_TRUE(bbs->write(who, old, changed, &error)) << error;
    EXPECT_EQ(wwivuser(bytes(), 2).sl, 20);
}

// The mail is wwivutil's email add as the real BBS took it
// (wwivutil-email.txt): in the BBS directory, from the caller's user
// number to user 1, the text in a file with LF line ends, removed after.
TEST_F(WwivTest, TheSysopsMailIsWwivutilEmailAddInTheBbsDirectory) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    fs::create_directories(t.path("door/node1"));
    CurrentDir here(t.path("door/node1"));
    const HostCaller who = caller(3, "Peter Smit", "PETER SMIT");
    std::string error;
    const HostBbs::Mail sent =
        bbs->mailsysop(who, "ORVANEL", "New caller: Peter Smit\x1b[1m",
                       "Report for Peter Smit\r\nCity: New York\rZip: 10001\n\x1a", &error);
    ASSERT_EQ(sent, HostBbs::Mail::sent) << error;
    EXPECT_EQ(t.read("argv"), root +
                                  "/wwivutil\nemail\nadd\n--title=New caller: Peter Smit [1m\n"
                                  "--from_usernum=3\n--to=1\n" +
                                  t.path("door/node1/wwivmail.txt") + "\n");
    EXPECT_EQ(t.read("cwd"), root + "\n");
    EXPECT_EQ(t.read("text"), "Report for Peter Smit\nCity: New York\nZip: 10001\n");
    EXPECT_FALSE(fs::exists(t.path("door/node1/wwivmail.txt")));

    // A title longer than WWIV's 71 characters is cut.
    ASSERT_EQ(bbs->mailsysop(who, "", std::string(100, 'x'), "x", &error), HostBbs::Mail::sent);
    EXPECT_NE(t.read("argv").find("--title=" + std::string(71, 'x') + "\n"), std::string::npos);
}

TEST_F(WwivTest, AWwivutilThatFailsLeavesTheMailUnsentWithWhatItSaid) {
    ini.hostsections["wwiv"]["wwivutil"] = "bin/mailtool";
    fs::create_directories(root + "/bin");
    recorder(1, "Error opening email message area.");
    fs::rename(root + "/wwivutil", root + "/bin/mailtool");
    auto bbs = open();
    ASSERT_TRUE(bbs);
    fs::create_directories(t.path("node1"));
    CurrentDir here(t.path("node1"));
    std::string error;
    EXPECT_EQ(
        bbs->mailsysop(caller(3, "Peter Smit", "PETER SMIT"), "ORVANEL", "Report", "text", &error),
        HostBbs::Mail::failed);
    EXPECT_EQ(error, "mailtool exited with status 1: Error opening email message area.");
    EXPECT_EQ(t.read("argv").rfind(root + "/bin/mailtool\nemail\nadd\n", 0), 0u) << t.read("argv");
    EXPECT_FALSE(fs::exists(t.path("node1/wwivmail.txt")));
    // No user number to send it from.
    EXPECT_EQ(bbs->mailsysop(caller(-1, "Peter Smit", ""), "ORVANEL", "Report", "text", &error),
              HostBbs::Mail::failed);
}

TEST_F(WwivTest, SettingsThatCannotWorkAreSaidAtTheStart) {
    struct Case {
        const char* config; // config.json's text; null: as the BBS wrote it
        const char* tool;   // [wwiv] wwivutil; null: not given
        const char* why;
    };
    const Case cases[] = {
        {"{", nullptr, "is no JSON"},
        {R"({"config": {"datadir": "data"}})", nullptr, "no \"userreclen\""},
        {R"({"config": {"datadir": "data", "userreclen": 600}})", nullptr, "\"userreclen\" 600"},
        {R"({"config": {"userreclen": 1024}})", nullptr, "no \"datadir\""},
        {nullptr, "nowhere/wwivutil", "nowhere/wwivutil cannot be run"},
    };
    const std::string config = readfile(root + "/config.json");
    for (const Case& c : cases) {
        t.write("wwiv/config.json", c.config ? c.config : config);
        BbsIni i = ini;
        if (c.tool) i.hostsections["wwiv"]["wwivutil"] = c.tool;
        std::string error;
        EXPECT_FALSE(makehostbbs(i, -1, &error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    fs::remove(root + "/config.json");
    std::string error;
    EXPECT_FALSE(makehostbbs(ini, -1, &error));
    EXPECT_NE(error.find("config.json"), std::string::npos) << error;
}
