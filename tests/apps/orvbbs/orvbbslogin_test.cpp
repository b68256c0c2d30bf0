// orvbbs serve without the network: its command line, the DOOR32.SYS of a
// caller on a socket, the telnet start, and the logon dialogue and the offer
// of the door's I on a scripted link, read back through libvterm.
#include "callsteps.h"
#include "orvbbs.h"
#include "orvbbslogin.h"

#include "field.h"
#include "logonguard.h"
#include "nullstore.h"
#include "screenpicture.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "terminalsession.h"
#include "testsession.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace host;
using namespace orvbbs;
using namespace std::string_literals;

TEST(OrvbbsServe, CommandLines) {
    // The door asks each caller's terminal unless serve is told the bytes.
    constexpr DoorCharset probe = DoorCharset::probe;
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // Filled in the order directory, address with port, publicaddress, inetd, charset. The two
        // bools stand side by side, so a swap compiles: the --public rows hold true, false and the
        // --inetd row false, true.
        ServeOptions expected; // when ok
        // The default lets accepted rows leave it out. A refusal is matched on this fragment, so
        // the wording around it may change freely.
        const char* says = ""; // in the reason, when not
    } cases[] = {
        {{"bbs"}, true, {"bbs", {"127.0.0.1", 2323}, false, false, probe}},
        {{"--listen", "127.0.0.1:0", "bbs"}, true, {"bbs", {"127.0.0.1", 0}, false, false, probe}},
        {{"bbs", "--listen", "[::1]:23"}, true, {"bbs", {"::1", 23}, false, false, probe}},
        {{"--listen", "localhost:2424", "--utf8", "bbs"},
         true,
         {"bbs", {"localhost", 2424}, false, false, DoorCharset::utf8}},
        {{"--cp437", "bbs"}, true, {"bbs", {"127.0.0.1", 2323}, false, false, DoorCharset::cp437}},
        {{"--listen", "0.0.0.0:23", "--public", "bbs"},
         true,
         {"bbs", {"0.0.0.0", 23}, true, false, probe}},
        {{"--public", "--listen", "[::]:23", "bbs"}, true, {"bbs", {"::", 23}, true, false, probe}},
        {{"--inetd", "bbs"}, true, {"bbs", {"127.0.0.1", 2323}, false, true, probe}},
        // Beyond loopback only when meant.
        {{"--listen", "0.0.0.0:2323", "bbs"}, false, {}, "give --public too"},
        {{"--listen", "192.168.1.5:2323", "bbs"}, false, {}, "give --public too"},
        {{"--listen", "[::]:2323", "bbs"}, false, {}, "give --public too"},
        {{"--listen", "bbs.example.org:23", "--public", "bbs"},
         true,
         {"bbs", {"bbs.example.org", 23}, true, false, probe}}, // refused when listening
        {{"--listen", "127.0.0.1", "bbs"}, false, {}, "--listen"},
        {{"--listen", "127.0.0.1:70000", "bbs"}, false, {}, "--listen"},
        {{"--listen"}, false, {}, "--listen"},
        {{"--listen", "127.0.0.1:1", "--listen", "127.0.0.1:2", "bbs"}, false, {}, "--listen"},
        {{"--inetd", "--listen", "127.0.0.1:23", "bbs"}, false, {}, "standard input"},
        {{"--inetd", "--public", "bbs"}, false, {}, "standard input"},
        {{}, false, {}, "BBS directory"},
        {{"--utf8"}, false, {}, "BBS directory"},
        {{"bbs", "other"}, false, {}, "one BBS directory"},
        {{"--colour", "bbs"}, false, {}, "unknown option --colour"},
        {{"--cp437", "--utf8", "bbs"}, false, {}, "one of --cp437 and --utf8"},
        {{"--utf8", "bbs", "--utf8"}, false, {}, "one of --cp437 and --utf8"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        ServeOptions o;
        std::string error;
        // An ASSERT, because the comparisons below mean nothing when the verdict itself is wrong;
        // it ends the test at that row, with the arguments and the reason shown.
        ASSERT_EQ(parseserve(c.args, o, &error), c.ok) << shown << error;
        if (c.ok) {
            EXPECT_EQ(o.dir, c.expected.dir) << shown;
            EXPECT_EQ(o.listen, c.expected.listen) << shown;
            EXPECT_EQ(o.publicaddress, c.expected.publicaddress) << shown;
            EXPECT_EQ(o.inetd, c.expected.inetd) << shown;
            EXPECT_EQ(o.charset, c.expected.charset) << shown;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << shown << error;
            // The reason has to stay on one line, whichever argument was refused.
            EXPECT_EQ(error.find('\n'), std::string::npos) << shown << error;
        }
    }
}

