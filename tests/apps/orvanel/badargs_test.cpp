// A command line with a bad door argument, given to orvanel or orvbbs call,
// is refused with status 2 and the usage before anything is read or
// written: users.dat stays byte for byte as it was, no caller is added, no
// call is counted and the node directory is not made.
#include "bbsdir.h"
#include "casetable.h"
#include "childwait.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif
#ifndef ORVBBS_BINARY
#error ORVBBS_BINARY names the program under test
#endif

TEST(BadDoorArguments, AreRefusedBeforeAnythingIsReadOrWritten) {
    TempDir t;
    ASSERT_TRUE(makebbsdir(t, host::makeuser("Known Caller")));
    const std::string bbs = t.path("bbs");
    const std::string before = readfile(bbs + "/users.dat");
    // What the refusal says first: the reason, then the program's usage.
    const std::string o = ORVANEL_BINARY, b = ORVBBS_BINARY;
    const TestCase<std::vector<std::string>, std::string> cases[] = {
        {{o, "-d", bbs, "-u", "BadMode", "Q"}, "orvanel: bad door argument Q"},
        {{o, "-d", bbs, "-u", "NoMode"}, "orvanel: the door's argument is missing"},
        {{o, "-d", bbs, "-u", "TwoModes", "N", "I"}, "orvanel: the door takes one argument"},
        {{o, "-d", bbs, "-u", "Known Caller", "Nx"}, "orvanel: bad door argument Nx"},
        {{o, "-d", bbs, "-u", "Known Caller", "n"}, "orvanel: bad door argument n"},
        {{o, "-d", bbs, "-D", bbs + "/none", "X"}, "orvanel: bad door argument X"},
        {{o, "-d", bbs, "-u", "Known Caller", "--", "-x", "I"}, "orvanel: the door takes one"},
        {{b, "call", bbs, "Known Caller", "X"}, "orvbbs: bad door argument X"},
        {{b, "call", bbs, "New Name", "X"}, "orvbbs: bad door argument X"},
        {{b, "call", "--ascii", bbs, "Known Caller"}, "orvbbs: the door's argument is missing"},
        {{b, "call", bbs, "Known Caller", "N", "I"}, "orvbbs: the door takes one argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.back());
        childwait::Program p;
        ASSERT_TRUE(p.start(c.input[0], {c.input.begin() + 1, c.input.end()}));
        EXPECT_EQ(p.end(std::chrono::seconds(20)), 2);
        const std::string& said = p.output();
        EXPECT_EQ(said.rfind(c.expected, 0), 0u) << said;
        EXPECT_NE(said.find("usage: "), std::string::npos) << said;
        // Nothing went to the terminal: no clear, no door screen.
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(readfile(bbs + "/users.dat"), before) << "users.dat changed";
        EXPECT_FALSE(std::filesystem::exists(bbs + "/node1")) << "a node was taken";
    }
}

TEST(BadDoorArguments, BareOrvanelShowsTheUsageFirst) {
    // No users.dat where it is started: the usage, not the missing file.
    TempDir t;
    childwait::Program p;
    ASSERT_TRUE(p.start(ORVANEL_BINARY, {"-d", t.path("")}));
    EXPECT_EQ(p.end(std::chrono::seconds(20)), 2);
    EXPECT_EQ(p.output().rfind("orvanel: the door's argument is missing", 0), 0u) << p.output();
    EXPECT_NE(p.output().find("usage: orvanel"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("no users.dat"), std::string::npos) << p.output();
}
