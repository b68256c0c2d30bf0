// The fixture of the tests that run the door as a guide of
// docs/install-under-a-bbs.md says: the door's BBS directory holding the
// caller a BBS hands over, the guide's blocks with the test's program and
// directory, and what every such run must show.
#pragma once

#include "bbsdir.h"
#include "guide.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif

class GuideRun : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs; // the door's BBS directory
    // The caller as the BBS knows them: the record number is the BBS's own
    // (the door's users.dat numbers its callers otherwise, so the door
    // finds them by name); on the BBS's node 3.
    DropCaller caller;

    void SetUp() override {
        bbs = t.path("bbs");
        ASSERT_TRUE(makebbsdir(t, host::makeuser("Sysop")));
        host::UserBase users;
        ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
        ASSERT_EQ(users.append(host::makeuser("Jane Doe")), 1);
        caller.record = 57;
        caller.node = 3;
    }

    // The guide's block with this test's program and BBS directory.
    std::vector<std::string> settings(const std::string& name) const {
        return guide::block(name, ORVANEL_BINARY, bbs);
    }

    // How ENiGMA½ starts the entry: its door32.sys for the caller on node 3,
    // written where it keeps drop files, and the command with the entry's
    // args, their {...} codes replaced (srvport: the port io: socket
    // opened, "-1" for io: stdio).
    std::vector<std::string> enigmacommand(const std::vector<std::string>& entry,
                                           const std::string& srvport, std::string& dropfile) {
        t.makedir("enigma/drop/node3");
        dropfile = t.path("enigma/drop/node3/door32.sys");
        t.write("enigma/drop/node3/door32.sys", guide::enigmadoor32(caller));
        const std::map<std::string, std::string> values{
            {"node", "3"},
            {"dropFile", "door32.sys"},
            {"dropFilePath", dropfile},
            {"dropFileDir", t.path("enigma/drop/node3")},
            {"userId", "57"},
            {"srvPort", srvport},
            {"cwd", guide::setting(entry, "cwd")},
            {"termHeight", "25"},
            {"termWidth", "80"},
        };
        std::vector<std::string> argv{guide::setting(entry, "cmd")};
        for (const std::string& arg : guide::hjsonlist(entry, "args"))
            argv.push_back(guide::bracecodes(arg, values));
        return argv;
    }

    // How the BBS starts the door's line: the door itself, or a shell that
    // runs it (whose status a hang-up's SIGHUP may decide: dash waits for
    // the door instead of becoming it).
    enum class Started { door, shell };

    // What every guide's run must show: the interview's first question on
    // the caller's screen, the caller's answer taken, a clean end when the
    // caller hangs up, the caller found in the door's users.dat (not
    // added) and their record written back, the BBS's node, and the drop
    // file named in the sysop log.
    void interview(guide::Door& door, const std::string& dropfile, const std::string& kind,
                   Started started = Started::door) {
        std::string said;
        if (!door.waitfor("What is your address?")) {
            door.hangup(said);
            FAIL() << "no interview; the caller got: " << door.seen << "\nthe door said: " << said;
        }
        door.type("Main Street 1\r");
        EXPECT_TRUE(door.waitfor("What is your zipcode?")) << door.seen;
        const int status = door.hangup(said);
        if (started == Started::door)
            EXPECT_EQ(status, 0);
        else
            EXPECT_TRUE(status == 0 || status == childwait::killedbysignal) << status;
        EXPECT_TRUE(said.empty()) << said;

        host::UserBase users;
        ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
        EXPECT_EQ(users.count(), 2u);
        User u{};
        ASSERT_TRUE(users.read(1, u));
        EXPECT_EQ(u.flags & userflag_door, userflag_door);
        EXPECT_TRUE(std::filesystem::is_directory(t.path("bbs/node3")));
        const std::string log = t.read("bbs/orvanel.log");
        EXPECT_NE(
            log.find("node 3 caller \"Jane Doe\": drop file " + dropfile + ", read as " + kind),
            std::string::npos)
            << log;
    }
};
