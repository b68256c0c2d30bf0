// Synchronet under the door, on copies of files Synchronet's own makeuser
// and smbutil wrote (tests/fixtures/synchronet): the caller's user.tab
// record read and changed, read back here by a parse of its own; the level
// handed back in DOOR.SYS or MODUSER.DAT; the mail by a recording program
// at smbutil's path.
#include "synchronetbbs.h"

#include "bbsini.h"
#include "casetable.h"
#include "dropfile.h"
#include "droptexts.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using namespace host;
namespace fs = std::filesystem;

#ifndef SYNCHRONET_FIXTURE
#error SYNCHRONET_FIXTURE names the directory of files Synchronet wrote
#endif

namespace {

// The fields of record n (1-based) of a user.tab: 1000-byte records, TAB
// after each field, TABs padding the rest (no fields: the empty ones at the
// end are left off).
std::vector<std::string> tabfields(const std::string& base, long n) {
    const std::string record = base.substr((n - 1) * 1000, 1000);
    std::vector<std::string> out;
    std::istringstream in(record.substr(0, 999));
    std::string f;
    while (std::getline(in, f, '\t'))
        out.push_back(f);
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

class SynchronetBbs : public ::testing::Test {
  protected:
    TempDir t;
    std::string root, usertab, original;

    void SetUp() override {
        root = t.path("sbbs");
        fs::create_directories(root + "/data/user");
        fs::create_directories(root + "/node1");
        fs::copy(SYNCHRONET_FIXTURE "/data", root + "/data",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        usertab = root + "/data/user/user.tab";
        ::chmod(usertab.c_str(), 0600);
        original = readfile(usertab);
        ASSERT_EQ(original.size(), 3000u);
    }

    std::unique_ptr<HostBbs> open(const std::string& extra = "") {
        fs::create_directories(t.path("door"));
        t.write("door/bbs.ini", "[host]\nkind = synchronet\nroot = " + root + "\n" + extra);
        BbsIni ini;
        std::string error;
        EXPECT_TRUE(ini.load(t.path("door"), &error)) << error;
        auto bbs = makesynchronet(ini, -1, &error);
        EXPECT_TRUE(bbs) << error;
        return bbs;
    }

    // A drop file Synchronet wrote in node1 for the caller, read as the
    // door reads it.
    DropFile drop(const std::string& file, const std::string& text) {
        t.write("sbbs/node1/" + file, text);
        DropFile d;
        std::string error;
        EXPECT_TRUE(readdropfile(root + "/node1/" + file, 0, d, &error)) << error;
        return d;
    }
    DropFile doorsys(const DropCaller& c) { return drop("DOOR.SYS", droptext(doorsyslines(c))); }
    DropFile door32(const DropCaller& c) { return drop("DOOR32.SYS", droptext(door32lines(c))); }

    static HostCaller who(const DropFile& d) {
        return HostCaller{d.recordnumber, d.realname, d.alias, &d};
    }
};

DropCaller anna() {
    DropCaller c;
    c.name = "Anna de Vries";
    c.alias = "annavr";
    c.record = 2;
    c.level = 50;
    return c;
}

} // namespace

TEST_F(SynchronetBbs, EachUserMakeuserMadeIsReadAsItWasTyped) {
    struct Expect {
        DropCaller caller;
        std::string address, city, zip, phone;
        Date birth;
        std::uint8_t sex;
    };
    DropCaller sysop;
    sysop.name = "Willem De Boer", sysop.alias = "Sysop", sysop.record = 1, sysop.level = 90;
    DropCaller peter;
    peter.name = "Peter Smit", peter.alias = "psmit", peter.record = 3;
    // The values of makeuser.txt's commands.
    const Expect users[] = {
        {sysop, "1 Main St", "New York, NY", "10001", "555-123-4567", {5, 4, 65}, 1},
        {anna(), "Teststraat 1", "Utrecht", "1234 AB", "030-1112223", {15, 3, 70}, 2},
        {peter, "1 Test St", "New York, NY", "10001", "555-111-2222", {21, 7, 82}, 1},
    };
    auto bbs = open();
    ASSERT_TRUE(bbs);
    for (const Expect& e : users) {
        SCOPED_TRACE(e.caller.name);
        const DropFile d = doorsys(e.caller);
        BbsFields f;
        std::string error;
        ASSERT_TRUE(bbs->read(who(d), f, &error)) << error;
        const auto theirs = tabfields(original, e.caller.record);
        EXPECT_EQ(f.level, e.caller.level);
        EXPECT_EQ(theirs[49], std::to_string(e.caller.level)); // the record agrees
        EXPECT_EQ(f.address, e.address);
        EXPECT_EQ(theirs[8], e.address);
        EXPECT_EQ(f.city, e.city);
        EXPECT_EQ(f.zipcode, e.zip);
        EXPECT_EQ(f.voicephone, e.phone);
        ASSERT_TRUE(f.birthdate);
        EXPECT_EQ(f.birthdate->day, e.birth.day);
        EXPECT_EQ(f.birthdate->month, e.birth.month);
        EXPECT_EQ(f.birthdate->year, e.birth.year);
        EXPECT_EQ(f.sex, e.sex);
        // Synchronet has no country and one phone.
        EXPECT_FALSE(f.country);
        EXPECT_FALSE(f.dataphone);
    }
    // A drop file's level no record holds is ignored, as the door's own
    // record ignores it, not cut to 65535.
    DropCaller odd = anna();
    odd.level = 70000;
    const DropFile d = doorsys(odd);
    BbsFields f;
    std::string error;
    ASSERT_TRUE(bbs->read(who(d), f, &error)) << error;
    EXPECT_FALSE(f.level);
}

TEST_F(SynchronetBbs, ARecordThatIsNotTheCallersIsNeitherReadNorWritten) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    DropCaller c = anna();
    c.name = "Peter Smit", c.alias = "psmit"; // user 2 is Anna
    const DropFile d = doorsys(c);
    const std::string doorsystext = readfile(d.path);
    BbsFields f;
    std::string error;
    EXPECT_FALSE(bbs->read(who(d), f, &error));
    EXPECT_NE(error.find("annavr"), std::string::npos) << error;
    BbsFields changed;
    changed.city = "Amersfoort";
    changed.level = 20;
    EXPECT_FALSE(bbs->write(who(d), f, changed, &error));
    EXPECT_EQ(readfile(usertab), original);
    EXPECT_EQ(readfile(d.path), doorsystext);
    // A number past the last record, or none.
    c = anna();
    c.record = 4;
    const DropFile past = doorsys(c);
    EXPECT_FALSE(bbs->read(who(past), f, &error));
    EXPECT_NE(error.find("no user 4"), std::string::npos) << error;
    EXPECT_EQ(readfile(usertab), original);
}

TEST_F(SynchronetBbs, OnlyTheFieldsARunChangedAreWrittenInTheCallersRecord) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const DropFile d = doorsys(anna());
    BbsFields old;
    std::string error;
    ASSERT_TRUE(bbs->read(who(d), old, &error)) << error;
    BbsFields changed;
    changed.city = "Amersfoort";
    changed.address = "A much longer street name than there was, 12";
    changed.birthdate = Date{17, 4, 81};
    ASSERT_TRUE(bbs->write(who(d), old, changed, &error)) << error;

