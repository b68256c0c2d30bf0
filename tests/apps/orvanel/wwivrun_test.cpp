// Whole runs of the door under kind = wwiv, on copies of the files the real
// WWIV 5.9 wrote (tests/fixtures/wwiv): its CHAIN.TXT or DOOR32.SYS names
// the caller, user.lst holds their record, and a recording program stands
// at the configured wwivutil path. A new caller is asked only what neither
// WWIV's record nor the door's holds and leaves WWIV's record with the
// upgraded level and their answers, the report in the sysop's mailbox; a
// failed birth-date check leaves the downgraded level and the warning.
#include "bbsdir.h"
#include "childwait.h"
#include "orvanelrun.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "wwivrecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;

#ifndef ORV_WWIV_FIXTURES
#error ORV_WWIV_FIXTURES names tests/fixtures/wwiv
#endif

namespace {

namespace fs = std::filesystem;

const std::string fixtures = ORV_WWIV_FIXTURES;

class WwivRun : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs, root, userlst;

    void SetUp() override {
        bbs = t.path("bbs");
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
        root = t.path("wwiv");
        fs::create_directories(root + "/data");
        for (const char* f : {"config.json", "data/user.lst", "data/names.lst"})
            fs::copy_file(fixtures + "/" + f, root + "/" + f);
        userlst = root + "/data/user.lst";
        t.write("bbs/bbs.ini", BbsIni::defaulttext() + "\n[host]\nkind = wwiv\nroot = " + root +
                                   "\n[wwiv]\nwwivutil = tools/wwivutil\n");
        // Each call of the stand-in adds its working directory, its
        // arguments and the text of the file it was given to mail.log.
        fs::create_directories(root + "/tools");
        const std::string log = t.path("mail.log");
        t.write("wwiv/tools/wwivutil", "#!/bin/sh\n"
                                       "{ echo \"cwd $(pwd)\"; echo \"argv $0\"\n"
                                       "for a; do echo \"argv $a\"; last=$a; done\n"
                                       "echo text; cat \"$last\"; echo end; } >> '" +
                                           log + "'\n");
        ::chmod((root + "/tools/wwivutil").c_str(), 0700);
    }

    // A copy of the drop file the real BBS wrote, where WWIV keeps it (the
    // instance's temp directory), with the edits given applied.
    std::string dropfile(const std::string& fixture,
                         const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        std::string text = readfile(fixtures + "/" + fixture);
        for (const auto& [from, to] : edits)
            text.replace(text.find(from), from.size(), to);
        fs::create_directories(root + "/e/1/temp");
        const std::string path = root + "/e/1/temp/" + fs::path(fixture).filename().string();
        t.write("wwiv/e/1/temp/" + fs::path(fixture).filename().string(), text);
        return path;
    }

    // Runs the door on the drop file, the keys typed ahead; the screen the
    // caller saw comes back.
    std::string run(const std::string& drop, const std::string& keys) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Options opt;
            opt.bbsdir = bbs;
            opt.dropfile = drop;
            opt.node = 1;
            opt.charset = Options::CharsetChoice::Cp437;
            opt.telnet = Options::Telnet::Off;
            opt.doorargs = {"N"};
            ScriptLink link;
            link.data(keys);
            const int status = runorvanel(opt, &link);
            t.write("screen", link.output);
            ::_exit(status);
        }
        EXPECT_EQ(childwait::waitexit(pid), 0);
        return t.read("screen");
    }

    // The door's own record of the caller.
    User doorrecord(const std::string& name) {
        UserBase users;
        EXPECT_TRUE(users.open(bbs + "/users.dat"));
        User u{};
        for (std::uint32_t i = 0; i < users.count(); ++i)
            if (users.read(i, u) && name == u.name) return u;
        ADD_FAILURE() << name << " is not in users.dat";
        return u;
    }
    std::string orvanellog() { return readfile(bbs + "/orvanel.log"); }
};

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

} // namespace

