// The terminal form on a pseudo-terminal: raw mode and the alternate screen taken and given back,
// the page shown as a terminal emulator sees it, keys and Alt combinations read, mouse reports,
// a terminal that is too small, and the timer thread.
#include "pc.h"
#include "pseudoterminal.h"
#include "terminal.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

bool rawmode(int fd) {
    struct termios t;
    tcgetattr(fd, &t);
    return !(t.c_lflag & (ICANON | ECHO));
}

TEST(TerminalForm, TakesTheTerminalShowsThePageAndGivesItBack) {
    Pty pty;
    int fd = ::dup(pty.slave);
    EXPECT_FALSE(rawmode(pty.slave));
    pc::setmachine(new pc::Terminal(fd));
    EXPECT_TRUE(rawmode(pty.slave));
    std::uint8_t* page = pc::textpage();
    const char* hello = "Hello \x01";
    for (int i = 0; hello[i]; ++i) {
        page[(80 + 2 + i) * 2] = static_cast<std::uint8_t>(hello[i]);
        page[(80 + 2 + i) * 2 + 1] = 0x1E;
    }
    pc::gotoxy(5, 10);
    pc::waitretrace();
    std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "alternate screen";
    VtScreen vt;
    vt.feed(out);
    EXPECT_EQ(vt.character(3, 2), U'H');
    EXPECT_EQ(vt.character(9, 2), U'\u263A');
    EXPECT_EQ(VtScreen::indexed(vt.cell(3, 2).fg), 14);
    EXPECT_EQ(VtScreen::indexed(vt.cell(3, 2).bg), 1);
    EXPECT_EQ(vt.cursorx(), 5);
    EXPECT_EQ(vt.cursory(), 10);
    pc::setmachine(nullptr);
    EXPECT_FALSE(rawmode(pty.slave)) << "the terminal's mode is given back";
    out = pty.output();
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("Hello"));
}

TEST(TerminalForm, KeysArriveAsThePcGaveThemWithAltShownHeld) {
    Pty pty;
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pty.type("a\x1b[A\x1by\x1b[15~");
    EXPECT_EQ(pc::getch(), 'a');
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 72);
    EXPECT_EQ(pc::shiftstate() & 8, 8) << "Alt+Y waits";
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 21);
    EXPECT_EQ(pc::shiftstate() & 8, 8) << "just read";
    EXPECT_EQ(pc::kbhit(), 1);
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 63);
    pc::setmachine(nullptr);
}

TEST(TerminalForm, ALoneEscIsReadOnceTheEscDelayIsOver) {
    Pty pty;
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pty.type("\x1b");
    EXPECT_EQ(pc::getch(), 27) << "a blocked getch gets it";
    pty.type("\x1b");
    int polls = 0;
    while (!pc::kbhit())
        ASSERT_LT(++polls, 1000);
    EXPECT_EQ(pc::getch(), 27) << "and so does a kbhit loop";
    EXPECT_EQ(pc::shiftstate() & 8, 0);
    pc::setmachine(nullptr);
}

TEST(TerminalForm, WaitingForInputEndsOnAKeyAMouseReportOrAltLetGo) {
    Pty pty;
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pc::MouseRegs r{0, 0, 0, 0, 0, 0};
    pc::mouse(r);
    pty.type("\x1b[<0;10;5M");
    pc::waitinput();
    r = {3, 0, 0, 0, 0, 0};
    pc::mouse(r);
    EXPECT_EQ(r.bx, 1) << "a mouse report alone ends the wait";
    EXPECT_EQ(pc::kbhit(), 0);

    pty.type("\x1by");
    pc::waitinput(); // Alt+Y arrives
    pc::waitinput(); // and can be read once Alt counts as let go
    EXPECT_EQ(pc::shiftstate() & 8, 0);
    EXPECT_EQ(pc::kbhit(), 1);
    pc::waitinput(); // a key that can be read: at once
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 21);

    pty.type("\x1b");
    pc::waitinput(); // a lone Esc, once its delay is over
    EXPECT_EQ(pc::kbhit(), 1);
    EXPECT_EQ(pc::getch(), 27);
    pc::setmachine(nullptr);
}