// The first line of DOOR32.SYS is the kind of connection and the second its handle. Socket 7 gives
// "2" (telnet) and "7", six characters with the line ends; socket -1 means no socket and gives "0"
// (local) and "0".
TEST(OrvbbsServe, ACallerOnASocketIsHandedOverByDescriptorInTheDropFile) {
    DropInfo d;
    d.name = "Anna Smith";
    d.socket = 7;
    const std::string text = door32sys(d);
    EXPECT_EQ(text.substr(0, 6), "2\r\n7\r\n") << text;
    d.socket = -1;
    EXPECT_EQ(door32sys(d).substr(0, 6), "0\r\n0\r\n");
}

namespace {

// The gate of the logon on the link's virtual clock: the logon guard of one
// address in memory, and the failures and on-line holds it was told of.
struct MemoryGate : LogonGate {
    // A reference, so the link must outlive the gate. Tests that assign a new ScriptLink to the
    // fixture's link change that same object, and the gate goes on with the new script and its
    // clock.
    ScriptLink& link;
    LogonGuard guard;
    std::vector<std::string> failures; // the names of the wrong passwords
    std::set<std::uint32_t> online;    // held by other calls
    std::vector<std::uint32_t> held;
    // The lambda changes newcallers alone and leaves the other limits at the guard's own defaults.
    // A test that needs another limit has to make its own gate, since the guard takes its limits
    // when it is built.
    explicit MemoryGate(ScriptLink& l, unsigned newcallers = 3)
        : link(l), guard([&] {
              LogonLimits limits;
              limits.newcallers = newcallers;
              return limits;
          }()) {}
    // The link counts milliseconds and the guard seconds: a clock of 61500 is second 61.
    std::int64_t now() const { return static_cast<std::int64_t>(link.clock / 1000); }
    // Notes the name as the logon passes it, then turns the guard's delay from seconds into
    // milliseconds: 2 becomes 2000, the figure the tests look for in link.pauses.
    std::uint32_t wrongpassword(std::string_view name) override {
        failures.emplace_back(name);
        return static_cast<std::uint32_t>(guard.failure("10.0.0.1", now()) * 1000);
    }
    void rightpassword() override { guard.success("10.0.0.1"); }
    bool maynewcaller() override { return guard.maynewcaller("10.0.0.1", now()); }
    bool takenewcaller() override { return guard.takenewcaller("10.0.0.1", now()); }
    // A refused number is not noted in held, so held lists just the holds that were granted. A
    // granted number is not put into online either, which lets one test log the same record on
    // several times.
    OnlineLock::Take holdonline(std::uint32_t number, std::string*) override {
        if (online.count(number)) return OnlineLock::Take::OnLine;
        held.push_back(number);
        return OnlineLock::Take::Taken;
    }
};

// A BBS directory's user base with callers in it, and a caller typing at
// the logon on a scripted telnet link.
class Logon : public ::testing::Test {
  protected:
    // The order of these members matters: gate is built on link and must come after it, and users
    // is destroyed before the directory its file lies in.
    TempDir t;
    UserBase users;
    BbsIni ini;
    ScriptLink link;
    NullStore store;
    TerminalOptions options;
    LogonTexts texts;
    MemoryGate gate{link};

