// orvbbs call on a terminal of its own, ended from outside while its door
// runs: told to end (SIGTERM, SIGHUP, SIGINT), it passes the signal on to
// the door and waits for it, logs the caller off and gives the terminal back
// in its old settings, ending with 128 + the signal (no death by signal a
// shell would report over the door's screen); killed outright, its door
// takes that as a hang-up. Either way the door is gone and the node free.
#include "argv.h"
#include "bbsdir.h"
#include "childwait.h"
#include "pseudoterminal.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#if !defined(ORVANEL_BINARY) || !defined(ORVBBS_BINARY)
#error ORVANEL_BINARY and ORVBBS_BINARY name the programs under test
#endif

using namespace host;

namespace {

bool lockedelsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// The one child of process pid, or -1.
pid_t childof(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    in >> child;
    return in ? child : -1;
}

class CallSignals : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs = t.path("bbs");
    PtyPair pty;
    pid_t call = -1, door = -1;
    VtScreen screen;
    std::string seen;

    void SetUp() override {
        ASSERT_TRUE(makebbsdir(t, makeuser("Tty Caller")));
        start();
    }
    // orvbbs call on the terminal, its door on the screen.
    void start() {
        ASSERT_GE(pty.slave, 0);
        // Nothing of an earlier call counts.
        screen.feed("\x1b[2J");
        seen.clear();
        call = ::fork();
        if (call == 0) {
            pty.becomechildsterminal(true);
            Argv argv({ORVBBS_BINARY, "call", bbs, "Tty Caller", "I"});
            ::execv(ORVBBS_BINARY, argv.argv());
            ::_exit(127);
        }
        // The door asks this caller (no ANSI yet) to switch: it is on the screen.
        ASSERT_TRUE(screen.readuntil(pty.master, "your settings?", seen)) << seen;
        door = childof(call);
        ASSERT_GT(door, 0);
        ASSERT_TRUE(lockedelsewhere(bbs + "/node1/node.lock"));
    }
    bool cooked() {
        termios tio{};
        EXPECT_EQ(::tcgetattr(pty.slave, &tio), 0);
        return (tio.c_lflag & ICANON) && (tio.c_lflag & ECHO) && (tio.c_lflag & ISIG);
    }
    std::uint32_t calls() {
        UserBase base;
        EXPECT_TRUE(base.open(bbs + "/users.dat"));
        User u;
        EXPECT_TRUE(base.read(0, u));
        return u.timescalled;
    }
};

} // namespace

TEST_F(CallSignals, ASignalToTheCallIsPassedOnAndWaitedFor) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        if (sig != SIGTERM) start(); // the first one the fixture started
        ASSERT_GT(door, 0);
        const std::uint32_t before = calls();
        ASSERT_EQ(::kill(call, sig), 0);
        // Well within orvbbs's own limit on the door (10 s).
        EXPECT_EQ(childwait::waitexitreading(call, pty.master, std::chrono::seconds(8)), 128 + sig);
        EXPECT_TRUE(childwait::waitgone(door, std::chrono::seconds(2)));
        EXPECT_FALSE(lockedelsewhere(bbs + "/node1/node.lock"));
        EXPECT_TRUE(cooked());
        // The caller was logged off, as after any call.
        EXPECT_EQ(calls(), before + 1);
    }
}

TEST_F(CallSignals, ADoorWhoseCallIsKilledTakesItAsAHangup) {
    ASSERT_EQ(::kill(call, SIGKILL), 0);
    EXPECT_EQ(childwait::waitexitreading(call, pty.master, std::chrono::seconds(8)),
              childwait::killedbysignal);
    // The door is no child of this test: it ends on its own, at once.
    EXPECT_TRUE(childwait::waitgone(door, std::chrono::seconds(8)));
    EXPECT_FALSE(lockedelsewhere(bbs + "/node1/node.lock"));
    EXPECT_TRUE(cooked());
}
