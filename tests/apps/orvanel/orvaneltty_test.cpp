// orvanel on a terminal of its own (a pseudo-terminal), as a local caller
// runs it: keys work without Enter and are not echoed by the terminal
// driver while the door runs, and the terminal's settings come back at the
// end, on a normal end and on SIGTERM. A caller without ANSI gets no escape
// sequence before accepting the switch to ANSI.
#include "argv.h"
#include "bbsdir.h"
#include "bbsini.h"
#include "childwait.h"
#include "functies.h"
#include "pseudoterminal.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>
#include <unistd.h>

using namespace host;

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif

namespace {

class OrvanelTty : public ::testing::Test {
  protected:
    explicit OrvanelTty(VtScreen::Bytes bytes = VtScreen::Bytes::utf8) : screen(bytes) {}
    TempDir t;
    std::string bbs;
    PtyPair pty;
    pid_t pid = -1;
    VtScreen screen;
    std::string seen;
    // The caller's flags and the arguments after orvanel's own.
    std::uint32_t flags = userflag_ansi;
    std::vector<std::string> args = {"--utf8", "I"};

    void SetUp() override {
        bbs = t.path("bbs");
        User u = makeuser("Tty Caller");
        u.flags = flags;
        ASSERT_TRUE(makebbsdir(t, u));

        ASSERT_GE(pty.slave, 0);
        pid = ::fork();
        if (pid == 0) {
            pty.becomechildsterminal(true);
            std::vector<std::string> all = {ORVANEL_BINARY, "-d", bbs, "-u", "Tty Caller"};
            all.insert(all.end(), args.begin(), args.end());
            Argv argv(std::move(all));
            ::execv(ORVANEL_BINARY, argv.argv());
            ::_exit(127);
        }
    }
    // Reads until text is on the screen; false if nothing comes for 10 s.
    bool waitfor(const std::string& text) { return screen.readuntil(pty.master, text, seen); }
    int exitstatus() {
        // Keep reading so the door never blocks on a full terminal; a door
        // that does not end within a minute is killed.
        return childwait::waitexitreading(pid, pty.master);
    }
    bool cooked() {
        termios tio{};
        EXPECT_EQ(::tcgetattr(pty.slave, &tio), 0);
        return (tio.c_lflag & ICANON) && (tio.c_lflag & ECHO) && (tio.c_lflag & ISIG);
    }
};

} // namespace

TEST_F(OrvanelTty, RawWhileTheDoorRunsAndRestoredAfter) {
    ASSERT_TRUE(cooked());
    ASSERT_TRUE(waitfor("ENTER = Exit")) << seen;
    EXPECT_FALSE(cooked());
    // The frame arrives as UTF-8 glyphs on a local UTF-8 terminal.
    EXPECT_NE(seen.find("\xE2\x95\x94"), std::string::npos);
    ASSERT_EQ(::write(pty.master, "\r", 1), 1); // one key, no line discipline in between
    EXPECT_EQ(exitstatus(), 0);
    EXPECT_TRUE(cooked());
}

TEST_F(OrvanelTty, SigintFromOutsideRestoresTheTerminal) {
    ASSERT_TRUE(waitfor("ENTER = Exit")) << seen;
    EXPECT_FALSE(cooked());
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    EXPECT_EQ(exitstatus(), 0);
    EXPECT_TRUE(cooked());
}

TEST_F(OrvanelTty, CtrlCOnTheSysopsTerminalEndsTheRunAsAHangup) {
    ASSERT_TRUE(waitfor("ENTER = Exit")) << seen;
    EXPECT_FALSE(cooked());
    // The raw terminal sends no SIGINT: the byte itself ends the run.
    ASSERT_EQ(::write(pty.master, "\x03", 1), 1);
    EXPECT_EQ(childwait::waitexitreading(pid, pty.master, std::chrono::seconds(10)), 0);
    EXPECT_TRUE(cooked());
}

TEST_F(OrvanelTty, SigtermRestoresTheTerminal) {
    ASSERT_TRUE(waitfor("ENTER = Exit")) << seen;
    EXPECT_FALSE(cooked());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitstatus(), 0);
    EXPECT_TRUE(cooked());
}

namespace {

// An ASCII caller's interview on a BBS client (CP437; a form feed clears).
class OrvanelAsciiTty : public OrvanelTty {
  protected:
    OrvanelAsciiTty() : OrvanelTty(VtScreen::Bytes::cp437) {
        flags = 0;
        args = {"--cp437", "N"};
        screen.formfeedclears = true;
    }
};

} // namespace

TEST_F(OrvanelAsciiTty, NoEscapeSequenceUntilTheSwitchToAnsiIsAccepted) {
    ASSERT_TRUE(waitfor("change your settings?")) << seen;
    EXPECT_EQ(seen.find('\x1b'), std::string::npos) << ::testing::PrintToString(seen);
    EXPECT_EQ(screen.rowbytes(3), "ORVANEL: The Orvanel, is only available in ANSI mode.");
    EXPECT_EQ(screen.rowbytes(4).rfind("You are using ASCII.", 0), 0u);
    const std::size_t offer = seen.size();
    ASSERT_EQ(::write(pty.master, "y", 1), 1);
    ASSERT_TRUE(waitfor("missing info")) << seen;
    // Now in ANSI: the echo of the yes came first, then the escapes began.
    EXPECT_EQ(seen.substr(offer, 4), "Yes\x1b");
    EXPECT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitstatus(), 0);
}