    // The sysop becomes record 0 and Open Door record 1, so the first new caller a test lets in
    // gets number 2, and a count of 2 means that no record was made.
    void SetUp() override {
        ASSERT_TRUE(UserBase::create(t.path("users.dat")));
        ASSERT_TRUE(users.open(t.path("users.dat")));
        User sysop = makeuser("Sysop");
        text::putfield(sysop.password, sizeof sysop.password, "Secret99");
        ASSERT_EQ(users.append(sysop), 0);
        ASSERT_EQ(users.append(makeuser("Open Door")), 1); // no password
        ini.newlevel = 12;
        texts.receiver = "Mail Box";
        options.telnet = true;
        options.idlems = 60000;
    }
    // Plays the link's script through a session of its own. How the session ended is read before
    // finish(), so it tells how the dialogue left it. The users and the gate live on between runs;
    // a test that loops has to put back what it depends on.
    Login run() {
        TerminalSession s(link, store, options);
        Login in = login(s, users, ini, Date{24, 12, 26}, gate, texts);
        ended = s.ended();
        s.finish();
        return in;
    }
    // Draws the output since the link was last replaced on a new screen, so it may be called again
    // and again, also inside a failure message.
    std::string screen() {
        VtScreen v(VtScreen::Bytes::cp437);
        v.feed(link.output);
        return picture(v);
    }
    TerminalSession::End ended = TerminalSession::End::None;
};

} // namespace

// The first string needs its s suffix: it holds zero bytes, at which a plain C string would end.
// The name ends in CR LF and the next key is the n, so the line feed must not pass for an answer.
// Then three rounds of passwords follow: abc against abd, two empty ones, and a pair that matches.
TEST_F(Logon, ANewNameMakesARecordOnceTheCallerSaysSo) {
    // The client's answers to the telnet start come first, and go.
    link.data("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s)
        .data("anna  smith \r\n")
        .data("n")
        .data("anna smith\r")
        .data("\r") // ENTER: yes
        .data("abc\r")
        .data("abd\r") // not the same: asked again
        .data("\r")
        .data("\r") // none: asked again
        .data("pass word1\r")
        .data("pass word1\r");
    const Login in = run();
    ASSERT_EQ(in.end, Login::End::LoggedOn);
    EXPECT_TRUE(in.newcaller);
    EXPECT_EQ(in.number, 2u);
    EXPECT_STREQ(in.record.name, "Anna Smith");
    EXPECT_EQ(in.record.level, 12u);
    // No record told the logon about the terminal, so the flag for ANSI has to be set by the logon
    // itself.
    EXPECT_NE(in.record.flags & userflag_ansi, 0u);
    EXPECT_EQ(users.count(), 3u);
    // Read back from the file, since the record that login returns could be right while the stored
    // one is not.
    User stored;
    ASSERT_TRUE(users.read(2, stored));
    EXPECT_STREQ(stored.name, "Anna Smith");
    // Made with its password: ten characters, as the door takes them.
    EXPECT_STREQ(stored.password, "pass word1");
    EXPECT_EQ(stored.firstlogin.day, 24);
    EXPECT_EQ(gate.held, std::vector<std::uint32_t>{2});
    // Looks for "word1" with its digit, because "password" without it stands in the prompts and
    // would match.
    EXPECT_EQ(link.output.find("word1"), std::string::npos);
    // The echo keeps both blanks of "Anna  Smith" while the question below has the cleaned name.
    // Passwords show one star a character: three for abc, ten for "pass word1", none for an empty
    // one.
    EXPECT_EQ(screen(), R"(
ORVBBS, the demo BBS of the ORVANEL door.

What is your name? Anna  Smith
Nobody called Anna Smith has called here before.
Log on as a new caller? [Y/n] No

What is your name? Anna Smith
Nobody called Anna Smith has called here before.
Log on as a new caller? [Y/n] Yes

Choose a password for Anna Smith.
What is your password? ***
Please enter again: ***
Passwords do not match!
What is your password?
Please enter again:
A password is needed: it keeps your record yours.
What is your password? **********
Please enter again: **********
)");
}

// Six passwords make three pairs that differ, a/b, c/d and e/f, and the third ends the logon. The
// other rows let the script run out in the middle of a password, which the session takes as a
// hang-up.
TEST_F(Logon, ANewCallerWhoSetsNoPasswordLeavesNoRecord) {
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        Login::End end;
    } cases[] = {
        {"three mismatches",
         {"new one\r", "y", "a\r", "b\r", "c\r", "d\r", "e\r", "f\r"},
         Login::End::NoNewPassword},
        {"a hang-up at the first typing", {"new one\r", "y", "secr"}, Login::End::Gone},
        {"a hang-up at the second typing", {"new one\r", "y", "secret\r", "sec"}, Login::End::Gone},
    };
    for (const auto& c : cases) {
        // The rows share one name on purpose: had a row left a record behind, the next would be
        // asked for that record's password instead of being offered a new one.
        link = ScriptLink{};
        for (const auto& keys : c.typed)
            link.data(keys);
        const Login in = run();
        EXPECT_EQ(in.end, c.end) << c.what;
        // Two are the records from SetUp. With the empty list of holds below, this shows that the
        // record is made and held after the password is settled, not at the "y".
        EXPECT_EQ(users.count(), 2u) << c.what;
        EXPECT_TRUE(gate.held.empty()) << c.what;
    }
}