TEST_F(WwivRun, ANewCallerIsAskedOnlyWhatNeitherHoldsAndTheVerdictLandsInWwiv) {
    // WWIV asked Anna everything but a zip code (blanked in this copy).
    std::string lst = readfile(userlst);
    std::fill_n(lst.begin() + 2 * wwivreclen + 154, 11, '\0');
    t.write("wwiv/data/user.lst", lst);
    const std::string before = lst;

    const std::string screen =
        run(dropfile("drop-stdio/chain.txt"), "1234 AB\rNGood files\rA friend\r");
    // What WWIV holds is not asked again, nor is the password (WWIV's).
    // (Words, not whole questions: the screen may move the cursor over
    // a blank.)
    for (const char* asked :
         {"address?", "city do", "country?", "password?", "female?", "(DD/MM/YY)", "phonenumber:"})
        EXPECT_FALSE(has(screen, asked)) << asked << "\n" << screen;
    EXPECT_TRUE(has(screen, "What is your zipcode?")) << screen;

    // WWIV's record: the upgraded level and the answer, nothing else.
    const std::string after = readfile(userlst);
    const WwivUserrecHead anna = wwivuser(after, 2);
    EXPECT_EQ(anna.sl, 100);
    EXPECT_EQ(anna.dsl, 0);
    EXPECT_EQ(wwivtext(anna.zipcode), "1234 AB");
    EXPECT_EQ(wwivtext(anna.street), "1 Test St");
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::size_t off = i - 2 * wwivreclen;
        if (after[i] != before[i]) {
            EXPECT_TRUE(i >= 2 * wwivreclen && (off == 584 || (off >= 154 && off < 165)))
                << "byte " << i;
        }
    }
    // The door's record started from WWIV's.
    const User door = doorrecord("Anna De Vries");
    EXPECT_EQ(door.level, 100);
    EXPECT_STREQ(door.address, "1 Test St");
    EXPECT_EQ(door.birthdate.year, 70);
    EXPECT_EQ(door.sex, 1);

    // The report went to the sysop (user 1) from Anna (user 2), through
    // wwivutil in WWIV's directory.
    const std::string mail = readfile(t.path("mail.log"));
    EXPECT_TRUE(has(mail, "cwd " + root + "\nargv " + root +
                              "/tools/wwivutil\nargv email\n"
                              "argv add\nargv --title="))
        << mail;
    EXPECT_TRUE(has(mail, "\nargv --from_usernum=2\nargv --to=1\nargv " + bbs +
                              "/node1/wwivmail.txt\ntext\n"))
        << mail;
    EXPECT_TRUE(has(mail, "1234 AB")) << mail;
    EXPECT_FALSE(has(mail, "\r")) << "LF line ends, as wwivutil takes them";
    EXPECT_FALSE(fs::exists(bbs + "/node1/wwivmail.txt"));
    const std::string log = orvanellog();
    EXPECT_TRUE(has(log, "WWIV user 2 changed: level 10 -> 100, zip code \"\" -> \"1234 AB\""))
        << log;
    EXPECT_TRUE(has(log, "mailed to the sysop in WWIV")) << log;
}

TEST_F(WwivRun, AFailedBirthDateCheckLeavesTheDowngradedLevelAndTheWarningInWwiv) {
    // Peter's first run (DOOR32.SYS as the real BBS wrote it for a chain,
    // here naming user 3): WWIV holds every standard answer, so only the
    // door's own questions are asked, and he is upgraded to 100.
    const std::string peter = dropfile(
        "drop-stdio/door32.sys",
        {{"\n2\n", "\n3\n"}, {"Anna De Vries", "Peter Smit"}, {"ANNA DE VRIES", "PETER SMIT"}});
    run(peter, "NGood files\rA friend\r");
    ASSERT_EQ(wwivuser(readfile(userlst), 3).sl, 100);
    const std::string mails = readfile(t.path("mail.log"));

    // The check is due on this call; Peter types another date than the
    // 15-03-70 WWIV keeps.
    const User door = doorrecord("Peter Smit");
    t.write("bbs/ORVANEL.DOB", std::string("due ") + door.name + "\r\n");
    const std::string before = readfile(userlst);
    const std::string screen = run(peter, "01/01/80\rY");
    const std::string after = readfile(userlst);
    EXPECT_EQ(wwivuser(after, 3).sl, 10) << screen;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            EXPECT_EQ(i, 3 * wwivreclen + 584) << "byte " << i;
        }
    EXPECT_EQ(doorrecord("Peter Smit").level, 10);

    // The warning went to the sysop from Peter (user 3).
    const std::string mail = readfile(t.path("mail.log")).substr(mails.size());
    EXPECT_TRUE(
        has(mail, "argv --title=User failed DOB-check!\nargv --from_usernum=3\nargv --to=1\n"))
        << mail;
    EXPECT_TRUE(has(mail, "\nThis user failed the DOB-check!\n")) << mail;
    EXPECT_TRUE(has(mail, "Given DOB    : 01/01/80")) << mail;
    EXPECT_TRUE(has(orvanellog(), "WWIV user 3 changed: level 100 -> 10")) << orvanellog();
}