    const std::string now = readfile(usertab);
    ASSERT_EQ(now.size(), 3000u);
    EXPECT_EQ(now.substr(0, 1000), original.substr(0, 1000));
    EXPECT_EQ(now.substr(2000), original.substr(2000));
    EXPECT_EQ(now[1999], '\n');
    auto was = tabfields(original, 2);
    auto is = tabfields(now, 2);
    EXPECT_EQ(is[9], "Amersfoort");
    EXPECT_EQ(is[8], "A much longer street name than"); // Synchronet keeps 30
    EXPECT_EQ(is[12], "19810417");                      // as Synchronet writes it now
    // Every other field as makeuser wrote it.
    was[8] = is[8], was[9] = is[9], was[12] = is[12];
    EXPECT_EQ(is, was);

    // What was written reads back.
    BbsFields again;
    ASSERT_TRUE(bbs->read(who(d), again, &error)) << error;
    EXPECT_EQ(again.city, "Amersfoort");
    EXPECT_EQ(again.birthdate->day, 17);
    EXPECT_EQ(again.birthdate->year, 81);

    // A text with a TAB would break the record: nothing is written.
    BbsFields bad;
    bad.city = "Amers\tfoort";
    EXPECT_FALSE(bbs->write(who(d), again, bad, &error));
    EXPECT_EQ(readfile(usertab), now);
}