TEST_F(Logon, NamesAreCleanedAndTheSysopsMailboxNameIsNotFreeForANewCaller) {
    // A single 0xFF reaches the logon from each doubled pair; it is the no-break space of code
    // page 437 and is cleaned away like a blank. MAIL and BOX are separate literals because B is a
    // hex digit and would otherwise be read as part of the \xFF escape.
    struct Case {
        std::string typed;
        const char* shown; // in "Nobody called ..."; nullptr: refused
    } cases[] = {
        // Over telnet a 0xFF byte is sent doubled.
        {"  ann\xFF\xFF  lee \xFF\xFF\r", "Ann Lee"},
        {"\xFF\xFF\xFF\xFFsysop\r", nullptr}, // the record's own name: asked its password
        {"mail   box\r", nullptr},
        {"MAIL\xFF\xFF"
         "BOX\r",
         nullptr},
    };
    for (const auto& c : cases) {
        link = ScriptLink{};
        // The "n" turns down the offer where one is made; after it the script is at its end, and
        // so is the logon.
        link.data(c.typed).data("n");
        run();
        if (c.shown)
            EXPECT_NE(screen().find("Nobody called "s + c.shown + " has"), std::string::npos)
                << screen();
        else
            EXPECT_EQ(screen().find("Nobody called"), std::string::npos) << screen();
    }
    // The loop shows that this name gets no offer; this run shows that the caller is told why.
    link = ScriptLink{};
    link.data("mail box\r");
    run();
    EXPECT_NE(screen().find("That name cannot be used: the sysop's messages go to it."),
              std::string::npos)
        << screen();
    EXPECT_EQ(users.count(), 2u);
}

TEST_F(Logon, NewCallersStopAtTheAddressesLimit) {
    // A gate with a limit of 0, beside the fixture's. As run() always uses the fixture's gate, the
    // session is driven by hand here.
    MemoryGate none(link, 0);
    link.data("new one\r").data("y").data("more");
    TerminalSession s(link, store, options);
    const Login in = login(s, users, ini, Date{24, 12, 26}, none, texts);
    s.finish();
    EXPECT_EQ(in.end, Login::End::NoNewCallers);
    // The one step left is "more", so the refusal came straight after the "y".
    EXPECT_EQ(link.steps.size(), 1u) << "no password asked";
    EXPECT_NE(screen().find("No more new callers from your address now."), std::string::npos);
    EXPECT_EQ(users.count(), 2u);
    // Three an hour from one address, then none.
    for (int i = 0; i < 4; ++i) {
        // The new link also sets the clock back, so the four calls fall within the same hour while
        // the guard remembers the earlier ones. Calls 0 to 2 make records, 2 + 3 = 5 in the end,
        // and call 3 is refused.
        link = ScriptLink{};
        const std::string name = "Caller " + std::to_string(i);
        link.data(name + "\r").data("y").data("pw\r").data("pw\r");
        EXPECT_EQ(run().end, i < 3 ? Login::End::LoggedOn : Login::End::NoNewCallers) << i;
    }
    EXPECT_EQ(users.count(), 5u);
}