TEST(TerminalForm, MouseReportsMoveThePointer) {
    Pty pty;
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pc::MouseRegs r{0, 0, 0, 0, 0, 0};
    pc::mouse(r);
    EXPECT_EQ(r.ax, 0xFFFF);
    r = {1, 0, 0, 0, 0, 0};
    pc::mouse(r);
    pty.type("\x1b[<0;10;5Mk");
    EXPECT_EQ(pc::getch(), 'k');
    r = {3, 0, 0, 0, 0, 0};
    pc::mouse(r);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 72);
    EXPECT_EQ(r.dx, 32);
    pc::waitretrace();
    VtScreen vt;
    vt.feed(pty.output());
    EXPECT_EQ(VtScreen::indexed(vt.cell(10, 5).bg), 7) << "the pointer inverts its cell";
    EXPECT_EQ(VtScreen::indexed(vt.cell(10, 5).fg), 0);
    pc::setmachine(nullptr);
}

// A window made smaller while the program runs: the notice instead of the page, the page again
// once the window has grown.
TEST(TerminalForm, TooSmallATerminalIsToldSo) {
    Pty pty(80, 25);
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pty.resize(60, 20);
    std::raise(SIGWINCH);
    pc::textpage()[0] = 'Z';
    pc::waitretrace();
    std::string out = pty.output();
    EXPECT_NE(out.find("at least 80 x 25"), std::string::npos);
    EXPECT_NE(out.find("60 x 20"), std::string::npos);
    EXPECT_NE(out.find("press a key to leave"), std::string::npos);
    EXPECT_EQ(out.find('Z'), std::string::npos) << "nothing drawn into it";
    pty.resize(80, 25);
    std::raise(SIGWINCH);
    pc::waitretrace();
    pc::waitretrace();
    VtScreen vt;
    vt.feed(pty.output());
    EXPECT_EQ(vt.character(1, 1), U'Z');
    pc::setmachine(nullptr);
}

// Made one row short while the program runs, the window shows the page scrolled, without asking.
TEST(TerminalForm, AWindowMadeOneRowShortWhileRunningShowsThePageScrolled) {
    Pty pty(80, 25);
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    pty.resize(80, 24);
    std::raise(SIGWINCH);
    std::uint8_t* page = pc::textpage();
    page[0] = 'T';
    page[24 * 160] = 'B';
    pc::gotoxy(3, 25);
    pc::waitretrace();
    VtScreen vt(80, 24);
    vt.feed(pty.output());
    EXPECT_EQ(vt.character(1, 24), U'B') << "the cursor's row in view";
    EXPECT_EQ(vt.cursory(), 24);
    EXPECT_EQ(vt.cursorx(), 3);
    EXPECT_EQ(vt.character(1, 1), U' ') << "the page's row 2 at the top";
    pc::setmachine(nullptr);
}

