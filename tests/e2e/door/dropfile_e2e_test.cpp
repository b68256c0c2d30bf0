// The door started by a BBS as a stdio door on the caller's terminal, in
// tmux, with a drop file other than DOOR32.SYS left in the node's
// directory: the caller is found, the node comes from the directory, and
// the graphics mode the BBS wrote decides whether the caller is offered the
// switch to ANSI, whatever the record said the last time.
#include "bbsfiles.h"
#include "droptexts.h"
#include "field.h"
#include "tmux.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace host;
using namespace e2e;

namespace {

const std::string orvbbs = ORVBBS_BINARY;
const std::string orvanel = ORVANEL_BINARY;

struct DropFileCall : ::testing::Test {
    TempDir tmp;
    std::string bbs = tmp.path("bbs");
    std::string nodedir = tmp.path("calls/node3");
    Tmux tmux;

    void SetUp() override {
        if (!tmuxavailable()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(initbbs(orvbbs, bbs));
        tmp.makedir("calls/node3");
    }

    // Adds the caller "Ann Caller" to users.dat with the given flags; her
    // record number.
    std::int64_t addcaller(std::uint32_t flags) {
        User u;
        std::memset(&u, 0, sizeof u);
        text::putfield(u.name, "Ann Caller");
        u.flags = flags;
        UserBase users;
        EXPECT_TRUE(users.open(bbs + "/users.dat"));
        return users.append(u);
    }

    // The door as a BBS starts it: in the node's directory, with no caller
    // option, so it reads the drop file there. The pane stays open after.
    void startdoor() {
        ASSERT_TRUE(tmux.start(nodedir, shquote(orvanel) + " -d " + shquote(bbs) +
                                            " --utf8 I; echo DOOR-ENDED=$?; exec cat"));
    }

    std::uint32_t flagsof(std::int64_t record) {
        auto users = readusers(bbs);
        EXPECT_GT(users.size(), static_cast<std::size_t>(record));
        return users.size() > static_cast<std::size_t>(record)
                   ? users[static_cast<std::size_t>(record)].flags()
                   : 0;
    }
};

} // namespace

TEST_F(DropFileCall, ACallerWithoutAnsiInDoorSysIsOfferedTheSwitch) {
    // Ann had ANSI last time; the BBS says NG (no graphics) now. DOOR.SYS
    // names no node (0): the node directory does.
    const std::int64_t ann = addcaller(userflag_ansi);
    DropCaller c;
    c.name = "ANN CALLER";
    c.ansi = false;
    c.node = 0;
    tmp.write("calls/node3/DOOR.SYS", droptext(doorsyslines(c)));
    startdoor();
    ASSERT_TRUE(tmux.waitfortext("only available in ANSI mode")) << tmux.dump();
    ASSERT_TRUE(tmux.waitfortext("Let ORVANEL change your settings?")) << tmux.dump();
    tmux.keys({"y"});
    ASSERT_TRUE(tmux.waitfortext("ENTER = Exit")) << tmux.dump();
    EXPECT_TRUE(tmux.waitfortext("Ann Caller")) << tmux.dump();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitfortext("Let ORVANEL change your settings back?")) << tmux.dump();
    tmux.keys({"n"});
    ASSERT_TRUE(tmux.waitfortext("DOOR-ENDED=0")) << tmux.dump();
    // Switched to ANSI by the caller's choice, and kept.
    EXPECT_NE(flagsof(ann) & userflag_ansi, 0u);
    EXPECT_EQ(readusers(bbs).size(), static_cast<std::size_t>(ann + 1)) << "no record added";
    EXPECT_TRUE(std::filesystem::is_directory(bbs + "/node3"));
    const std::string log = readfile(bbs + "/orvanel.log");
    EXPECT_NE(log.find("node 3 caller \"Ann Caller\": drop file " + nodedir +
                       "/DOOR.SYS, read as DOOR.SYS"),
              std::string::npos)
        << log;
}

TEST_F(DropFileCall, AnAnsiCallerInChainTxtIsNotOffered) {
    // Ann was on a plain terminal last time; WWIV says ANSI now.
    const std::int64_t ann = addcaller(0);
    DropCaller c;
    c.name = "Ann Caller";
    c.alias = "ANN";
    tmp.write("calls/node3/chain.txt", droptext(chainlines(c)));
    startdoor();
    ASSERT_TRUE(tmux.waitfortext("ENTER = Exit")) << tmux.dump();
    EXPECT_EQ(tmux.dump().find("only available in ANSI mode"), std::string::npos) << tmux.dump();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitfortext("DOOR-ENDED=0")) << tmux.dump();
    EXPECT_EQ(tmux.dump().find("change your settings back"), std::string::npos) << tmux.dump();
    EXPECT_NE(flagsof(ann) & userflag_ansi, 0u);
    const std::string log = readfile(bbs + "/orvanel.log");
    EXPECT_NE(log.find("node 3 caller \"Ann Caller\": drop file " + nodedir +
                       "/chain.txt, read as CHAIN.TXT"),
              std::string::npos)
        << log;
}