// Passwords are compared with their case, names without: "SYSOP" finds the record, "secret99" does
// not open it.
TEST_F(Logon, AKnownNameIsAskedForItsPasswordThreeTimesAndNeverShowsIt) {
    struct Case {
        std::vector<std::string> typed;
        Login::End end;
    } cases[] = {
        {{"sysop\r", "Secret99\r"}, Login::End::LoggedOn},
        {{"SYSOP\r", "secret99\r", "Secret9\r", "Secret99\r"}, Login::End::LoggedOn},
        {{"Sysop\r", "secret99\r", "Secret999\r", "\r"}, Login::End::WrongPassword},
    };
    for (const auto& c : cases) {
        link = ScriptLink{};
        // Clears the address's failures, so that the delays of this row start at two seconds
        // again.
        gate.guard.success("10.0.0.1");
        gate.failures.clear();
        for (const auto& keys : c.typed)
            link.data(keys);
        link.data("more"); // must not be read
        const Login in = run();
        EXPECT_EQ(in.end, c.end) << c.typed.size();
        // Number 0 means something after a logon alone, as it is also the number of a real record,
        // the sysop's.
        if (c.end == Login::End::LoggedOn) {
            EXPECT_EQ(in.number, 0u);
        }
        EXPECT_FALSE(in.newcaller);
        EXPECT_EQ(link.steps.size(), 1u) << "read past the dialogue";
        // Each wrong one answered after a delay that grows while they go on.
        EXPECT_EQ(gate.failures.size(), c.typed.size() - 2 + (c.end != Login::End::LoggedOn));
        // The gate is told the name as the record spells it, also when "SYSOP" was typed.
        for (const auto& name : gate.failures)
            EXPECT_EQ(name, "Sysop");
        // Cut to the number of failures: two leave 2000 and 4000, none leaves an empty list, so a
        // right password must not cause a pause.
        std::vector<std::uint32_t> delays{2000, 4000, 8000};
        delays.resize(gate.failures.size());
        EXPECT_EQ(link.pauses, delays);
        // Every try echoed as stars, none as typed.
        EXPECT_EQ(link.output.find("ecret"), std::string::npos);
        // Eight stars for the eight characters of the first try, in any of the rows. The search
        // above leaves out the first letter to catch both "Secret" and "secret".
        EXPECT_NE(link.output.find("Password: ********"), std::string::npos);
        // Nine stars belong to the second try, "Secret999". The third is empty, shows none, and
        // still counts as a wrong password.
        if (c.end == Login::End::WrongPassword) {
            EXPECT_NE(screen().find(R"(Password: *********
That is not the password.
Password:
That is not the password.

Three wrong passwords. Goodbye.
)"),
                      std::string::npos)
                << screen();
        }
    }
    EXPECT_EQ(users.count(), 2u); // no record made
}

// The logon ends before any password prompt: the "x" stays unread and the record is not held on
// line.
TEST_F(Logon, ARecordWithoutAPasswordCannotLogOn) {
    link.data("open door\r").data("x");
    const Login in = run();
    ASSERT_EQ(in.end, Login::End::NoPassword);
    EXPECT_EQ(link.output.find("Password"), std::string::npos);
    EXPECT_NE(screen().find("This record has no password. Please ask the sysop."),
              std::string::npos);
    EXPECT_TRUE(gate.held.empty());
    EXPECT_EQ(link.steps.size(), 1u);
}