// At the start, a window of 80 x 24 is offered the page scrolled: Enter takes it, and the page
// shows 24 of its rows, scrolled to the cursor's row; the mouse's rows follow the view.
TEST(TerminalForm, EnterOnTheOfferRunsOnAWindowOneRowShort) {
    Pty pty(80, 24);
    std::thread answer([&] {
        if (pty.waitfor("this one is 80 x 24.")) pty.type("\r");
    });
    pc::setmachine(new pc::Terminal(::dup(pty.slave))); // returns once answered
    answer.join();
    std::string offer = pty.output();
    EXPECT_NE(offer.find("at least 80 x 25; this one is 80 x 24."), std::string::npos) << offer;
    std::uint8_t* page = pc::textpage();
    for (int y = 1; y <= 25; ++y)
        page[(y - 1) * 160] = static_cast<std::uint8_t>('A' + y - 1);
    pc::setcursorshape(0xFF, 0xFF); // hidden: the view stays at the top
    pc::waitretrace();
    VtScreen vt(80, 24);
    vt.feed(pty.output());
    EXPECT_EQ(vt.character(1, 1), U'A');
    EXPECT_EQ(vt.character(1, 24), U'X');
    EXPECT_EQ(pc::kbhit(), 0) << "the Enter was the offer's, not the program's";

    pc::setcursorshape(6, 7);
    pc::gotoxy(10, 25);
    pc::waitretrace();
    vt.feed(pty.output());
    EXPECT_EQ(vt.character(1, 1), U'B');
    EXPECT_EQ(vt.character(1, 24), U'Y');
    EXPECT_EQ(vt.cursory(), 24);
    // A click on the window's last row is on the page's row 25.
    pc::MouseRegs r{0, 0, 0, 0, 0, 0};
    pc::mouse(r); // reset
    pty.type("\x1b[<0;4;24M");
    pc::waitinput();
    r = {3, 0, 0, 0, 0, 0};
    pc::mouse(r);
    EXPECT_EQ(r.dx / 8 + 1, 25);
    EXPECT_EQ(r.cx / 8 + 1, 4);
    pc::setmachine(nullptr);
}

// What leaving from the offer or the notice at the start does: the terminal given back, a line
// on stderr, status 1, and nothing of the program shown.
TEST(TerminalForm, AnyKeyLeavesTheNoticeOrTheOfferAtTheStart) {
    struct Case {
        int cols, lines;
        const char* shown; // what is on the screen before the key
        const char* key;
    } cases[] = {
        {60, 20, "60 x 20.", "x"},
        {60, 20, "60 x 20.", "\r"},
        {100, 10, "100 x 10.", "\x1b[A"},
        {80, 24, "this one is 80 x 24.", "n"},
        {80, 24, "this one is 80 x 24.", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.lines) + ", key " +
                     std::to_string(static_cast<unsigned char>(c.key[0])));
        Pty pty(c.cols, c.lines, false);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(err[1], 2);
            pc::setmachine(new pc::Terminal(::dup(pty.slave)));
            pc::textpage()[0] = 'Z';
            pc::waitretrace();
            std::_Exit(0); // not reached: the key left
        }
        ::close(err[1]);
        pty.start();
        EXPECT_TRUE(pty.waitfor(c.shown));
        pty.type(c.key);
        std::string told;
        char buf[256];
        for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
            told.append(buf, static_cast<std::size_t>(n));
        ::close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_FALSE(rawmode(pty.slave));
        const std::string out = pty.output();
        EXPECT_EQ(out.find('Z'), std::string::npos) << "nothing of the program shown";
        EXPECT_GT(out.rfind("\x1b[?1049l"), out.find(c.shown)) << "given back after the notice";
        EXPECT_NE(told.find("the terminal is " + std::to_string(c.cols) + " x " +
                            std::to_string(c.lines) +
                            "; the page needs 80 x 25 (or 80 x 24, scrolled)"),
                  std::string::npos)
            << told;
    }
}

// A window that grows while the notice is up at the start: the program goes on, with the page.
TEST(TerminalForm, ANoticeAtTheStartEndsWhenTheWindowGrows) {
    Pty pty(60, 20);
    std::thread grow([&] {
        if (!pty.waitfor("60 x 20.")) return;
        pty.resize(80, 25);
        std::raise(SIGWINCH);
    });
    pc::setmachine(new pc::Terminal(::dup(pty.slave))); // returns once the window fits
    grow.join();
    pc::textpage()[0] = 'Z';
    pc::waitretrace();
    VtScreen vt;
    vt.feed(pty.output());
    EXPECT_EQ(vt.character(1, 1), U'Z');
    EXPECT_EQ(vt.rowtext(2), "") << "the notice is gone";
    pc::setmachine(nullptr);
}

