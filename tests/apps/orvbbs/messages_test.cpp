// What orvbbs and orvanel say when they cannot do what they were asked,
// through the real programs: each says what failed and why.
#include "bbsdir.h"
#include "casetable.h"
#include "childwait.h"
#include "otheruser.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Said = childwait::Ran;

// Runs program with args, standard input at its end; its output and errors.
Said runprogram(const char* program, const std::vector<std::string>& args) {
    return childwait::run(program, args);
}

TEST(OrvbbsMessages, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage) {
    const TestCase<std::vector<std::string>, std::string> cases[] = {
        {{}, "orvbbs: missing command\n"},
        {{"bogus"}, "orvbbs: unknown command: bogus\n"},
        {{"users"}, "orvbbs: users: missing DIR\n"},
        {{"users", "a", "b"}, "orvbbs: users: too many arguments\n"},
        {{"user", "dir"}, "orvbbs: user: missing NAME\n"},
        {{"call"}, "orvbbs: call: missing DIR and NAME\n"},
        {{"call", "--ascii", "dir"}, "orvbbs: call: missing NAME\n"},
        {{"init"}, "orvbbs: init: missing DIR\n"},
        {{"mail"}, "orvbbs: mail: missing DIR\n"},
        {{"mail", "dir", "x"}, "orvbbs: mail: AREA is a number from 1 to 65535, not x\n"},
        {{"check"}, "orvbbs: check: missing DIR\n"},
        {{"check", "dir", "extra"}, "orvbbs: check: unexpected argument extra\n"},
    };
    for (const auto& c : cases) {
        const Said s = runprogram(ORVBBS_BINARY, c.input);
        EXPECT_EQ(s.status, 2) << ::testing::PrintToString(c.input);
        // The line, then the usage.
        expectcase(s.err.substr(0, s.err.find("usage: ")), c);
        EXPECT_NE(s.err.find("usage: orvbbs init DIR\n"), std::string::npos) << s.err;
        EXPECT_EQ(s.out, "");
    }
}

TEST(OrvbbsMessages, HelpSaysWhatEachCommandDoes) {
    const Said s = runprogram(ORVBBS_BINARY, {"--help"});
    EXPECT_EQ(s.status, 0);
    for (const char* line :
         {"usage: orvbbs init DIR\n", "  init    create a BBS directory (kept if it exists)\n",
          "  call    log NAME on, run the door with N or I on this terminal, log off\n",
          "  serve   take telnet callers, one node each", "  users   list the user base\n",
          "  user    every field of one record\n", "  mail    the messages of a message area\n",
          "  check   report what crashes or earlier versions left; --repair mends what it can\n"})
        EXPECT_NE(s.out.find(line), std::string::npos) << line << "\n" << s.out;
}

// As a plain user, over a BBS directory root made: a file that is there but
// cannot be read is named with the reason.
TEST(OrvbbsMessages, AFileThatCannotBeReadIsNamedWithTheReason) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    TempDir t;
    ASSERT_TRUE(makebbsdir(t, host::makeuser("Sysop")));
    const std::string bbs = t.path("bbs");
    // The directory is the plain user's; the files in it root's.
    ASSERT_EQ(::chown(bbs.c_str(), otheruser::nobody, otheruser::nogroup), 0);
    otheruser::letnobodyreach(bbs, t.root().string());
    struct Case {
        const char* what;
        const char* unreadable; // the file nobody may not read
        const char* program;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"orvbbs call, bbs.ini",
         "bbs.ini",
         ORVBBS_BINARY,
         {"call", bbs, "Bob", "N"},
         "orvbbs: cannot read " + bbs + "/bbs.ini: Permission denied\n"},
        {"orvanel, users.dat",
         "users.dat",
         ORVANEL_BINARY,
         {"-d", bbs, "-u", "Bob", "N"},
         "orvanel: cannot open " + bbs + "/users.dat: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"bbs.ini", "users.dat"})
            ASSERT_EQ(::chmod((bbs + "/" + file).c_str(), 0644), 0);
        ASSERT_EQ(::chmod((bbs + "/" + c.unreadable).c_str(), 0600), 0);
        const otheruser::Outcome o = otheruser::asnobody([&] {
            const Said s = runprogram(c.program, c.args);
            return std::to_string(s.status) + "\n" + s.err;
        });
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.text, "1\n" + c.err);
    }
}

} // namespace