TEST_F(Logon, ACallerOnLineAlreadyIsRefusedAfterThePassword) {
    // Record 0, the sysop's, is held by another call. The password typed is right, so the refusal
    // comes from the hold alone.
    gate.online.insert(0);
    link.data("sysop\r").data("Secret99\r").data("x");
    const Login in = run();
    ASSERT_EQ(in.end, Login::End::OnLine);
    EXPECT_NE(screen().find("Sysop is already on line."), std::string::npos) << screen();
    User stored;
    ASSERT_TRUE(users.read(0, stored));
    EXPECT_STREQ(stored.password, "Secret99");
}

// The idle limit is set far above the 90 seconds so that it cannot end the logon first. The wrong
// password comes after 60 seconds; if typing started the time again, the end would come near
// 150000 on the link's clock, well past the 93000 allowed below.
TEST_F(Logon, TheLogonHasADeadlineFromTheStart) {
    options.timeleftms = 90000;
    options.idlems = 300000;
    link.data("sysop\r").later(60000, "wrong\r").silence();
    const Login in = run();
    EXPECT_EQ(in.end, Login::End::Gone);
    EXPECT_EQ(ended, TerminalSession::End::TimeUp);
    EXPECT_LE(link.clock, 1000u + 90000u + 2000u);
}

// Gone stands for a hang-up and for silence alike, so the session's own end is checked too and
// tells them apart. After three blank names the dialogue gives up by itself, and the session has
// not ended.
TEST_F(Logon, NoUsableNameHangingUpAndSilenceEndItWithoutARecord) {
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        bool silence;
        Login::End end;
        TerminalSession::End ended;
    } cases[] = {
        {"blank names",
         {"\r", "   \r", "\r"},
         false,
         Login::End::NoName,
         TerminalSession::End::None},
        {"a hang-up at the name",
         {"anna sm"},
         false,
         Login::End::Gone,
         TerminalSession::End::Hangup},
        {"a hang-up at the question",
         {"anna smith\r"},
         false,
         Login::End::Gone,
         TerminalSession::End::Hangup},
        {"a hang-up at the password",
         {"sysop\r", "Secr"},
         false,
         Login::End::Gone,
         TerminalSession::End::Hangup},
        {"silence", {"anna"}, true, Login::End::Gone, TerminalSession::End::Idle},
    };
    for (const auto& c : cases) {
        link = ScriptLink{};
        for (const auto& keys : c.typed)
            link.data(keys);
        // Without this the end of the script is a hang-up; with it the line stays open and quiet
        // until the 60 seconds of the fixture's idle limit are over.
        if (c.silence) link.silence();
        gate.guard.success("10.0.0.1");
        const Login in = run();
        EXPECT_EQ(in.end, c.end) << c.what;
        EXPECT_EQ(ended, c.ended) << c.what;
        EXPECT_EQ(users.count(), 2u) << c.what;
    }
}

// ENTER takes the capital in [Y/n]. In "xq", cursor up, "y" the first keys answer nothing and the
// y counts; a hang-up counts as no.
TEST(OrvbbsServe, TheOfferOfTheAnswersTakesYesNoAndEnter) {
    struct Case {
        const char* typed; // nullptr: the caller hangs up
        bool yes;
    } cases[] = {{"y", true}, {"N", false}, {"\r", true}, {"xq\x1b[Ay", true}, {nullptr, false}};
    for (const auto& c : cases) {
        ScriptLink link;
        if (c.typed) link.data(c.typed);
        NullStore store;
        TerminalSession s(link, store, TerminalOptions{});
        EXPECT_EQ(offerinfo(s), c.yes) << (c.typed ? c.typed : "hang-up");
        // Sends out what the session still holds, so that the question is in link.output before
        // the screen is drawn from it.
        s.flush();
        VtScreen v(VtScreen::Bytes::cp437);
        v.feed(link.output);
        // Found at position 0, so the row has to begin with the question; what follows it, such as
        // the answer's echo, is left open.
        EXPECT_EQ(v.rowtext(1).rfind("Would you like to see your answers? [Y/n]", 0), 0u)
            << v.rowtext(1);
    }
}
