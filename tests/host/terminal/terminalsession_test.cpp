#include "nullstore.h"
#include "terminalsession.h"

#include "bbsescapes.h"
#include "charsetprobe.h"
#include "fdlink.h"
#include "screenpicture.h"
#include "scriptlink.h"
#include "testsession.h"
#include "virtualwaiter.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace host;

using namespace std::string_literals;

namespace {

class MemoryStore : public NullStore {
  public:
    std::vector<User> users;
    std::vector<std::string> posts;
    int fetchuser(User* buffer, std::int32_t number) override {
        if (number < 0 || static_cast<std::size_t>(number) >= users.size()) return 0;
        *buffer = users[static_cast<std::size_t>(number)];
        return 1;
    }
    void postmsgfile(const char*, const char*, const char* subject, int, int) override {
        posts.emplace_back(subject);
    }
    std::vector<std::string> logged;
    void log(std::string_view what) override { logged.emplace_back(what); }
    Date today() override { return Date{1, 2, 3}; }
};

class TerminalTest : public ::testing::Test {
  protected:
    ScriptLink link;
    MemoryStore store;
    TerminalOptions options;
    std::unique_ptr<TerminalSession> session;
    // The caller's record, for the tests that set curuser to it.
    User caller = makeuser("Jane Doe");

    void TearDown() override { curuser = nullptr; }

    TerminalSession& start() {
        session = std::make_unique<TerminalSession>(link, store, options);
        return *session;
    }
    // What a real terminal shows of everything sent so far.
    std::string screenrow(int row, bool cp437bytes = false) {
        session->flush();
        VtScreen v(cp437bytes ? VtScreen::Bytes::cp437 : VtScreen::Bytes::utf8);
        v.feed(link.output);
        return v.rowbytes(row);
    }
    std::string askline(int maxlen, int mode, std::string prefill = "untouched") {
        std::vector<char> buf(static_cast<std::size_t>(maxlen) + 1 + 16, 0);
        std::memcpy(buf.data(), prefill.data(), std::min(prefill.size(), buf.size() - 1));
        session->askline(buf.data(), maxlen, mode);
        return std::string(buf.data());
    }
};

} // namespace

TEST_F(TerminalTest, AsklineEchoesAtTheCursorAndStoresTheLine) {
    options.charset = Charset::utf8;
    link.data("john").data("\x7fn smith\r");
    auto& s = start();
    s.movecursor(44, 3);
    EXPECT_EQ(askline(20, askmode_capitalise), "John Smith");
    EXPECT_EQ(screenrow(3), std::string(43, ' ') + "John Smith");
}

TEST_F(TerminalTest, PasswordsAreEchoedAsStars) {
    link.data("Secret\r");
    start().movecursor(1, 2);
    EXPECT_EQ(askline(10, askmode_password), "Secret");
    EXPECT_EQ(screenrow(2, true), "******");
}

TEST_F(TerminalTest, TypedUtf8BecomesCp437) {
    options.charset = Charset::utf8;
    link.data("M\xC3\xBCller \xE2\x82\xAC\r"); // the euro sign has no CP437 form
    start();
    EXPECT_EQ(askline(20, askmode_plain), "M\x81ller ");
}

TEST_F(TerminalTest, BadInputNeverPutsAControlByteIntoALine) {
    const std::string bad[] = {
        "\x01\x02\x03\x1b\x07\x0c\x09\x0b",
        "\x1b[2J\x1b]0;x\x07\x1b[31m\x1bOP\x1b"
        "c",
        "\xC0\xAF\xED\xA0\x80\xF8\x88\x80\x80\x80\xE2\x98\xBA\xC2\x85",
        "\xFF\xFB\x01\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s,
        std::string(10000, 'x'),
        std::string(3000, '\x1b'),
    };
    for (bool telnet : {false, true})
        for (Charset cs : {Charset::cp437, Charset::utf8})
            for (const auto& b : bad) {
                ScriptLink l;
                l.data(b).data("ok\r");
                TerminalOptions o;
                o.charset = cs;
                o.telnet = telnet;
                TerminalSession s(l, store, o);
                char buf[31];
                s.askline(buf, 30, askmode_plain);
                const std::string line(buf);
                EXPECT_LE(line.size(), 30u);
                for (unsigned char c : line)
                    EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << int(c);
                // Refused input leaves no trace; in CP437 every byte from 0x80
                // up is a character of its own.
                if (b.size() < 1000 && cs == Charset::utf8) {
                    EXPECT_EQ(line, "ok");
                }
                if (b[0] == 'x') {
                    EXPECT_EQ(line, std::string(30, 'x'));
                }
            }
}

TEST_F(TerminalTest, BadInputAtKeyPromptsIsIgnored) {
    const std::string bad = "\x1b[A\x1bOP\x01\x1b]0;\x07\xC3(\xFF\xFA\x1f\xFF\xF0\x7f\x15"s +
                            std::string(2000, '\x1b') + std::string(1, '\0');
    for (bool telnet : {false, true})
        for (Charset cs : {Charset::cp437, Charset::utf8}) {
            ScriptLink l;
            l.data(bad + "y").data(bad + "n").data(bad + "\r").data(bad + "q");
            TerminalOptions o;
            o.charset = cs;
            o.telnet = telnet;
            TerminalSession s(l, store, o);
            EXPECT_EQ(s.pickkey("Y"), 'Y');
            EXPECT_EQ(s.askyesno(1), 0);
            s.text("wait\t");
            EXPECT_EQ(s.pickkey("Q"), 'Q');
            EXPECT_TRUE(l.steps.empty());
        }
}

TEST_F(TerminalTest, HangupMidLineStoresNothing) {
    link.data("half a li");
    start();
    EXPECT_THROW(askline(20, askmode_plain, "stored before"), EarlyExit);
    char buf[32] = "stored before";
    ScriptLink l2;
    l2.data("half").hangup();
    TerminalSession s2(l2, store, options);
    EXPECT_THROW(s2.askline(buf, 20, askmode_plain), EarlyExit);
    EXPECT_STREQ(buf, "stored before");
    EXPECT_EQ(s2.ended(), TerminalSession::End::Hangup);
}

TEST_F(TerminalTest, IdleTimeoutEndsTheRunAfterABell) {
    options.idlems = 300000;
    link.data("ab").silence().silence();
    auto& s = start();
    EXPECT_THROW(askline(10, askmode_plain), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Idle);
    // Counted from the last key: a bell 30 s before the limit, then the end.
    EXPECT_EQ(link.waits, (std::vector<int>{270000, 270000, 30000}));
    EXPECT_EQ(std::count(link.output.begin(), link.output.end(), '\a'), 1);
    EXPECT_EQ(link.clock, 1000u + 300000u);
}

