// The orvanel program end to end: started as a BBS starts a door, with a
// DOOR32.SYS naming a socket, and driven through the other end of it. What
// the caller sees is read back through libvterm. And what a whole run reads
// of users.dat, counted by the kernel for a child making the run.
#include "argv.h"
#include "bbsdir.h"
#include "bbsini.h"
#include "bbsstore.h"
#include "bytesread.h"
#include "casetable.h"
#include "childwait.h"
#include "droptexts.h"
#include "field.h"
#include "functies.h"
#include "generatedusers.h"
#include "jambase.h"
#include "netaddress.h"
#include "newcaller.h"
#include "orvanelrun.h"
#include "pseudoterminal.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "version.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

#ifndef ORVANEL_BINARY
#error ORVANEL_BINARY names the program under test
#endif

namespace {

using Result = childwait::Ran;

class OrvanelRun : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs;

    void SetUp() override {
        bbs = t.path("bbs");
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
    }

    // Runs orvanel with args in directory cwd (empty: this one); stdout and
    // stderr captured, stdin at its end.
    static Result runplain(const std::vector<std::string>& args, const std::string& cwd = "") {
        return childwait::run(ORVANEL_BINARY, args, cwd);
    }

    [[noreturn]] static void exec(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEL_BINARY);
        Argv argv(std::move(args));
        ::execv(ORVANEL_BINARY, argv.argv());
        ::_exit(127);
    }
    static std::string drain(int fd) { return childwait::drain(fd); }
    static int waitfor(pid_t pid) { return childwait::waitexit(pid); }

    // A door run on a socket: the door's end is handed over by number in
    // the drop file, as a BBS does.
    struct Call {
        pid_t pid = -1;
        int fd = -1; // the caller's end
        std::string seen;
        VtScreen screen{VtScreen::Bytes::cp437};

        // Reads until text is on the screen; false if the door stops
        // sending for 10 seconds first.
        bool waitfor(const std::string& text) { return screen.readuntil(fd, text, seen); }
        void send(const std::string& keys) {
            ASSERT_EQ(::send(fd, keys.data(), keys.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(keys.size()));
        }
    };

    // emulation: the drop file's, 1 ANSI or 0 ASCII.
    void call(Call& c, const std::string& name, const std::string& arg,
              const std::vector<std::string>& options = {}, int emulation = 1) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        t.write("DOOR32.SYS", "2\r\n" + std::to_string(sv[1]) + "\r\n38400\r\nTest BBS\r\n0\r\n" +
                                  name + "\r\n\r\n10\r\n30\r\n" + std::to_string(emulation) +
                                  "\r\n2\r\n");
        c.pid = ::fork();
        if (c.pid == 0) {
            ::close(sv[0]);
            std::vector<std::string> args{"-d", bbs, "-D", t.path("door32.sys")};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(arg);
            exec(args);
        }
        ::close(sv[1]);
        c.fd = sv[0];
    }
    // A stdio door: the caller's end of a socket pair is the door's
    // standard input and output, as a BBS hands a door its caller; the drop
    // file only names the caller.
    void stdiocall(Call& c, const std::vector<std::string>& args) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        c.pid = ::fork();
        if (c.pid == 0) {
            ::close(sv[0]);
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            ::close(sv[1]);
            exec(args);
        }
        ::close(sv[1]);
        c.fd = sv[0];
    }
    int finish(Call& c) {
        ::close(c.fd);
        return waitfor(c.pid);
    }
    User record(std::uint32_t i) {
        UserBase users;
        User u{};
        EXPECT_TRUE(users.open(t.path("bbs/users.dat")));
        EXPECT_TRUE(users.read(i, u));
        return u;
    }
};

} // namespace

