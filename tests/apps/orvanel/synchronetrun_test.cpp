// Whole door runs under Synchronet ([host] kind = synchronet), as Synchronet
// starts a DOOR.SYS door on standard I/O: on copies of the user.tab and
// mail base its tools wrote (tests/fixtures/synchronet), with a recording
// program at smbutil's path. The door's verdict on the level is in
// DOOR.SYS line 15 when the run ends, where Synchronet reads it back.
#include "bbsdir.h"
#include "droptexts.h"
#include "field.h"
#include "functies.h"
#include "stdiodoor.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif
#ifndef SYNCHRONET_FIXTURE
#error SYNCHRONET_FIXTURE names the directory of files Synchronet wrote
#endif

namespace {

// Records each run: its arguments, one to a line, and the body it posts.
const char* recorder = R"(#!/bin/sh
rec="$(dirname "$0")/rec"
n=$(ls "$rec" 2>/dev/null | wc -l)
printf '%s\n' "$@" > "$rec/argv$n"
for a in "$@"; do case "$a" in e*) cp "${a#e}" "$rec/body$n";; esac; done
)";

class SynchronetRun : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs, sbbs, node;

    void SetUp() override {
        bbs = t.path("bbs");
        sbbs = t.path("sbbs");
        node = sbbs + "/node1";
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
        // Synchronet takes no level of 90 or more back: the sysop sets the
        // upgrade below it.
        const std::string none = t.path("none");
        Language lng(none.c_str());
        lng.setToDefaults();
        text::putfield(lng.upgradelevel, "60");
        t.write("bbs/orvanel.lng", std::string(lng.data, Language::datasize));
        lng.ok = False;
        fs::create_directories(node);
        fs::create_directories(sbbs + "/exec/rec");
        fs::copy(SYNCHRONET_FIXTURE "/data", sbbs + "/data", fs::copy_options::recursive);
        ::chmod((sbbs + "/data/user/user.tab").c_str(), 0600);
        t.write("sbbs/exec/smbutil", recorder);
        ::chmod((sbbs + "/exec/smbutil").c_str(), 0755);
        const std::string ini = t.read("bbs/bbs.ini");
        t.write("bbs/bbs.ini", ini + "\n[host]\nkind = synchronet\nroot = " + sbbs + "\n");
    }

    // Anna's DOOR.SYS as Synchronet writes it for node 1, her times called
    // (line 16) as given.
    std::vector<std::string> annadoorsys(long calls) {
        DropCaller anna;
        anna.name = "Anna de Vries", anna.alias = "annavr", anna.record = 2, anna.level = 50;
        anna.node = 1;
        auto lines = doorsyslines(anna);
        lines[15] = std::to_string(calls);
        t.write("sbbs/node1/DOOR.SYS", droptext(lines));
        return lines;
    }

    // The door on standard I/O, the caller at the other end.
    void start(StdioDoor& c) {
        ASSERT_TRUE(c.start({ORVANEL_BINARY, "-d", bbs, "-D", node + "/DOOR.SYS", "--cp437", "N"}));
    }
    std::vector<std::string> lines(const std::string& path) {
        std::istringstream in(readfile(path));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    User door(const std::string& name) {
        UserBase users;
        EXPECT_TRUE(users.open(bbs + "/users.dat"));
        User u{};
        for (std::uint32_t i = 0; users.read(i, u); ++i)
            if (text::fieldtext(u.name) == name) return u;
        ADD_FAILURE() << name << " not in users.dat";
        return User{};
    }
};

} // namespace

TEST_F(SynchronetRun, ANewCallersLevelIsInDoorSysAfterTheInterviewAndTheReportInTheSysopsMail) {
    auto before = annadoorsys(1);
    const std::string usertab = readfile(sbbs + "/data/user/user.tab");
    StdioDoor c;
    start(c);
    // Synchronet's record holds her address, city, zip code, phone, birth
    // date and sex: she is asked only what it lacks.
    for (const auto& [prompt, keys] : std::vector<std::pair<std::string, std::string>>{
             {"In which country do you live?", "Netherlands\r"},
             {"Have you got a BBS yourself?", "N"},
             {"What do you hope to find here?", "Good files\r"},
             {"Where did you get this number?", "A friend\r"}}) {
        ASSERT_TRUE(c.waitfor(prompt)) << prompt << "\n" << c.seen();
        ASSERT_TRUE(c.send(keys));
    }
    ASSERT_TRUE(c.waitfor("Thank you for answering!")) << c.seen();
    EXPECT_EQ(c.finish(), 0);
    EXPECT_EQ(c.seen().find("What is your address?"), std::string::npos);
    EXPECT_EQ(c.seen().find("What is your password?"), std::string::npos);

    const User anna = door("Anna de Vries");
    EXPECT_EQ(text::fieldtext(anna.city), "Utrecht"); // from Synchronet's record
    EXPECT_EQ(anna.level, 60);                        // the interview's verdict
    auto after = lines(node + "/DOOR.SYS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[14], std::to_string(anna.level) + "\r");
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i != 14) {
            EXPECT_EQ(after[i], before[i] + "\r") << "line " << i + 1;
        }
    // Nothing of hers changed in the user base: the country is no field of
    // Synchronet's, the rest came from it.
    EXPECT_EQ(readfile(sbbs + "/data/user/user.tab"), usertab);

    const auto argv = lines(sbbs + "/exec/rec/argv0");
    ASSERT_EQ(argv.size(), 8u);
    EXPECT_EQ(argv[1], "-tSysop");
    EXPECT_EQ(argv[2], "-u1");
    EXPECT_EQ(argv[3], "-fORVANEL");
    EXPECT_EQ(argv[7], sbbs + "/data/mail");
    EXPECT_NE(readfile(sbbs + "/exec/rec/body0").find("Anna de Vries"), std::string::npos);
    EXPECT_NE(readfile(bbs + "/orvanel.log").find("Synchronet user 2 changed: level 50 -> "),
              std::string::npos)
        << readfile(bbs + "/orvanel.log");
}

TEST_F(SynchronetRun, AFailedBirthDateCheckLeavesTheDowngradedLevelInDoorSys) {
    // A caller the door has interviewed, on the call the check is due.
    User anna = makeuser("Anna de Vries");
    anna.level = 50;
    anna.timescalled = 4;
    anna.flags |= userflag_ansi | userflag_door;
    {
        UserBase users;
        ASSERT_TRUE(users.open(bbs + "/users.dat"));
        ASSERT_EQ(users.append(anna), 1);
    }
    // Line 16 counts this call: the fifth, when the check is due.
    auto before = annadoorsys(5);
    StdioDoor c;
    start(c);
    ASSERT_TRUE(c.waitfor("(MM/DD/YY)")) << c.seen();
    ASSERT_TRUE(c.send("01/01/71\r")); // Synchronet's record says 03/15/70
    ASSERT_TRUE(c.send("Y"));
    ASSERT_TRUE(c.waitfor("The sysop will be warned")) << c.seen();
    EXPECT_EQ(c.finish(), 0); // she hangs up at the wait for ENTER

    const User now = door("Anna de Vries");
    EXPECT_EQ(now.level, 10); // the language file's downgrade
    auto after = lines(node + "/DOOR.SYS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[14], std::to_string(now.level) + "\r");
    // The sysop's warning went to Synchronet's mail.
    EXPECT_TRUE(fs::exists(sbbs + "/exec/rec/argv0"));
    EXPECT_NE(readfile(sbbs + "/exec/rec/argv0").find("-sUser failed DOB-check!"),
              std::string::npos);
}