TEST_F(TerminalTest, OnlyKeysRestartTheIdleLimit) {
    // A caller who sends something every minute, for ten minutes, then
    // nothing: what is no key leaves the limit counted from the prompt.
    struct Case {
        const char* what;
        bool telnet;
        Charset charset;
        std::string first;  // at the prompt
        std::string minute; // every minute after
        bool keys;          // the minutely bytes are keys
    } cases[] = {
        {"telnet NOP", true, Charset::cp437, "", "\xFF\xF1", false},
        {"telnet AYT and a negotiation", true, Charset::cp437, "", "\xFF\xF6\xFF\xFB\x01", false},
        {"window size", true, Charset::cp437, "", "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s, false},
        {"cursor position report", false, Charset::cp437, "", "\x1b[12;40R", false},
        {"focus in and out", false, Charset::utf8, "", "\x1b[I\x1b[O", false},
        {"title report", false, Charset::utf8, "", "\x1b]l title\x1b\\", false},
        {"incomplete escape", false, Charset::cp437, "", "\x1b[", false},
        {"incomplete UTF-8", false, Charset::utf8, "", "\xE2\x95", false},
        // The CR restarts the limit; the NUL after it is part of its Enter.
        {"NUL after CR", true, Charset::cp437, "\r", "\0"s, false},
        {"a letter", false, Charset::cp437, "", "x", true},
        {"a cursor key", false, Charset::utf8, "", "\x1b[A", true},
        {"a doubled 0xFF", true, Charset::cp437, "", "\xFF\xFF", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptLink l;
        if (!c.first.empty()) l.data(c.first);
        // The NUL counts only right after its CR.
        const int minutes = c.first.empty() ? 10 : 1;
        for (int i = 0; i < minutes; ++i)
            l.later(60000, c.minute);
        l.silence().silence().silence().silence();
        TerminalOptions o;
        o.idlems = 300000;
        o.telnet = c.telnet;
        o.charset = c.charset;
        TerminalSession s(l, store, o);
        EXPECT_THROW(s.pickkey("Q"), EarlyExit);
        EXPECT_EQ(s.ended(), TerminalSession::End::Idle);
        EXPECT_EQ(l.clock, 1000u + (c.keys ? 600000u : 0u) + 300000u);
    }
}

TEST_F(TerminalTest, EndlessInputThatIsNoKeyStillEndsAtTheIdleLimit) {
    // The last NOP before the limit, then a stream of them that a read
    // always finds waiting.
    options.telnet = true;
    options.idlems = 300000;
    link.later(300000, "\xFF\xF1");
    for (int i = 0; i < 50; ++i)
        link.data("\xFF\xF1");
    auto& s = start();
    EXPECT_THROW(s.pickkey("Q"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Idle);
    EXPECT_EQ(link.clock, 1000u + 300000u);
    EXPECT_EQ(link.steps.size(), 50u); // not one read after the limit
}

TEST_F(TerminalTest, TheCallersTimeIsEnforcedAfterABell) {
    options.idlems = 0;
    options.timeleftms = 600000;
    link.data("Y").silence().silence();
    auto& s = start();
    EXPECT_EQ(s.askyesno(0), 1);
    EXPECT_THROW(s.pickkey("AB"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::TimeUp);
    EXPECT_EQ(link.waits, (std::vector<int>{540000, 540000, 60000}));
    EXPECT_EQ(std::count(link.output.begin(), link.output.end(), '\a'), 1);
}

// The caller whom the run leaves for the idle limit or time up reads why,
// in one line after the door's screen; other ends add nothing.
TEST_F(TerminalTest, TheIdleLimitAndTimeUpAreSaidInOneLineAtTheEnd) {
    struct Case {
        const char* what;
        std::uint32_t idlems;
        std::int64_t timeleftms;
        bool hangup;
        TerminalSession::End end;
        std::string last; // what the output ends with
    };
    const Case cases[] = {
        {"idle", 300000, -1, false, TerminalSession::End::Idle,
         "\r\nNo key for too long: the door ends here.\r\n"},
        {"time up", 0, 600000, false, TerminalSession::End::TimeUp,
         "\r\nYour time is up: the door ends here.\r\n"},
        {"hang-up", 300000, -1, true, TerminalSession::End::Hangup, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptLink l;
        if (c.hangup)
            l.hangup();
        else
            l.silence().silence().silence();
        TerminalOptions o;
        o.idlems = c.idlems;
        o.timeleftms = c.timeleftms;
        TerminalSession s(l, store, o);
        EXPECT_THROW(s.pickkey("Q"), EarlyExit);
        EXPECT_EQ(s.ended(), c.end);
        const std::string before = l.output;
        s.finish();
        const std::string added = l.output.substr(before.size());
        if (c.last.empty()) {
            EXPECT_EQ(added.find("the door ends here"), std::string::npos) << added;
        } else {
            ASSERT_GE(added.size(), c.last.size());
            EXPECT_EQ(added.substr(added.size() - c.last.size()), c.last);
        }
    }
}

TEST_F(TerminalTest, TheCallersTimeEndsAWaitEarlierThanTheIdleLimit) {
    options.idlems = 300000;
    options.timeleftms = 60000;
    link.data("Y").silence();
    auto& s = start();
    EXPECT_EQ(s.askyesno(0), 1);
    link.clock += 30000;
    EXPECT_THROW(s.pickkey("AB"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::TimeUp);
    EXPECT_EQ(link.waits.back(), 30000);
}

TEST_F(TerminalTest, TheLargestTimeLeftIsNoEnd) {
    // What the drop file's minutes are held at when they are too many to
    // count in milliseconds.
    options.idlems = 0;
    options.timeleftms = INT64_MAX;
    link.data("Y").silence().data("N");
    auto& s = start();
    EXPECT_EQ(s.askyesno(0), 1);
    EXPECT_EQ(s.askyesno(1), 0); // after the longest wait there is
    s.waitms(1000);
    EXPECT_EQ(s.ended(), TerminalSession::End::None);
    EXPECT_EQ(std::count(link.output.begin(), link.output.end(), '\a'), 0);
}

TEST_F(TerminalTest, PausesCountAgainstTheCallersTime) {
    options.timeleftms = 1000;
    auto& s = start();
    EXPECT_THROW(s.waitms(1500), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::TimeUp);
}

TEST_F(TerminalTest, ALoneEscapeIsRefusedAfterAShortWait) {
    link.data("a\x1b").silence().data("b\r");
    start();
    EXPECT_EQ(askline(10, askmode_plain), "ab");
    ASSERT_EQ(link.waits.size(), 3u);
    EXPECT_EQ(link.waits[1], InputDecoder::sequencewait);
}

TEST_F(TerminalTest, FinalTabWaitsForEnterOnly) {
    link.data("xyz").data("\x1b[A").data("\r").data("k");
    auto& s = start();
    s.text("Press ENTER\t");
    EXPECT_TRUE(link.steps.size() == 1);
    EXPECT_EQ(s.pickkey("K"), 'K');
    // A tab that is not last shows nothing and waits for nothing.
    s.movecursor(1, 5);
    s.text("a\tb");
    EXPECT_EQ(screenrow(5), "ab");
}

TEST_F(TerminalTest, PickkeyTakesEitherCaseAndGivesTheKeyAsListed) {
    link.data("qA").data("x").data("\r");
    auto& s = start();
    EXPECT_EQ(s.pickkey("aBc"), 'a');
    EXPECT_EQ(s.pickkey("x\r"), 'x');
    EXPECT_EQ(s.pickkey("\rq"), '\r');
    session->flush();
    EXPECT_NE(link.output.find('\a'), std::string::npos); // 'q' was refused with a beep
}

TEST_F(TerminalTest, AskyesnoEchoesTheAnswer) {
    link.data("n").data("z\r").data("Y");
    auto& s = start();
    s.movecursor(10, 4);
    EXPECT_EQ(s.askyesno(1), 0);
    EXPECT_EQ(s.askyesno(1), 1);
    EXPECT_EQ(s.askyesno(0), 1);
    EXPECT_EQ(screenrow(4), std::string(9, ' ') + "NoYesYes");
}

TEST_F(TerminalTest, TelnetIacIsDoubledOnOutputAndStrippedFromInput) {
    options.telnet = true;
    link.data("\xFF\xFD\x01"
              "ab\xFF\xFF"
              "c\r\0d\r\n"s);
    auto& s = start();
    EXPECT_EQ(askline(10, askmode_plain), "ab\xFF"
                                          "c");
    EXPECT_EQ(askline(10, askmode_plain), "d");
    s.flush();
    link.output.clear();
    s.text("\xFF");
    s.flush();
    EXPECT_EQ(link.output, "\xFF\xFF");
}

TEST_F(TerminalTest, PausesGoThroughTheLinkAndAHangupEndsThem) {
    auto& s = start();
    s.text("x");
    s.waitms(1500);
    EXPECT_EQ(link.pauses, std::vector<std::uint32_t>{1500});
    EXPECT_NE(link.output.find('x'), std::string::npos); // sent before the pause
    link.hangupinpause = true;
    EXPECT_THROW(s.waitms(10), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Hangup);
}

TEST_F(TerminalTest, AFailedWriteIsAHangup) {
    auto& s = start();
    link.closed = true;
    s.text("hello");
    EXPECT_THROW(s.waitms(1), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Hangup);
}

TEST_F(TerminalTest, ACallerWhoReadsNothingIsCutOffAtTheIdleLimitAsAHangup) {
    // A real socket whose far end never reads, on a virtual clock.
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    VirtualWaiter w;
    options.idlems = 300000;
    {
        FdLink fd(sv[0], sv[0], true, options.idlems, &w);
        TerminalSession s(fd, store, options);
        // The door draws screen after screen, each another, and never gets
        // to a key wait; each pause sends the screen.
        auto screens = [&s] {
            for (int i = 0; i < 1000; ++i) {
                s.text("\f" + std::string(80 * 22, i % 2 ? 'x' : 'y'));
                s.waitms(0);
            }
        };
        EXPECT_THROW(screens(), EarlyExit);
        EXPECT_EQ(s.ended(), TerminalSession::End::Hangup);
        EXPECT_EQ(w.clock, 5000u + 300000u);
        const std::size_t polls = w.timeouts.size();
        s.finish(); // nothing more is waited for
        EXPECT_EQ(w.timeouts.size(), polls);
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST_F(TerminalTest, ControlBytesOfShownTextAreActedOn) {
    options.charset = Charset::utf8;
    auto& s = start();
    s.text("\x01red\x02"
           "green\x03"
           "cyan\x06"
           "white\n\x0c");
    s.text("top\nnext\x07");
    session->flush();
    VtScreen v;
    v.feed(link.output);
    EXPECT_EQ(picture(v), R"(
top
next
)");
    EXPECT_EQ(v.pccell(1, 1).attr, 0x0F); // the colour of 0x06 stays after the clear
    EXPECT_EQ(v.pccell(5, 1).attr, 0x07); // cleared to light grey on black
}

TEST_F(TerminalTest, FinishHandsBackAPlainTerminalOnAFreshLine) {
    options.charset = Charset::utf8;
    auto& s = start();
    s.movecursor(10, 20);
    s.setcolour(1);
    s.text("bye");
    s.movecursor(30, 22); // where the door left the cursor
    s.finish();
    VtScreen v;
    v.feed(link.output);
    v.feed("x");
    EXPECT_EQ(v.cursory(), 23);
    EXPECT_EQ(v.pccell(1, 23).ch, 'x');
    EXPECT_EQ(v.pccell(1, 23).attr, 0x07);
    EXPECT_EQ(v.rowbytes(20), std::string(9, ' ') + "bye");
}

TEST_F(TerminalTest, ServicesReachTheStore) {
    store.users.push_back(User{});
    std::strcpy(store.users[0].name, "Someone");
    auto& s = start();
    User u{};
    EXPECT_EQ(s.fetchuser(&u, 0), 1);
    EXPECT_STREQ(u.name, "Someone");
    EXPECT_EQ(s.fetchuser(&u, 1), 0);
    EXPECT_EQ(s.fetchuser(&u, -1), 0);
    s.postmsgfile("a", "b", "subject", 1, 1);
    EXPECT_EQ(store.posts, std::vector<std::string>{"subject"});
    EXPECT_TRUE(s.validfirstchar('a'));
    EXPECT_TRUE(s.validfirstchar('7'));
    EXPECT_TRUE(s.validfirstchar('\x81'));
    EXPECT_FALSE(s.validfirstchar(' '));
    EXPECT_FALSE(s.validfirstchar('\x1b'));
    EXPECT_EQ(s.today().month, 2);
}

// A caller without ANSI gets plain text: colours are nothing, a clear is a
// form feed, moves are CR LF down, spaces right, backspaces left, and nothing
// up; once the record says ANSI, escapes start, placed afresh.
TEST_F(TerminalTest, ACallerWithoutAnsiGetsPlainTextUntilTheRecordSaysAnsi) {
    caller.flags = userflag_door;
    curuser = &caller;
    link.data("ab\x7f"
              "c\r")
        .data("y");
    auto& s = start();
    s.setcolour(1);
    s.text("\x0cHello \x02there\n"); // the start's form feed is this clear too
    s.movecursor(5, 4);
    s.text("name:");
    s.clearline();
    EXPECT_EQ(askline(10, askmode_plain), "ac");
    s.movecursor(12, 2); // up: the text goes on on the terminal's line
    s.text("up");
    EXPECT_EQ(s.askyesno(1), 1);
    s.flush();
    EXPECT_EQ(link.output, "\f\rHello there\r\n\r\n\r\n    name:ab\b \bcupYes");

    caller.flags |= userflag_ansi; // the door's switch
    const std::size_t plain = link.output.size();
    s.text("\x01!");
    s.flush();
    const std::string after = link.output.substr(plain);
    EXPECT_EQ(after.rfind("\x1b[", 0), 0u) << ::testing::PrintToString(after);
    EXPECT_EQ(outsidebbsset(escapes(after)), std::vector<std::string>{});
    VtScreen v(VtScreen::Bytes::cp437);
    v.formfeedclears = true; // a BBS client
    v.feed(link.output);
    EXPECT_EQ(picture(v), R"(
Hello there
                !

    name:acupYes
)");
    EXPECT_EQ(v.pccell(17, 2).attr, 0x0C);
}

// Switched back to ASCII, the colours the door set are reset once; the rest
// is plain text, the hand-back too.
TEST_F(TerminalTest, BackInAsciiTheColoursAreResetOnceAndNoEscapeFollows) {
    caller.flags = userflag_ansi;
    curuser = &caller;
    auto& s = start();
    s.movecursor(3, 15);
    s.text("\x01Switch back?");
    s.flush();
    const std::size_t ansi = link.output.size();
    caller.flags &= ~userflag_ansi;
    s.text("\x02ok\n");
    s.movecursor(4, 17);
    s.text("bye");
    s.finish();
    EXPECT_EQ(link.output.substr(ansi), "\x1b[0mok\r\n\r\n   bye\r\n");
}

// Which records get escapes: ANSI and the other graphics modes (which the
// door draws on with ANSI too), and a session with no record; the start's
// reset is then ANSI, else a form feed, and without it nothing.
TEST_F(TerminalTest, TheStartFollowsTheCallersMode) {
    struct Case {
        bool record;
        std::uint32_t flags;
        bool reset;
        std::string start;
    } cases[] = {
        {true, 0, true, "\f\rhi"},
        {true, userflag_door | 0x0100, true, "\f\rhi"},
        {true, 0, false, "hi"},
        {true, userflag_ansi, true, "\x1b[0m\x1b[2J\x1b[Hhi"},
        {true, 0x2000, true, "\x1b[0m\x1b[2J\x1b[Hhi"},
        {true, 0x4000, true, "\x1b[0m\x1b[2J\x1b[Hhi"},
        {true, userflag_ansi, false, "\x1b[H\x1b[0mhi"},
        {false, 0, true, "\x1b[0m\x1b[2J\x1b[Hhi"},
    };
    for (const Case& c : cases) {
        ScriptLink l;
        caller.flags = c.flags;
        curuser = c.record ? &caller : nullptr;
        TerminalOptions o;
        o.resetscreen = c.reset;
        {
            TerminalSession s(l, store, o);
            s.text("hi");
        }
        EXPECT_EQ(l.output, c.start) << "flags " << c.flags << (c.record ? "" : " no record")
                                     << (c.reset ? "" : " no reset");
    }
}

namespace {
// The door's telnet offers and the charset probe, as sent.
const std::string offers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F"s;
const std::string probe = "\r\xC3\xA9\x1b[6n";
const std::string reset = "\x1b[0m\x1b[2J\x1b[H";
} // namespace

TEST_F(TerminalTest, WhatIsSentAtTheStart) {
    struct Case {
        bool telnet, probe;
        std::string atonce;     // sent while the session is made
        std::string firstflush; // sent with the door's first output, "hi"
    } cases[] = {
        // The charset given: nothing before the door's first output.
        {false, false, "", reset + "hi"},
        {true, false, "", offers + reset + "hi"},
        // Probed: the offers and the probe at once, in one write; the
        // blanking of the probe's cells goes with the first output.
        {false, true, probe, "\r  \r" + reset + "hi"},
        {true, true, offers + probe, "\r  \r" + reset + "hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "telnet " << c.telnet << " probe " << c.probe);
        ScriptLink l;
        l.silence();
        TerminalOptions o;
        o.telnet = c.telnet;
        o.probecharset = c.probe;
        TerminalSession s(l, store, o);
        EXPECT_EQ(l.output, c.atonce);
        // Nothing waited for but the probe's answer, half a second at most.
        EXPECT_EQ(l.waits, c.probe ? std::vector<int>{500} : std::vector<int>{});
        l.output.clear();
        s.text("hi");
        s.flush();
        EXPECT_EQ(l.output, c.firstflush);
    }
}

TEST_F(TerminalTest, TheProbeFindsTheCharsetAndKeepsKeysTypedMeanwhile) {
    struct Case {
        const char* what;
        bool telnet;
        std::vector<std::pair<std::uint64_t, std::string>> during; // delay, bytes
        Charset found;
        std::uint64_t waited;
        std::string line;     // askline after the probe, when typed ahead
        bool refused = false; // a key typed ahead is refused
    } cases[] = {
        {"UTF-8: one column on", false, {{40, "\x1b[7;2R"}}, Charset::utf8, 40, ""},
        {"CP437: two columns on", false, {{40, "\x1b[7;3R"}}, Charset::cp437, 40, ""},
        {"no answer", false, {}, Charset::cp437, 500, ""},
        {"an answer in pieces",
         false,
         {{10, "\x1b["}, {10, "7;"}, {10, "2R"}},
         Charset::utf8,
         30,
         ""},
        // Keys typed before and after the answer are the door's, decoded in
        // the charset found: the typed e acute is CP437 0x82 on UTF-8.
        {"typed ahead",
         false,
         {{5, "ab\xC3\xA9"}, {5, "\x1b[7;2Rcd\r"}},
         Charset::utf8,
         10,
         "ab\x82"
         "cd"},
        {"typed ahead on CP437",
         false,
         {{5, "ab\x82\x1b[7;3R"}, {5, "cd\r"}},
         Charset::cp437,
         5,
         "ab\x82"
         "cd"},
        // A cursor key is no answer; nor is a report of another kind.
        {"a cursor key first",
         false,
         {{5, "x\x1b[A"}, {5, "\x1b[?1;2c\x1b[1;2R\r"}},
         Charset::utf8,
         10,
         "x",
         true},
        // Telnet answers in the middle of the terminal's answer.
        {"telnet in between",
         true,
         {{5, "\xFF\xFD\x01\x1b[7\xFF\xFB\x1F;2\xFF\xFA\x1F\x00\x64\x00\x1E\xFF\xF0R"s}},
         Charset::utf8,
         5,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptLink l;
        for (const auto& [delay, bytes] : c.during)
            l.later(delay, bytes);
        // Nothing more until the door's question, answered with Q.
        if (c.during.empty()) l.silence();
        l.data("Q");
        TerminalOptions o;
        o.telnet = c.telnet;
        o.probecharset = true;
        o.charset = Charset::utf8; // not used when probing
        TerminalSession s(l, store, o);
        EXPECT_EQ(s.charset(), c.found);
        EXPECT_EQ(l.clock, 1000u + c.waited);
        if (!c.line.empty()) {
            char buf[21];
            s.askline(buf, 20, askmode_plain);
            EXPECT_EQ(std::string(buf), c.line);
        }
        EXPECT_EQ(s.pickkey("Q"), 'Q');
        s.flush();
        // The answer was no key: nothing refused but what was typed.
        EXPECT_EQ(l.output.find('\a') != std::string::npos, c.refused);
    }
}

TEST_F(TerminalTest, ALateAnswerIsDroppedNotTakenForKeys) {
    // The answer comes after the half second: the door is on CP437, and the
    // report is not typing (no bell, nothing in the line).
    for (const std::string& late : {"\x1b[7;2R"s, "\x1b[7;3R"s}) {
        ScriptLink l;
        l.later(700, late).data("ok\r");
        TerminalOptions o;
        o.probecharset = true;
        TerminalSession s(l, store, o);
        EXPECT_EQ(s.charset(), Charset::cp437);
        EXPECT_EQ(l.clock, 1500u);
        char buf[21];
        s.askline(buf, 20, askmode_plain);
        EXPECT_STREQ(buf, "ok");
        s.flush();
        EXPECT_EQ(l.output.find('\a'), std::string::npos);
    }
    // Half of it before the deadline, the rest after: still no key.
    ScriptLink l;
    l.later(100, "\x1b[7;").later(420, "2R").data("ok\r");
    TerminalOptions o;
    o.probecharset = true;
    TerminalSession s(l, store, o);
    EXPECT_EQ(s.charset(), Charset::cp437);
    char buf[21];
    s.askline(buf, 20, askmode_plain);
    EXPECT_STREQ(buf, "ok");
    s.flush();
    EXPECT_EQ(l.output.find('\a'), std::string::npos);
}

TEST_F(TerminalTest, TheProbeLeavesNothingVisible) {
    // On a screen the session does not clear, where the cursor is at the
    // start of a line, as a BBS leaves it.
    for (Charset shows : {Charset::utf8, Charset::cp437}) {
        ScriptLink l;
        l.later(10, shows == Charset::utf8 ? "\x1b[1;2R" : "\x1b[1;3R");
        TerminalOptions o;
        o.probecharset = true;
        o.resetscreen = false;
        TerminalSession s(l, store, o);
        s.text("");
        s.flush();
        VtScreen v(shows == Charset::utf8 ? VtScreen::Bytes::utf8 : VtScreen::Bytes::cp437);
        v.feed(l.output);
        EXPECT_EQ(v.rowtext(1), "") << int(shows);
        EXPECT_EQ(v.cursorx(), 1);
        EXPECT_EQ(v.cursory(), 1);
    }
}

namespace {
// n bytes of letters, each one the door can take in a line.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}
} // namespace

TEST_F(TerminalTest, AFloodWhileTheProbeWaitsKeepsOnlyWhatFitsTheTypeAhead) {
    // Far more than the probe keeps, over several reads, on telnet, with the
    // answer in the middle of it; then a line and a key.
    const std::string flood = letters(4 * CharsetProbe::keptlimit);
    ScriptLink l;
    l.later(5, flood).later(5, flood + "\x1b[7;2R" + flood).data("\r").data("Q");
    TerminalOptions o;
    o.telnet = true;
    o.probecharset = true;
    TerminalSession s(l, store, o);
    EXPECT_EQ(s.charset(), Charset::utf8);
    // The line holds the first bytes that fit, in order: the rest of the
    // flood, the Enter within it included, was dropped.
    std::vector<char> buf(2 * TerminalSession::typeahead + 1);
    s.askline(buf.data(), static_cast<int>(buf.size()) - 1, askmode_plain);
    EXPECT_EQ(std::string(buf.data()), flood.substr(0, CharsetProbe::keptlimit));
    EXPECT_EQ(s.pickkey("Q"), 'Q');
}

TEST_F(TerminalTest, AFloodOfKeysKeepsTheTypeAheadAtItsCap) {
    // One read brings more keys than the type-ahead holds: the first ones
    // are kept in order, the rest (the Enter among them) dropped; the line
    // goes on with what comes next.
    const std::string flood = letters(3 * TerminalSession::typeahead);
    link.data(flood + "\r" + flood).data("ok\r").data("y");
    auto& s = start();
    std::vector<char> buf(2 * TerminalSession::typeahead + 1);
    s.askline(buf.data(), static_cast<int>(buf.size()) - 1, askmode_plain);
    EXPECT_EQ(std::string(buf.data()), flood.substr(0, TerminalSession::typeahead) + "ok");
    EXPECT_EQ(s.pickkey("Y"), 'Y');
}

TEST_F(TerminalTest, AHangupDuringTheProbeEndsTheRunAtTheFirstWait) {
    link.later(50, "a").hangup();
    options.probecharset = true;
    auto& s = start();
    // The key typed before the hang-up is still read; the wait after it ends.
    EXPECT_THROW(s.pickkey("b"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Hangup);
}

TEST_F(TerminalTest, AClientThatRefusesTheEchoIsNotEchoedTo) {
    struct Case {
        const char* what;
        std::string negotiation; // the client's answer to the offers
        bool echoed;
        std::size_t logged;
    } cases[] = {
        {"agreed", "\xFF\xFD\x01", true, 0},
        {"silent: agreed with the BBS before", "", true, 0},
        {"refused", "\xFF\xFE\x01", false, 1},
        {"refused twice", "\xFF\xFE\x01\xFF\xFE\x01", false, 1},
        {"refused, then asked for after all", "\xFF\xFE\x01\xFF\xFD\x01", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptLink l;
        if (!c.negotiation.empty()) l.data(c.negotiation);
        l.data("john\x7fn\r").data("y");
        TerminalOptions o;
        o.telnet = true;
        MemoryStore st;
        TerminalSession s(l, st, o);
        s.movecursor(10, 5);
        char buf[21];
        s.askline(buf, 20, askmode_plain);
        EXPECT_STREQ(buf, "john");
        EXPECT_EQ(s.echoing(), c.echoed);
        EXPECT_EQ(st.logged.size(), c.logged);
        if (c.logged > 0) {
            EXPECT_NE(st.logged[0].find("ECHO"), std::string::npos);
        }
        // The client shows the typing itself: after it the door places the
        // cursor afresh, wherever the client's echo left it.
        s.flush();
        l.output.clear();
        s.text("x");
        s.flush();
        const std::string moved = c.echoed ? "x" : "\x1b[5;14Hx";
        EXPECT_EQ(l.output, moved);
        l.output.clear();
        EXPECT_EQ(s.pickkey("Y"), 'Y');
        EXPECT_EQ(l.output.find('\a'), std::string::npos);
    }
    // What the caller sees: typed once, wherever the echo comes from.
    ScriptLink l;
    l.data("\xFF\xFE\x01").data("john\r");
    TerminalOptions o;
    o.telnet = true;
    TerminalSession s(l, store, o);
    s.movecursor(10, 5);
    char buf[21];
    s.askline(buf, 20, askmode_plain);
    s.flush();
    VtScreen v(VtScreen::Bytes::cp437);
    v.feed(l.output);
    EXPECT_EQ(v.rowbytes(5), "");
}

TEST_F(TerminalTest, TheWindowSizeComesFromNaws) {
    options.telnet = true;
    link.data("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00"s)
        .data("\x18\xFF\xF0"
              "a")
        .data("\xFF\xFA\x1F\x00\xFF\xFF\x00\x17\xFF\xF0"
              "b"s);
    auto& s = start();
    EXPECT_EQ(s.windowsize(), (WindowSize{0, 0})); // not known yet
    EXPECT_EQ(s.pickkey("A"), 'A');
    EXPECT_EQ(s.windowsize(), (WindowSize{80, 24}));
    EXPECT_EQ(s.pickkey("B"), 'B');
    EXPECT_EQ(s.windowsize(), (WindowSize{255, 23})); // the caller narrowed it
    // A telnet reply goes out as soon as what it answers is read: none
    // here, the client agreed to NAWS.
    s.flush();
    EXPECT_EQ(link.output.find("\xFF\xFE"), std::string::npos);
}

TEST_F(TerminalTest, TelnetRepliesGoOutAtOnce) {
    options.telnet = true;
    link.data("\xFF\xFB\x18").data("\xFF\xFD\x18").data("q");
    auto& s = start();
    s.text("x"); // the start (offers, reset) goes out with the first output
    s.flush();
    link.output.clear();
    EXPECT_EQ(s.pickkey("Q"), 'Q');
    EXPECT_EQ(link.output, "\xFF\xFE\x18\xFF\xFC\x18"); // DONT and WONT terminal type
}

// ---- A window too small for the door ----

namespace {
const std::string naws6024 = "\xFF\xFA\x1F\x00\x3C\x00\x18\xFF\xF0"s;
const std::string naws8025 = "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"s;
const std::string naws8020 = "\xFF\xFA\x1F\x00\x50\x00\x14\xFF\xF0"s;

// The rows of a window of the given size after all of bytes.
std::vector<std::string> rows(const std::string& bytes, int columns, int lines) {
    VtScreen v(columns, lines);
    v.feed(bytes);
    std::vector<std::string> out;
    for (int y = 1; y <= lines; ++y)
        out.push_back(v.rowtext(y));
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}
} // namespace

TEST_F(TerminalTest, ASmallLocalWindowSaysSoAndAKeyLeaves) {
    link.window = {60, 24};
    link.data("x");
    auto& s = start();
    EXPECT_THROW(s.text("The door's screen"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Left);
    s.finish();
    const std::vector<std::string> want = {
        "The door needs a window of at least 80 x 23; this one is",
        "60 x 24.",
        "Please make it larger, or press a key to leave.",
    };
    EXPECT_EQ(rows(link.output, 60, 24), want);
    // The run's end leaves the cursor below the message.
    VtScreen v(60, 24);
    v.feed(link.output);
    EXPECT_EQ(v.cursory(), 4);
}

TEST_F(TerminalTest, ASmallLocalWindowThatGrowsGetsTheDoorsScreen) {
    link.window = {79, 25};
    link.resize(70, 25).resize(80, 23).data("a");
    auto& s = start();
    s.text("The door's screen");
    EXPECT_EQ(s.pickkey("A"), 'A');
    EXPECT_EQ(s.ended(), TerminalSession::End::None);
    s.flush();
    // The message followed the window's size while it was too small.
    EXPECT_NE(link.output.find("79 x 25."), std::string::npos);
    EXPECT_NE(link.output.find("70 x 25."), std::string::npos);
    EXPECT_EQ(rows(link.output, 80, 23), std::vector<std::string>{"The door's screen"});
}

TEST_F(TerminalTest, ALargeOrUnknownWindowGetsNoMessage) {
    for (WindowSize w : {WindowSize{80, 23}, WindowSize{0, 0}, WindowSize{132, 50}}) {
        ScriptLink l;
        l.window = w;
        TerminalSession s(l, store, options);
        s.text("Hello");
        s.flush();
        EXPECT_EQ(l.output.find("needs"), std::string::npos) << w.columns << " x " << w.rows;
        EXPECT_TRUE(l.waits.empty()) << w.columns << " x " << w.rows; // nothing waited for
    }
}

TEST_F(TerminalTest, ATelnetSizeAfterTheFirstOutputIsLookedAtTheNextWait) {
    options.telnet = true;
    link.data(naws6024).data(naws8025).data("a");
    auto& s = start();
    s.text("\x0c\x03Question?");
    EXPECT_EQ(s.pickkey("A"), 'A');
    EXPECT_EQ(s.ended(), TerminalSession::End::None);
    s.flush();
    EXPECT_NE(link.output.find("60 x 24."), std::string::npos);
    // After the message the caller's screen is as it was.
    EXPECT_EQ(rows(link.output, 80, 25), std::vector<std::string>{"Question?"});
    VtScreen v(80, 25);
    v.feed(link.output);
    EXPECT_EQ(v.cursory(), 1);
    EXPECT_EQ(v.cursorx(), 10);
}

TEST_F(TerminalTest, ALateTelnetSizeThatGrowsBackGetsTheKeptScreenOnlyOnce) {
    // The window grows from below the screen model to 80 x 25 at the
    // message: the kept screen, sent again, is all the caller needs; no
    // repaint follows it.
    options.telnet = true;
    link.data(naws6024).data(naws8025).data("a");
    auto& s = start();
    s.text("\x0c\x03Question?");
    EXPECT_EQ(s.pickkey("A"), 'A');
    s.flush();
    const std::size_t message = link.output.find("press a key to leave.");
    ASSERT_NE(message, std::string::npos);
    const std::string after = link.output.substr(message);
    std::size_t clears = 0;
    for (std::size_t at = after.find("\x1b[2J"); at != std::string::npos;
         at = after.find("\x1b[2J", at + 1))
        ++clears;
    EXPECT_EQ(clears, 1u);
    EXPECT_EQ(rows(link.output, 80, 25), std::vector<std::string>{"Question?"});
}

TEST_F(TerminalTest, ATelnetWindowTooShortAndAKeyEndsTheRun) {
    options.telnet = true;
    link.data(naws8020).data("q");
    auto& s = start();
    s.text("Question?");
    EXPECT_THROW(s.pickkey("A"), EarlyExit);
    EXPECT_EQ(s.ended(), TerminalSession::End::Left);
    s.finish();
    const std::vector<std::string> want = {
        "The door needs a window of at least 80 x 23; this one is 80 x 20.",
        "Please make it larger, or press a key to leave.",
    };
    EXPECT_EQ(rows(link.output, 80, 20), want);
}

TEST_F(TerminalTest, ATerminalReportAtTheMessageIsNoKey) {
    link.window = {60, 24};
    link.data("\x1b[1;2R").resize(80, 25).data("a");
    auto& s = start();
    s.text("Hi");
    EXPECT_EQ(s.pickkey("A"), 'A');
    EXPECT_EQ(s.ended(), TerminalSession::End::None);
}

TEST_F(TerminalTest, APlainTextCallerGetsTheMessageWithoutEscapes) {
    caller.flags = userflag_door;
    curuser = &caller;
    link.window = {60, 24};
    link.data("x");
    auto& s = start();
    EXPECT_THROW(s.text("Hi"), EarlyExit);
    s.finish();
    EXPECT_EQ(link.output.find('\x1b'), std::string::npos) << link.output;
    EXPECT_EQ(link.output.substr(0, 2), "\f\r");
    EXPECT_NE(link.output.find("\r\n60 x 24.\r\nPlease make it larger, or press a key to leave."),
              std::string::npos)
        << link.output;
}

TEST_F(TerminalTest, TheScreenModelSendsOnlyWhatChangedWhileTheWindowHoldsIt) {
    struct Case {
        const char* what;
        WindowSize local;      // the local terminal's window
        std::string beforekey; // what the caller sends before the first key
        bool telnet, reset, ansi, resize;
        bool modelled; // the redraw sends only what changed
    } cases[] = {
        {"no window known", {0, 0}, "", false, true, true, false, true},
        {"a local window of 80 x 25", {80, 25}, "", false, true, true, false, true},
        {"a larger local window", {132, 50}, "", false, true, true, false, true},
        {"a local window of 80 x 24", {80, 24}, "", false, true, true, false, false},
        {"a local window that shrinks", {80, 25}, "", false, true, true, true, false},
        {"telnet, 80 x 25",
         {0, 0},
         "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"s,
         true,
         true,
         true,
         false,
         true},
        {"telnet, 80 x 24",
         {0, 0},
         "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s,
         true,
         true,
         true,
         false,
         false},
        {"no clear at the start", {0, 0}, "", false, false, true, false, false},
        {"a caller without ANSI", {0, 0}, "", false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptLink l;
        l.window = c.local;
        if (!c.beforekey.empty()) l.data(c.beforekey);
        if (c.resize) l.resize(80, 24);
        l.data("a").data("b");
        TerminalOptions o;
        o.telnet = c.telnet;
        o.resetscreen = c.reset;
        User u = makeuser("Jane Doe");
        u.flags = c.ansi ? userflag_ansi : 0;
        curuser = &u;
        TerminalSession s(l, store, o);
        const std::string screen = "\f\x02Name:  Jane Doe\r\n\x01"
                                   "City:  Utrecht";
        s.text(screen);
        EXPECT_EQ(s.pickkey("A"), 'A');
        const std::size_t first = l.output.size();
        // The door clears and draws the same screen but one field.
        s.text("\f\x02Name:  Jane Doe\r\n\x01"
               "City:  Utrecht Oost");
        EXPECT_EQ(s.pickkey("B"), 'B');
        const std::string redraw = l.output.substr(first);
        if (c.modelled) {
            EXPECT_EQ(redraw, " Oost");
        } else {
            EXPECT_NE(redraw.find("Jane Doe"), std::string::npos) << redraw;
        }
        VtScreen v(VtScreen::Bytes::cp437);
        v.formfeedclears = true;
        v.feed(l.output);
        EXPECT_EQ(v.rowbytes(2), "City:  Utrecht Oost");
        curuser = nullptr;
    }
}

TEST_F(TerminalTest, AFloodEchoedByTheClientBeforeItsWindowSizeIsNotKept) {
    // The client echoes (DONT ECHO) and has not sent its size: the session
    // keeps what the caller was shown, to show it again after a late
    // too-small message. A caller typing and erasing for ever makes that
    // more than it keeps: the late size is then not looked at, as for
    // other long output, and the run goes on.
    std::string typing;
    for (int i = 0; i < 30000; ++i)
        typing += "a\x7f";
    options.telnet = true;
    link.data("\xFF\xFE\x01"s);
    for (std::size_t at = 0; at < typing.size(); at += 4096)
        link.data(typing.substr(at, 4096));
    link.data("ok\r").data(naws6024).data("y");
    auto& s = start();
    s.text("\x0c"
           "Question?");
    char buf[21];
    s.askline(buf, 20, askmode_plain);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(s.pickkey("Y"), 'Y');
    s.flush();
    EXPECT_EQ(link.output.find("60 x 24"), std::string::npos);
}

// ---- The door's whole screen again, and Ctrl-C on the sysop's terminal ----

namespace {

// A link whose output goes to a terminal of the link's window, resized when
// the script resizes the window: what the caller's screen shows.
class ScreenLink : public ScriptLink {
  public:
    VtScreen screen{80, 25, VtScreen::Bytes::cp437};
    Read read(std::string& out, int timeoutms) override {
        const Read r = ScriptLink::read(out, timeoutms);
        if (r == Read::Resized) screen.resize(window.columns, window.rows);
        return r;
    }
    bool write(std::string_view bytes) override {
        screen.feed(bytes);
        return ScriptLink::write(bytes);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int y = 1; y <= screen.rows(); ++y)
            out.push_back(screen.rowbytes(y));
        return out;
    }
};

// A door's screen in two steps, each ending at a key: the second drawn
// while the window may be narrower.
void drawfirst(TerminalSession& s) {
    s.text("\f\x02Name:  Jane Doe\r\n\x01"
           "City:  Utrecht");
    s.movecursor(55, 5);
    s.text("A question at the edge?");
    EXPECT_EQ(s.pickkey("A"), 'A');
}
void drawsecond(TerminalSession& s) {
    s.movecursor(1, 7);
    s.text("\x03Phone: 555-1234, on a line that runs on past seventy columns to its end.");
    s.movecursor(60, 3);
    s.text("\x06Later text");
    EXPECT_EQ(s.pickkey("B"), 'B');
}

// The rows and cursor a terminal that never changed shows after both steps.
std::vector<std::string> unchanged(HostStore& store, const TerminalOptions& o, WindowSize w, int& x,
                                   int& y) {
    ScreenLink l;
    l.window = w;
    if (w.columns > 0) l.screen.resize(w.columns, w.rows);
    l.data("a").data("b");
    TerminalSession s(l, store, o);
    drawfirst(s);
    drawsecond(s);
    x = l.screen.cursorx();
    y = l.screen.cursory();
    return l.rows();
}

} // namespace

TEST_F(TerminalTest, AWindowShrunkAndGrownBackGetsTheDoorsWholeScreenAgain) {
    struct Case {
        const char* what;
        WindowSize start, narrow, back;
    } cases[] = {
        {"80 x 25, shrunk to 70 columns", {80, 25}, {70, 25}, {80, 25}},
        {"80 x 25, shrunk to 60 x 20, back larger", {80, 25}, {60, 20}, {100, 30}},
        {"begun on 80 x 24 (no model), grown to 80 x 25", {80, 24}, {70, 24}, {80, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int wantx = 0, wanty = 0;
        std::vector<std::string> want = unchanged(store, options, c.back, wantx, wanty);
        ScreenLink l;
        l.window = c.start;
        l.screen.resize(c.start.columns, c.start.rows);
        l.resize(c.narrow.columns, c.narrow.rows).data("a");
        l.resize(c.back.columns, c.back.rows).data("b");
        TerminalSession s(l, store, options);
        drawfirst(s);
        drawsecond(s);
        EXPECT_EQ(l.rows(), want);
        EXPECT_EQ(l.screen.cursorx(), wantx);
        EXPECT_EQ(l.screen.cursory(), wanty);
    }
}

TEST_F(TerminalTest, CtrlLOrCtrlRPaintsTheWholeScreenAgain) {
    for (WindowSize w : {WindowSize{80, 25}, WindowSize{80, 24}})
        for (const char* key : {"\x0c", "\x12"})
            for (bool telnet : {false, true}) {
                SCOPED_TRACE(std::to_string(w.rows) + " rows, key " + std::to_string(key[0]) +
                             (telnet ? ", telnet" : ""));
                TerminalOptions o = options;
                o.telnet = telnet;
                int wantx = 0, wanty = 0;
                ScreenLink l;
                l.window = telnet ? WindowSize{} : w;
                std::vector<std::string> want = unchanged(store, o, l.window, wantx, wanty);
                l.screen.resize(w.columns, w.rows);
                if (w.rows < 25) want.resize(static_cast<std::size_t>(w.rows));
                l.data("a").data(key).data("b");
                TerminalSession s(l, store, o);
                drawfirst(s);
                // Something else wrote over the screen (a message on the
                // console, a program's output).
                l.screen.feed("\x1b[2;1Hwall: the system goes down\x1b[20;5Hxxxx");
                drawsecond(s);
                EXPECT_EQ(l.rows(), want);
                EXPECT_EQ(l.screen.cursorx(), wantx);
                EXPECT_EQ(l.screen.cursory(), wanty);
                // The key reached no prompt: no bell for it.
                EXPECT_EQ(l.output.find('\a'), std::string::npos);
            }
}

TEST_F(TerminalTest, CtrlCEndsTheRunOnTheSysopsTerminalAndIsAKeyOnALine) {
    for (bool local : {true, false}) {
        SCOPED_TRACE(local ? "on the sysop's terminal" : "a caller on a line");
        ScriptLink l;
        // Ctrl-C behind keys typed ahead, and a key after it.
        l.data("x\x03y").data("a");
        TerminalOptions o = options;
        o.localbreak = local;
        TerminalSession s(l, store, o);
        s.text("\fQuestion?");
        if (local) {
            EXPECT_THROW(s.pickkey("A"), EarlyExit);
            EXPECT_EQ(s.ended(), TerminalSession::End::Hangup);
            // The terminal is handed back in order: default colours, the
            // cursor below the door's screen.
            s.finish();
            EXPECT_NE(l.output.find("\x1b[0m", l.output.find("Question?")), std::string::npos);
            VtScreen v;
            v.feed(l.output);
            EXPECT_EQ(v.cursory(), 2);
            EXPECT_EQ(v.cursorx(), 1);
        } else {
            EXPECT_EQ(s.pickkey("A"), 'A');
            EXPECT_EQ(s.ended(), TerminalSession::End::None);
            EXPECT_EQ(std::count(l.output.begin(), l.output.end(), '\a'), 3); // x, ^C, y refused
        }
    }
}