// What a terminal that is too small shows, read back through a terminal emulator of its size:
// the whole message from 40 columns up, as much of it as fits below that, and the true size
// never cut.
TEST(TerminalForm, TooSmallATerminalIsToldSoInWordsThatFit) {
    struct Case {
        int cols, lines;
        bool whole; // the whole message is on the screen
    } cases[] = {
        {79, 25, true}, {70, 24, true},  {60, 20, true},  {41, 4, true},  {41, 3, false},
        {40, 25, true}, {120, 23, true}, {39, 12, false}, {25, 6, false}, {12, 20, false},
        {5, 30, false}, {40, 2, false},  {70, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.lines));
        const std::string size = std::to_string(c.cols) + " x " + std::to_string(c.lines);
        const std::string message = "This program needs a terminal of at least 80 x 25; this one "
                                    "is " +
                                    size + ". Please make it larger, or press a key to leave.";
        // Made this small while running (at the start the notice would wait for a key).
        Pty pty(80, 25);
        pc::setmachine(new pc::Terminal(::dup(pty.slave)));
        pty.resize(c.cols, c.lines);
        std::raise(SIGWINCH);
        pc::textpage()[0] = 'Z';
        pc::waitretrace();
        VtScreen vt(c.cols, c.lines);
        vt.feed(pty.output());
        pc::setmachine(nullptr);

        // The rows read one after the other, as a person reads them.
        std::string shown;
        int used = 0;
        for (int r = 1; r <= c.lines; ++r) {
            const std::string row = vt.rowtext(r);
            if (row.empty()) continue;
            EXPECT_EQ(used, r - 1) << "no blank row inside the message";
            used = r;
            EXPECT_NE(row.front(), ' ') << row;
            shown += (shown.empty() ? "" : " ") + row;
        }
        EXPECT_EQ(shown.find('Z'), std::string::npos) << "nothing of the page";
        if (c.whole) {
            EXPECT_EQ(shown, message);
            EXPECT_LE(used, 4);
        } else {
            // The start of the message, blanks aside (a word wider than the terminal is cut
            // over two rows).
            auto squeezed = [](std::string t) {
                t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                return t;
            };
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(squeezed(message).rfind(squeezed(shown), 0), 0u) << shown;
            // A number is never shown cut: every number on the screen is one of the message.
            for (std::size_t at = shown.find_first_of("0123456789"); at != std::string::npos;
                 at = shown.find_first_of("0123456789", at)) {
                const std::size_t end = shown.find_first_not_of("0123456789", at);
                const std::string number = shown.substr(at, end - at);
                EXPECT_TRUE(number == "80" || number == "25" || number == std::to_string(c.cols) ||
                            number == std::to_string(c.lines))
                    << number << " in " << shown;
                at = end;
            }
        }
        // Where the rows hold it, this terminal's true size is shown, on one row.
        if (c.cols >= static_cast<int>(size.size()) + 1 && c.lines >= 3) {
            EXPECT_NE(shown.find(size + "."), std::string::npos) << shown;
        }
    }
}

TEST(TerminalForm, TheTooSmallMessageFitsAnyTerminal) {
    for (int cols = 1; cols <= 90; ++cols)
        for (int lines : {1, 2, 3, 5, 24, 100}) {
            const auto text = pc::toosmalltext(cols, lines);
            EXPECT_LE(text.size(), static_cast<std::size_t>(lines)) << cols << " x " << lines;
            for (const auto& line : text) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << " x " << lines;
                EXPECT_FALSE(line.empty());
            }
            if (cols >= 47 && lines >= 3) {
                ASSERT_GE(text.size(), 2u);
                EXPECT_EQ(text.back(), "Please make it larger, or press a key to leave.")
                    << cols << " x " << lines;
            }
            const auto offer = pc::shortoffertext(cols, lines);
            EXPECT_LE(offer.size(), static_cast<std::size_t>(lines)) << cols << " x " << lines;
            for (const auto& line : offer)
                EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << " x " << lines;
        }
    const auto offer = pc::shortoffertext(80, 24);
    ASSERT_EQ(offer.size(), 3u);
    EXPECT_EQ(offer[0], "This program needs a terminal of at least 80 x 25; this one is 80 x 24.");
    EXPECT_EQ(offer.back().substr(offer.back().size() - 48),
              "Press Enter for that, or any other key to leave.");
    EXPECT_TRUE(pc::toosmalltext(0, 25).empty());
    EXPECT_TRUE(pc::toosmalltext(80, 0).empty());
}