TEST_F(SynchronetBbs, ADoorSysDoorsLevelGoesBackInLine15AndEveryOtherByteStays) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const DropFile d = doorsys(anna());
    const std::string before = readfile(d.path);
    BbsFields old;
    std::string error;
    ASSERT_TRUE(bbs->read(who(d), old, &error)) << error;
    BbsFields changed;
    changed.level = 20;
    ASSERT_TRUE(bbs->write(who(d), old, changed, &error)) << error;

    auto lines = doorsyslines(anna());
    lines[14] = "20";
    EXPECT_EQ(readfile(d.path), droptext(lines));
    EXPECT_EQ(readfile(usertab), original); // the level is Synchronet's to write
    EXPECT_FALSE(fs::exists(root + "/node1/MODUSER.DAT"));

    // The sysop level or more Synchronet would not take: it is not offered.
    const std::string lowered = readfile(d.path);
    changed.level = 90;
    EXPECT_FALSE(bbs->write(who(d), old, changed, &error));
    EXPECT_NE(error.find("90"), std::string::npos) << error;
    EXPECT_EQ(readfile(d.path), lowered);
    EXPECT_NE(before, lowered);
}

TEST_F(SynchronetBbs, OtherDoorsLevelGoesBackInModuserDatBesideTheDropFile) {
    auto bbs = open();
    ASSERT_TRUE(bbs);
    const DropFile d = door32(anna());
    const std::string dropbefore = readfile(d.path);
    BbsFields old;
    std::string error;
    ASSERT_TRUE(bbs->read(who(d), old, &error)) << error;
    BbsFields changed;
    changed.level = 20;
    ASSERT_TRUE(bbs->write(who(d), old, changed, &error)) << error;
    EXPECT_EQ(readfile(root + "/node1/MODUSER.DAT"), "0\r\n20\r\n");
    EXPECT_EQ(readfile(d.path), dropbefore);

    // A DORINFO door's level Synchronet reads from EXITINFO.BBS: refused.
    fs::remove(root + "/node1/MODUSER.DAT");
    const DropFile dorinfo = drop("DORINFO1.DEF", droptext(dorinfolines(anna())));
    HostCaller w = who(dorinfo);
    w.recordnumber = 2; // DORINFO names no record; as if it did
    EXPECT_FALSE(bbs->write(w, old, changed, &error));
    EXPECT_NE(error.find("EXITINFO.BBS"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root + "/node1/MODUSER.DAT"));
}

namespace {

// A program that records how it was run: each argument on a line, its
// directory, its standard input and the body file its e command names.
const char* recorder = R"(#!/bin/sh
rec="$(dirname "$0")/rec"
mkdir -p "$rec"
printf '%s\n' "$@" > "$rec/argv"
pwd > "$rec/cwd"
cat > "$rec/stdin"
for a in "$@"; do case "$a" in e*) cp "${a#e}" "$rec/body";; esac; done
echo "Opening $9"
exit ${SMBUTIL_STATUS:-0}
)";

} // namespace