TEST_F(OrvanelRun, HelpVersionAndTheHostsOwnFailures) {
    Result r = runplain({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "orvanel " ORV_VERSION "\n");
    r = runplain({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: orvanel"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"--frobnicate"}, 2, "unknown option"},
        {{"-d", bbs, "N"}, 1, "no caller"},
        {{"-d", t.path("nowhere"), "-u", "x", "N"}, 1, "no BBS directory"},
        {{"-d", t.path(), "-u", "x", "N"}, 1, "no users.dat"},
        {{"-d", bbs, "-D", t.path("missing.sys"), "N"}, 1, "no drop file"},
    };
    for (auto& c : cases) {
        r = runplain(c.args, t.path());
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const TestCase<std::string, std::string> files[] = {
        {"2\nnot a number\n", "bad.sys: DOOR32.SYS has 2 lines, not the 11 the door reads"},
        {"Hello\n", "bad.sys: cannot tell which drop file this is"},
        {droptext(door32lines({.name = "Jane\x1b[2JDoe"})),
         "bad.sys: DOOR32.SYS line 6 (real name) holds a control character: Jane[2JDoe"},
    };
    for (const auto& f : files) {
        t.write("bad.sys", f.input);
        r = runplain({"-d", bbs, "-D", t.path("bad.sys"), "N"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(f.expected), std::string::npos) << r.err;
    }
    // Refused before anything was done for the caller.
    UserBase users;
    ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
    EXPECT_EQ(users.count(), 1u);
}

TEST_F(OrvanelRun, ADropFileThatIsNoSmallRegularFileIsRefused) {
    ASSERT_EQ(::mkfifo(t.path("fifo.sys").c_str(), 0600), 0);
    t.write("large.sys",
            "0\n-1\n0\nX\n1\nBig File\n\n10\n30\n1\n1\n" + std::string(65 * 1024, '\n'));
    struct Case {
        std::string file, says;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {t.path("fifo.sys"), "fifo.sys is not a regular file"}, // not waited for
        {t.path("large.sys"), "larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        const Result r = runplain({"-d", bbs, "-D", c.file, "I"});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find("cannot read the drop file: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(OrvanelRun, ExtremeNumbersInTheDropFileAreTakenInStride) {
    // The lowest record number and the most minutes: the caller is found by
    // name and gets on (and hangs up at once: stdin is at its end).
    t.write("door32.sys", "0\n-1\n0\nX\n" + std::to_string(LONG_MIN) + "\nSysop\n\n10\n" +
                              std::to_string(LONG_MAX) + "\n1\n1\n");
    const Result r = runplain({"-d", bbs, "-D", t.path("door32.sys"), "I"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(record(0).flags & userflag_door, userflag_door);
    UserBase users;
    ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
    EXPECT_EQ(users.count(), 1u);
}

TEST_F(OrvanelRun, ASocketHandleOfAStandardDescriptorThatIsNoSocketIsTheStandardIO) {
    // Mystic for Linux writes comm type 2 and handle 0 and gives the door
    // its terminal as standard I/O; here standard input is /dev/null and
    // standard output a pipe: the run is a stdio caller who hangs up at once.
    // Any other handle must be an open socket.
    struct Case {
        long handle;
        int status;
        std::string says;
    } cases[] = {
        {0, 0, ""},
        {1, 0, ""},
        {999, 1, "drop file handle 999 is no open socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        DropCaller caller;
        caller.name = "Handle " + std::to_string(c.handle);
        t.write("door32.sys", droptext(door32lines(caller, 2, c.handle), "\n"));
        const Result r = runplain({"-d", bbs, "-D", t.path("door32.sys"), "I"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.says.empty())
            EXPECT_TRUE(r.err.empty()) << r.err;
        else
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The two stdio callers got records, written back; the third none.
    UserBase users;
    ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
    EXPECT_EQ(users.count(), 3u);
    EXPECT_STREQ(record(1).name, "Handle 0");
    EXPECT_EQ(record(1).flags & userflag_door, userflag_door);
    EXPECT_STREQ(record(2).name, "Handle 1");
}

TEST_F(OrvanelRun, WithoutACallerOptionTheDropFileOfTheCurrentDirectoryNamesTheCaller) {
    // A BBS that starts the door in the node's directory writes the drop
    // file there, here in lower case; a stdio caller who hangs up at once.
    t.makedir("work");
    t.write("work/door32.sys", "0\n-1\n38400\nTest BBS\n0\nDrop Caller\nDC\n10\n30\n1\n3\n");
    const Result r = runplain({"-d", bbs, "I"}, t.path("work"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const User u = record(1);
    EXPECT_STREQ(u.name, "Drop Caller");
    EXPECT_EQ(u.flags & userflag_door, userflag_door);
    EXPECT_TRUE(std::filesystem::is_directory(t.path("bbs/node3")));
}

TEST_F(OrvanelRun, ANodeThatIsInUseIsRefused) {
    // Another run of the door holds node 3.
    t.makedir("bbs/node3");
    const int held = ::open(t.path("bbs/node3/node.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Result r = runplain({"-d", bbs, "-u", "Node Three", "-n", "3", "I"}, t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("node 3 is in use"), std::string::npos) << r.err;
    {
        // Refused before anything was done for the caller.
        UserBase users;
        ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
        EXPECT_EQ(users.count(), 1u);
    }
    ::close(held);
    r = runplain({"-d", bbs, "-u", "Node Three", "-n", "3", "I"}, t.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(record(1).name, "Node Three");
}

TEST_F(OrvanelRun, ANewCallerOnASocketSeesTheInformationScreen) {
    Call c;
    call(c, "Jane Doe", "I");
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    EXPECT_TRUE(c.waitfor("Name:              Jane Doe"));
    // A socket gets CP437 bytes: the frame corner is one byte.
    EXPECT_NE(c.seen.find('\xC9'), std::string::npos);
    EXPECT_EQ(c.seen.find("\xE2\x95\x94"), std::string::npos);
    c.send("\r");
    EXPECT_EQ(finish(c), 0);
    // A new record, written back at the end with the door's flag.
    const User u = record(1);
    EXPECT_STREQ(u.name, "Jane Doe");
    EXPECT_EQ(u.flags & (userflag_ansi | userflag_door), userflag_ansi | userflag_door);
    EXPECT_EQ(u.level, 10);
    EXPECT_TRUE(std::filesystem::is_directory(t.path("bbs/node2")));
}

using namespace std::string_literals;

namespace {
// The door's telnet offers and its probe of the caller's charset.
const std::string offers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F"s;
const std::string probe = "\r\xC3\xA9\x1b[6n";
} // namespace

TEST_F(OrvanelRun, OnASocketTheDoorNegotiatesTelnetAndAsksTheTerminalItsCharset) {
    // The caller's terminal answers as a UTF-8 one: one column on.
    Call c;
    call(c, "Jane Doe", "I");
    ASSERT_TRUE(c.waitfor("\xC3\xA9")) << c.seen; // the probe, as a CP437 screen shows it
    EXPECT_EQ(c.seen, offers + probe);
    c.send("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0\x1b[1;2R"s);
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    // The frame in UTF-8, and the probe's cell blanked first.
    const std::string after = c.seen.substr(offers.size() + probe.size());
    EXPECT_EQ(after.substr(0, 3), "\r \r");
    EXPECT_NE(after.find("\xE2\x95\x94"), std::string::npos);
    EXPECT_EQ(after.find('\xC9'), std::string::npos);
    c.send("\r");
    EXPECT_EQ(finish(c), 0);
}

TEST_F(OrvanelRun, AGivenCharsetOrACallerWithoutAnsiGetsNoProbe) {
    struct Case {
        const char* caller;
        std::vector<std::string> options;
        std::string first; // the first bytes
    } cases[] = {
        {"Given Cp", {"--charset", "cp437"}, offers + "\x1b[0m\x1b[2J"},
        {"Given Utf", {"--utf8"}, offers + "\x1b[0m\x1b[2J"},
        {"Plain Socket", {"--no-telnet", "--cp437"}, "\x1b[0m\x1b[2J"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.caller);
        Call c;
        call(c, k.caller, "I", k.options);
        ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
        EXPECT_EQ(c.seen.substr(0, k.first.size()), k.first);
        EXPECT_EQ(c.seen.find("\x1b[6n"), std::string::npos);
        c.send("\r");
        EXPECT_EQ(finish(c), 0);
    }
    // An ASCII caller is offered ANSI, with no probe before, and goes on in
    // CP437 when they take it.
    Call c;
    call(c, "Ascii Caller", "I", {}, 0);
    ASSERT_TRUE(c.waitfor("ANSI mode")) << c.seen;
    EXPECT_EQ(c.seen.substr(0, offers.size()), offers);
    c.send("y");
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    EXPECT_EQ(c.seen.find("\x1b[6n"), std::string::npos);
    EXPECT_NE(c.seen.find('\xC9'), std::string::npos); // a CP437 frame corner
    c.send("\r");
    EXPECT_EQ(finish(c), 0);
}

TEST_F(OrvanelRun, AClientThatRefusesTheEchoIsNamedInTheSysopLog) {
    Call c;
    call(c, "Jane Doe", "I", {"--cp437"});
    c.send("\xFF\xFE\x01"); // DONT ECHO
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    c.send("\r");
    EXPECT_EQ(finish(c), 0);
    const std::string log = t.read("bbs/orvanel.log");
    EXPECT_NE(log.find("refused the door's echo"), std::string::npos) << log;
    EXPECT_NE(log.find("Jane Doe"), std::string::npos) << log;
    // Said once, whatever else the run logs (the drop file it read).
    std::size_t said = 0;
    for (std::size_t at = log.find("refused the door's echo"); at != std::string::npos;
         at = log.find("refused the door's echo", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << log;
}

TEST_F(OrvanelRun, HangingUpEndsTheRunAndKeepsTheRecord) {
    Call c;
    call(c, "Hang Up", "I");
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    EXPECT_EQ(finish(c), 0);
    EXPECT_EQ(record(1).flags & userflag_door, userflag_door);
}

TEST_F(OrvanelRun, ARecordThatCannotBeWrittenBackIsAFailure) {
    Call c;
    call(c, "Jane Doe", "I");
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    // The caller's record (number 1) goes while the door runs.
    std::filesystem::resize_file(t.path("bbs/users.dat"), 1024);
    c.send("\r");
    EXPECT_EQ(finish(c), 1);
}

TEST_F(OrvanelRun, SighupEndsTheRun) {
    Call c;
    call(c, "Sig Hup", "I");
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    ASSERT_EQ(::kill(c.pid, SIGHUP), 0);
    EXPECT_EQ(waitfor(c.pid), 0);
    ::close(c.fd);
    EXPECT_EQ(record(1).flags & userflag_door, userflag_door);
}

TEST_F(OrvanelRun, ConnectBackTalksToTheCallerThroughThePortTheBbsOpened) {
    // The BBS's side: a port on this machine, and the caller behind it.
    std::string error;
    const int listener = listenon({"127.0.0.1", 0}, &error);
    ASSERT_GE(listener, 0) << error;
    // Its drop file names a socket with no handle, as ENiGMA's does for a
    // door that connects back.
    t.write("DOOR32.SYS",
            "2\r\n-1\r\n38400\r\nTest BBS\r\n0\r\nJane Doe\r\n\r\n10\r\n30\r\n1\r\n2\r\n");
    Call c;
    c.pid = ::fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0)
        exec({"-d", bbs, "-D", t.path("DOOR32.SYS"), "--connect", socketaddress(listener, false),
              "N"});
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the door did not connect";
    c.fd = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(c.fd, 0);
    // Plain bytes: 0xFF is a character typed (CP437's blank), never the
    // start of a telnet command.
    auto steps = newcallerinterview();
    steps.back().second = "A fri\xFF\xFFnd\r";
    for (const auto& [prompt, keys] : steps) {
        ASSERT_TRUE(c.waitfor(prompt)) << prompt << "\n" << c.seen;
        c.send(keys);
    }
    ASSERT_TRUE(c.waitfor("Thank you for answering!")) << c.seen;
    EXPECT_EQ(finish(c), 0);
    const User u = record(1);
    EXPECT_STREQ(u.name, "Jane Doe");
    EXPECT_EQ(text::fieldtext(u.city), "Utrecht");
    EXPECT_EQ(text::fieldtext(u.password), "secret99");
    EXPECT_EQ(text::fieldtext(u.extraanswers), "Good files | A fri\xFF\xFFnd");
}

TEST_F(OrvanelRun, ConnectBackToAPortNobodyOpenedFailsInOneLineAtOnce) {
    std::string error;
    const int listener = listenon({"127.0.0.1", 0}, &error);
    ASSERT_GE(listener, 0) << error;
    const std::string where = socketaddress(listener, false);
    ::close(listener); // nobody listens there now
    const auto start = std::chrono::steady_clock::now();
    const Result r = runplain({"-d", bbs, "-u", "Jane Doe", "--connect", where, "N"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ""); // nothing shown
    EXPECT_EQ(r.err.rfind("orvanel: cannot connect to " + where + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Another machine is refused before any connect.
    const Result far = runplain({"-d", bbs, "-u", "Jane Doe", "--connect", "10.1.2.3:23", "N"});
    EXPECT_EQ(far.status, 2);
    EXPECT_NE(far.err.find("not this machine's loopback"), std::string::npos) << far.err;
    EXPECT_EQ(record(0).name, std::string("Sysop"));
    UserBase users;
    ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
    EXPECT_EQ(users.count(), 1u); // no record for a caller who never came
}

TEST_F(OrvanelRun, ACallerWhoReadsNothingEndsTheRunByItself) {
    // A stdio caller whose screen has stopped taking anything: the pipe to
    // it (one page) is nearly full before the door starts, and nobody
    // empties it. Keys could still come (the input stays open), so only the
    // limit on output can end the run: one second here, the idle limit.
    std::string ini = BbsIni::defaulttext();
    const std::size_t at = ini.find("idletimeout = 300");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 17, "idletimeout = 1");
    t.write("bbs/bbs.ini", ini);
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_EQ(::fcntl(out[1], F_SETPIPE_SZ, 4096), 4096);
    const std::string backlog(4000, '.');
    ASSERT_EQ(::write(out[1], backlog.data(), backlog.size()),
              static_cast<ssize_t>(backlog.size()));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int f : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(f);
        exec({"-d", bbs, "-u", "Slow Reader", "I"});
    }
    for (int f : {in[0], out[1], err[1]})
        ::close(f);
    // A door blocked in its write would be killed at this bound.
    const int status = childwait::waitexit(pid, std::chrono::seconds(20));
    const std::string shown = drain(out[0]);
    const std::string said = drain(err[0]);
    ::close(in[1]);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(said.empty()) << said;
    EXPECT_LE(shown.size(), 4096u);
    EXPECT_EQ(shown.substr(0, backlog.size()), backlog);
    // Ended as a hang-up: the record is written back.
    const User u = record(1);
    EXPECT_STREQ(u.name, "Slow Reader");
    EXPECT_EQ(u.flags & userflag_door, userflag_door);
}

namespace {

// Whether text holds a byte below 0x20 or DEL, other than those in allowed.
bool hascontrol(std::string_view text, std::string_view allowed = "") {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 || c == 0x7F) && allowed.find(ch) == std::string_view::npos) return true;
    }
    return false;
}

} // namespace

TEST_F(OrvanelRun, HostileTypingAtEveryPromptLeavesNoControlByteInWhatIsStored) {
    // Sent before every answer: a screen clear and a title report, cursor
    // and function keys, control bytes, malformed UTF-8 (a cut-off
    // character, lone continuation bytes, an overlong form, a surrogate), a
    // character CP437 lacks, and telnet negotiation (WILL ECHO, a window
    // size). The caller's terminal is UTF-8.
    const std::string junk = "\x1b[2J\x1b]0;owned\x07\x1b[A\x1bOP\x01\x03\x07\x0c"
                             "\xC3\x1b[B\x80\xBF\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80"
                             "\xFF\xFB\x01\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s;
    Call c;
    call(c, "Jane Doe", "N", {"--utf8"});
    struct Step {
        const char* prompt;
        std::string keys;
    } steps[] = {
        {"What is your address?", "Main \x1b[1mStreet 1" + std::string(10000, 'x') + "\r"},
        {"What is your zipcode?", "1234\x1b[31m AB\r"},
        {"In which city do you live?", "Utr\x1b\x1b[Becht\r"},
        {"In which country do you live?", "Nether\x08\x08\x08herlands\r"},
        {"What is your password?", "secret99\r"},
        {"Please enter again", "secret99\r"},
        {"Are you male or female?", "2"},
        {"(DD/MM/YY)", "17/04/81\r"},
        {"Give your (voice)phonenumber:", "030-1234567\r"},
        {"Have you got a BBS yourself?", "N"},
        {"What do you hope to find here?", "Good \x1b]2;x\x07"
                                           "files\r"},
        {"Where did you get this number?", "A fri\xC3\xA9nd\r"},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(c.waitfor(s.prompt)) << s.prompt;
        c.send(junk + s.keys);
    }
    ASSERT_TRUE(c.waitfor("Thank you for answering!"));
    EXPECT_EQ(finish(c), 0);

    const User u = record(1);
    EXPECT_EQ(text::fieldtext(u.address).substr(0, 14), "Main Street 1x");
    EXPECT_LT(text::fieldtext(u.address).size(), sizeof u.address);
    EXPECT_EQ(text::fieldtext(u.zipcode), "1234 AB");
    EXPECT_EQ(text::fieldtext(u.city), "Utrecht");
    EXPECT_EQ(text::fieldtext(u.country), "Netherlands");
    EXPECT_EQ(text::fieldtext(u.voicephone), "030-1234567");
    EXPECT_EQ(text::fieldtext(u.extraanswers),
              "Good files | A fri\x82nd"); // the typed e acute, in CP437
    for (std::string_view f :
         {text::fieldtext(u.name), text::fieldtext(u.password), text::fieldtext(u.country),
          text::fieldtext(u.city), text::fieldtext(u.address), text::fieldtext(u.zipcode),
          text::fieldtext(u.extraanswers), text::fieldtext(u.bbsdetails),
          text::fieldtext(u.voicephone), text::fieldtext(u.dataphone)})
        EXPECT_FALSE(hascontrol(f)) << f;

    const std::string report = t.read("bbs/ORVANEL.NEW");
    ASSERT_FALSE(report.empty());
    EXPECT_FALSE(hascontrol(report, "\r\n")) << report;
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(t.path("bbs/msgbase/area1"), hdr, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_FALSE(hascontrol(msgs[0].text, "\r")) << msgs[0].text;
    EXPECT_NE(msgs[0].text.find("Main Street 1x"), std::string::npos);
}

TEST_F(OrvanelRun, EveryKindOfDropFileNamesTheCallerAndTheirGraphicsMode) {
    // The caller was on the other kind of terminal last time: the record
    // follows the drop file, so an ANSI caller is not offered the switch
    // and one without ANSI is (and declines it). Each file is in the node's
    // directory of the BBS, found there by the search whatever the case of
    // its name; the node is the file's own, its name's, or the directory's.
    struct Case {
        std::string file;
        std::vector<std::string> (*lines)(const DropCaller&);
        std::string kind;
        int node;
    } cases[] = {
        {"Door32.Sys", [](const DropCaller& c) { return door32lines(c); }, "DOOR32.SYS", 2},
        {"door.sys", doorsyslines, "DOOR.SYS", 2},
        {"dorinfo4.def", dorinfolines, "DORINFOn.DEF", 4},
        {"DORINFO1.DEF", dorinfolines, "DORINFOn.DEF", 4},
        {"chain.txt", chainlines, "CHAIN.TXT", 4},
    };
    for (const auto& c : cases) {
        for (const bool ansi : {true, false}) {
            SCOPED_TRACE(c.file + (ansi ? " ANSI" : " ASCII"));
            TempDir w;
            const std::string home = w.path("bbs");
            User jane = makeuser("Jane Doe");
            jane.flags = ansi ? 0 : userflag_ansi;
            ASSERT_TRUE(makebbsdir(w, makeuser("Sysop")));
            {
                UserBase users;
                ASSERT_TRUE(users.open(w.path("bbs/users.dat")));
                ASSERT_EQ(users.append(jane), 1);
            }
            w.makedir("calls/node4");
            DropCaller caller;
            caller.name = "JANE DOE";
            caller.record = 2; // counted from 1
            caller.ansi = ansi;
            w.write("calls/node4/" + c.file, droptext(c.lines(caller)));
            Call call;
            stdiocall(call, {"-d", home, "-D", w.path("calls/node4"), "I"});
            if (ansi) {
                ASSERT_TRUE(call.waitfor("ENTER = Exit")) << call.seen;
                EXPECT_TRUE(call.screen.contains("Name:              Jane Doe"));
                EXPECT_EQ(call.seen.find("only available in ANSI mode"), std::string::npos);
                // The caller hangs up.
            } else {
                ASSERT_TRUE(call.waitfor("only available in ANSI mode")) << call.seen;
                ASSERT_TRUE(call.waitfor("Let ORVANEL change your settings?")) << call.seen;
                call.send("N");
                call.seen += drain(call.fd); // to the door's end
                EXPECT_EQ(call.seen.find("ENTER = Exit"), std::string::npos) << call.seen;
            }
            EXPECT_EQ(finish(call), 0);

            // Found, not added; the graphics mode written back.
            UserBase users;
            ASSERT_TRUE(users.open(w.path("bbs/users.dat")));
            EXPECT_EQ(users.count(), 2u);
            User u{};
            ASSERT_TRUE(users.read(1, u));
            EXPECT_EQ((u.flags & userflag_ansi) != 0, ansi);
            EXPECT_TRUE(std::filesystem::is_directory(home + "/node" + std::to_string(c.node)));
            // The sysop log names the file.
            const std::string log = w.read("bbs/orvanel.log");
            EXPECT_NE(log.find("node " + std::to_string(c.node) +
                               " caller \"Jane Doe\": drop file " +
                               w.path("calls/node4/" + c.file) + ", read as " + c.kind),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(OrvanelRun, TheNodeGivenPicksItsDorinfoAndIsTheRunsNode) {
    // DORINFO1.DEF is the fallback; -n 3 picks DORINFO3.DEF before it.
    t.makedir("calls");
    DropCaller one, three;
    one.name = "One Caller";
    three.name = "Three Caller";
    t.write("calls/DORINFO1.DEF", droptext(dorinfolines(one)));
    t.write("calls/DORINFO3.DEF", droptext(dorinfolines(three)));
    Result r = runplain({"-d", bbs, "-D", t.path("calls"), "-n", "3", "I"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(record(1).name, "Three Caller");
    EXPECT_TRUE(std::filesystem::is_directory(t.path("bbs/node3")));
    r = runplain({"-d", bbs, "-D", t.path("calls"), "I"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(record(2).name, "One Caller");
    const std::string log = t.read("bbs/orvanel.log");
    EXPECT_NE(log.find("node 3 caller \"Three Caller\": drop file " + t.path("calls/DORINFO3.DEF") +
                       ", read as DORINFOn.DEF"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("node 1 caller \"One Caller\": drop file " + t.path("calls/DORINFO1.DEF") +
                       ", read as DORINFOn.DEF"),
              std::string::npos)
        << log;
    // Nothing there: the search is said.
    t.makedir("empty");
    r = runplain({"-d", bbs, "-D", t.path("empty"), "-n", "12", "I"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no drop file in " + t.path("empty") +
                         " (looked for DOOR32.SYS, DOOR.SYS, DORINFOC.DEF, DORINFO1.DEF, "
                         "CHAIN.TXT)"),
              std::string::npos)
        << r.err;
}

// A new caller's whole run (the caller looked for and appended, the
// duplicate-phone check over every record, the record saved and written
// back) reads about one users.dat: the pass that looks for the caller, then
// only what was added since. The count is the child's every read, the
// language file and bbs.ini included.
TEST_F(OrvanelRun, ANewCallersWholeRunReadsTheUserBaseAboutOnce) {
    constexpr std::uint32_t records = 3000;
    ASSERT_TRUE(growusers(bbs + "/users.dat", records));
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(result[0]);
        Options opt;
        opt.bbsdir = bbs;
        opt.user = "Probe Caller";
        opt.node = 1;
        opt.charset = Options::CharsetChoice::Cp437;
        opt.telnet = Options::Telnet::Off;
        opt.doorargs = {"N"};
        ScriptLink link;
        link.data(newcallertypedahead("030-7654321")); // in no record: every one compared
        const auto before = bytesread();
        const int status = runorvanel(opt, &link);
        const auto after = bytesread();
        // 0: no count, or a run that failed.
        const std::uint64_t read = before && after && status == 0 ? *after - *before : 0;
        [[maybe_unused]] const ssize_t w = ::write(result[1], &read, sizeof read);
        ::_exit(0);
    }
    ::close(result[1]);
    std::uint64_t read = 0;
    EXPECT_EQ(::read(result[0], &read, sizeof read), static_cast<ssize_t>(sizeof read));
    ::close(result[0]);
    EXPECT_EQ(waitfor(pid), 0);

    // The run got through the check: the typed phone is in the record.
    UserBase users;
    ASSERT_TRUE(users.open(bbs + "/users.dat"));
    ASSERT_EQ(users.count(), records + 1);
    User u;
    ASSERT_TRUE(users.read(records, u));
    EXPECT_STREQ(u.name, "Probe Caller");
    EXPECT_STREQ(u.voicephone, "030-7654321");
    const std::uint64_t size = std::uint64_t{records} * sizeof(User);
    EXPECT_GE(read, size) << "the caller was looked for in fewer than every record";
    EXPECT_LE(read, size + size / 5) << read << " bytes read for a users.dat of " << size;
}

namespace {

// The door on one end of a socket pair whose number the drop file text
// (made from the handle) names. Standard input and output are on /dev/null,
// as a BBS that hands over its socket leaves them; or, given a terminal,
// that terminal, which the door leads, as WWIV's STDIO mode starts a door
// (it relays that terminal to the caller and keeps its socket to the caller
// open under the number its DOOR32.SYS names, comm type 0).
pid_t startwithsocket(const std::vector<std::string>& args,
                      const std::function<void(int handle)>& writedrop, int& callerend,
                      PtyPair* terminal = nullptr) {
    int sv[2];
    if ((terminal && terminal->slave < 0) || ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return -1;
    writedrop(sv[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(sv[0]);
        if (terminal) {
            terminal->becomechildsterminal(false);
        } else {
            const int none = ::open("/dev/null", O_RDWR);
            ::dup2(none, 0);
            ::dup2(none, 1);
        }
        std::vector<std::string> all{ORVANEL_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        Argv argv(std::move(all));
        ::execv(ORVANEL_BINARY, argv.argv());
        ::_exit(127);
    }
    ::close(sv[1]);
    callerend = sv[0];
    return pid;
}

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(OrvanelRun, ALocalCommTypeWhoseHandleIsAnOpenSocketIsTheCallersSocket) {
    // WWIV on Linux writes DOOR32.SYS comm type 0 with its caller's socket
    // on line 2 and leaves the door's standard I/O to its own console.
    Call c;
    DropCaller caller{.name = "Anna De Vries", .alias = "ANNA DE VRIES", .level = 10};
    c.pid = startwithsocket(
        {"-d", bbs, "-D", t.path("door32.sys"), "I"},
        [&](int handle) { t.write("door32.sys", droptext(door32lines(caller, 0, handle), "\n")); },
        c.fd);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.waitfor("ENTER = Exit")) << c.seen;
    EXPECT_TRUE(c.waitfor("Anna De Vries"));
    c.send("\r");
    EXPECT_EQ(finish(c), 0);
    EXPECT_NE(readfile(t.path("bbs/orvanel.log"))
                  .find("read as DOOR32.SYS, comm type 0 with the caller's socket on handle"),
              std::string::npos);
}

TEST_F(OrvanelRun, ALocalCommTypeSocketStaysUnusedWhenTheDoorLeadsItsOwnTerminal) {
    // WWIV's STDIO mode writes the same DOOR32.SYS but relays a terminal it
    // made for the door, and reads its socket itself: the caller is on the
    // terminal, and a byte the door sent on the socket would reach the
    // caller around WWIV's relay.
    PtyPair pty;
    int socketend = -1;
    DropCaller caller{.name = "Anna De Vries", .alias = "ANNA DE VRIES", .level = 10};
    const pid_t pid = startwithsocket(
        {"-d", bbs, "-D", t.path("door32.sys"), "I"},
        [&](int handle) { t.write("door32.sys", droptext(door32lines(caller, 0, handle), "\n")); },
        socketend, &pty);
    ASSERT_GT(pid, 0);
    VtScreen screen{VtScreen::Bytes::cp437};
    std::string seen;
    ASSERT_TRUE(screen.readuntil(pty.master, "ENTER = Exit", seen)) << seen;
    EXPECT_TRUE(screen.readuntil(pty.master, "Anna De Vries", seen));
    ASSERT_EQ(::write(pty.master, "\r", 1), 1);
    EXPECT_EQ(childwait::waitexitreading(pid, pty.master), 0);

    // The door has ended and closed its copy: the socket holds nothing.
    char byte = 0;
    EXPECT_EQ(::recv(socketend, &byte, 1, MSG_DONTWAIT), 0) << "the door wrote on WWIV's socket";
    ::close(socketend);
    EXPECT_EQ(readfile(t.path("bbs/orvanel.log")).find("with the caller's socket"),
              std::string::npos);
}

TEST_F(OrvanelRun, AFailureToStartIsShownToTheCallerAndLogged) {
    // A BBS directory without users.dat: the caller on the socket of the
    // drop file sees the reason, and the door waits for a key before the
    // BBS takes the screen back.
    Call c;
    c.pid = startwithsocket(
        {"-d", t.path(), "-D", t.path("door32.sys"), "N"},
        [&](int handle) { t.write("door32.sys", droptext(door32lines({}, 2, handle))); }, c.fd);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.waitfor("orvanel: no users.dat in")) << c.seen;
    const std::string shown = c.seen;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "one plain line";
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
    EXPECT_LE(shown.size(), 81u);
    int status = 0;
    EXPECT_EQ(::waitpid(c.pid, &status, WNOHANG), 0) << "the door waits for the caller";
    c.send("x");
    EXPECT_EQ(finish(c), 1);
    const std::string log = readfile(t.path("orvanel.log"));
    EXPECT_NE(log.find("Jane Doe"), std::string::npos) << log;
    EXPECT_NE(log.find("could not start: no users.dat in"), std::string::npos) << log;
}

TEST_F(OrvanelRun, TheCallsUnderABbsBringTheBirthDateCheckEveryFifthCall) {
    // DOOR32.SYS counts no calls: each interview run counts one at its end,
    // an information-screen run none. The drop file's level is the record's.
    const Date today = localtoday();
    // Two callers the door knows, with a birth date to check.
    {
        UserBase users;
        ASSERT_TRUE(users.open(t.path("bbs/users.dat")));
        for (const char* name : {"Jane Doe", "Peter Smit"}) {
            User known = makeuser(name);
            known.birthdate = Date{7, 3, 68};
            known.dateformat = 2;
            ASSERT_GE(users.append(known), 1);
        }
    }
    DropCaller jane{.name = "Jane Doe", .level = 25};
    t.write("door32.sys", droptext(door32lines(jane, 0, -1)));
    for (int run = 1; run <= 4; ++run) {
        const Result r = runplain({"-d", bbs, "-D", t.path("door32.sys"), "N"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(record(1).timescalled, static_cast<std::uint32_t>(run));
    }
    Result r = runplain({"-d", bbs, "-D", t.path("door32.sys"), "I"});
    ASSERT_EQ(r.status, 0) << r.err;
    User u = record(1);
    EXPECT_EQ(u.timescalled, 4u);
    EXPECT_EQ(u.level, 25);
    EXPECT_EQ(u.lastcalldate.day, today.day);
    EXPECT_EQ(u.lastcalldate.month, today.month);
    EXPECT_EQ(u.lastcalldate.year, today.year);
    // The fifth call is the one of the check (the default calls = 5).
    Call c;
    c.pid = startwithsocket(
        {"-d", bbs, "-D", t.path("door32.sys"), "N"},
        [&](int handle) { t.write("door32.sys", droptext(door32lines(jane, 2, handle))); }, c.fd);
    ASSERT_TRUE(c.waitfor("It's time to check your birthday.")) << c.seen;
    EXPECT_EQ(finish(c), 0);
    EXPECT_EQ(record(1).timescalled, 5u);

    // DOOR.SYS counts them (line 16, this call among them) and dates the
    // last one (line 17): the door takes both and counts nothing itself.
    // Its 10th call is one of the check too.
    DropCaller peter{.name = "Peter Smit", .level = 40};
    std::vector<std::string> lines = doorsyslines(peter);
    lines[15] = "10";
    lines[16] = "03/31/26";
    t.write("DOOR.SYS", droptext(lines));
    Call d;
    stdiocall(d, {"-d", bbs, "-D", t.path("DOOR.SYS"), "N"});
    ASSERT_TRUE(d.waitfor("It's time to check your birthday.")) << d.seen;
    EXPECT_EQ(finish(d), 0);
    u = record(2);
    EXPECT_STREQ(u.name, "Peter Smit");
    EXPECT_EQ(u.timescalled, 9u);
    EXPECT_EQ(u.lastcalldate.day, 31);
    EXPECT_EQ(u.lastcalldate.month, 3);
    EXPECT_EQ(u.lastcalldate.year, 26);
    EXPECT_EQ(u.level, 40);
}