// The terminal is given back however the program ends: exit(), a termination signal, a crash.
class Ending : public ::testing::TestWithParam<int> {}; // the signal, or 0 for exit()

TEST_P(Ending, GivesTheTerminalBack) {
    Pty pty(80, 25, false); // no reader thread yet: the child is forked first
    int sig = GetParam();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit nocore {
            0, 0
        };
        setrlimit(RLIMIT_CORE, &nocore);
        pc::setmachine(new pc::Terminal(::dup(pty.slave)));
        pc::textpage()[0] = 'Z';
        pc::waitretrace();
        if (sig == 0) std::exit(0);
        std::raise(sig);
        std::_Exit(3); // not reached
    }
    pty.start();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (sig == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
        EXPECT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program";
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
    }
    EXPECT_FALSE(rawmode(pty.slave));
    std::string out = pty.output();
    std::size_t drawn = out.find('Z'), back = out.rfind("\x1b[?1049l");
    ASSERT_NE(drawn, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_GT(back, drawn);
    EXPECT_NE(out.find("\x1b[?1000l", drawn), std::string::npos) << "mouse reports off";
    EXPECT_NE(out.find("\x1b[?25h", drawn), std::string::npos) << "cursor on";
}

INSTANTIATE_TEST_SUITE_P(Ways, Ending,
                         ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("exit")
                                                    : std::string(sigabbrev_np(info.param));
                         });

TEST(TerminalForm, WithoutATerminalTheProgramSaysSoAndEnds) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid(); // no controlling terminal any more: /dev/tty cannot be opened
        dup2(err[1], 2);
        pc::textpage();
        std::_Exit(0); // not reached
    }
    ::close(err[1]);
    std::string message;
    char buf[256];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(message.find("needs a terminal"), std::string::npos) << message;
}

std::atomic<int> fires{0};
void onfire() {
    ++fires;
}

TEST(TerminalForm, TimerRunsOnItsOwnThreadAndStopsEvenWhileMasked) {
    Pty pty;
    pc::setmachine(new pc::Terminal(::dup(pty.slave)));
    fires = 0;
    pc::installtimer(onfire, 500.08);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fires < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_GE(fires.load(), 5);
    pc::disableinterrupts();
    pc::removetimer();
    pc::enableinterrupts();
    int after = fires;
    pc::delay(0);
    EXPECT_EQ(fires.load(), after);
    pc::setmachine(nullptr);
}

std::atomic<int> slowfires{0};
std::atomic<pc::Machine*> seenmachine{nullptr};
void slowfire() {
    ++slowfires;
    // A callback that takes a while, so that the machine is changed while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seenmachine = &pc::machine();
}

TEST(TerminalForm, ChangingTheMachineStopsItsTimerWhileItIsStillCurrent) {
    Pty pty;
    auto* term = new pc::Terminal(::dup(pty.slave));
    pc::setmachine(term);
    slowfires = 0;
    pc::installtimer(slowfire, 500.08);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (slowfires < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_GE(slowfires.load(), 1);
    pc::setmachine(nullptr); // with the callback asleep inside
    EXPECT_EQ(seenmachine.load(), term) << "every callback ran on the terminal that was current";
}

} // namespace