TEST_F(SynchronetBbs, TheSysopsMailGoesToSmbutilAsOneEmailToTheSysopsNumber) {
    fs::create_directories(root + "/exec");
    t.write("sbbs/exec/smbutil", recorder);
    ::chmod((root + "/exec/smbutil").c_str(), 0755);
    auto bbs = open("[synchronet]\nsysop = Willem De Boer\nsysopnumber = 1\n");
    ASSERT_TRUE(bbs);
    fs::create_directories(t.path("work"));
    CurrentDir in(t.path("work"));
    std::string error;
    ASSERT_EQ(bbs->mailsysop(HostCaller{}, "ORVANEL", "New caller: Anna; rm -rf $HOME",
                             "Line one\rLine two\r\nLine three\n", &error),
              HostBbs::Mail::sent)
        << error;
    const std::string rec = root + "/exec/rec/";
    const std::string argv = readfile(rec + "argv");
    std::istringstream lines(argv);
    std::vector<std::string> args;
    for (std::string a; std::getline(lines, a);)
        args.push_back(a);
    ASSERT_EQ(args.size(), 8u) << argv;
    EXPECT_EQ(args[0], "-zUTC");
    EXPECT_EQ(args[1], "-tWillem De Boer");
    EXPECT_EQ(args[2], "-u1");
    EXPECT_EQ(args[3], "-fORVANEL");
    EXPECT_EQ(args[4], "-e");
    EXPECT_EQ(args[5], "-sNew caller: Anna; rm -rf $HOME");
    EXPECT_EQ(args[6].substr(0, 1), "e");
    EXPECT_LT(args[6].size(), 127u); // smbutil keeps 127 bytes of its command
    EXPECT_EQ(args[7], root + "/data/mail");
    EXPECT_EQ(readfile(rec + "cwd"), fs::canonical(t.path("work")).string() + "\n");
    EXPECT_EQ(readfile(rec + "stdin"), "");
    EXPECT_EQ(readfile(rec + "body"), "Line one\nLine two\nLine three\n");
    EXPECT_TRUE(fs::is_empty(t.path("work"))); // the body file is gone
}

TEST_F(SynchronetBbs, MailThatSmbutilCouldNotStoreIsAFailureWithWhatItSaid) {
    fs::create_directories(root + "/exec");
    // smbutil says a base it cannot open on its output and still exits 0.
    t.write("sbbs/exec/smbutil", "#!/bin/sh\necho '!Error -1 (locked) opening data/mail'\n");
    ::chmod((root + "/exec/smbutil").c_str(), 0755);
    auto bbs = open();
    ASSERT_TRUE(bbs);
    fs::create_directories(t.path("work"));
    CurrentDir in(t.path("work"));
    std::string error;
    EXPECT_EQ(bbs->mailsysop(HostCaller{}, "ORVANEL", "s", "b", &error), HostBbs::Mail::failed);
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    // No tool at all, and no mail base: failures that say so.
    fs::remove(root + "/exec/smbutil");
    EXPECT_EQ(bbs->mailsysop(HostCaller{}, "ORVANEL", "s", "b", &error), HostBbs::Mail::failed);
    EXPECT_NE(error.find("smbutil"), std::string::npos) << error;
    fs::remove(root + "/data/mail.shd");
    EXPECT_EQ(bbs->mailsysop(HostCaller{}, "ORVANEL", "s", "b", &error), HostBbs::Mail::failed);
    EXPECT_NE(error.find("mail base"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(t.path("work")));
}

TEST(SynchronetSettingsTest, ASysopNumberThatIsNoWholeNumberIsRefused) {
    TempDir t;
    const TestCase<std::string, bool> cases[] = {
        {"", true},
        {"sysopnumber = 12\n", true},
        {"sysopnumber = 0\n", false},
        {"sysopnumber = -3\n", false},
        {"sysopnumber = 1x\n", false},
        {"sysopnumber =\n", false},
        {"sysop =\n", false},
    };
    for (const auto& c : cases) {
        t.write("bbs.ini", "[host]\nkind = synchronet\nroot = /sbbs\n[synchronet]\n" + c.input);
        BbsIni ini;
        std::string error;
        ASSERT_TRUE(ini.load(t.path(), &error)) << error;
        const auto made = makesynchronet(ini, -1, &error);
        EXPECT_EQ(made != nullptr, c.expected) << c.input;
        if (!made) {
            EXPECT_EQ(error, "[synchronet] sysop and sysopnumber name no user") << c.input;
        }
    }
}
