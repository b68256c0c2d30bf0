// orvbbs serve as a sysop runs it, called over TCP from the test as a telnet
// client would: its log, a new caller's whole call, passwords, busy nodes,
// Ctrl+C with a caller on line, and --inetd with the caller on standard
// input. What the caller sees is read back through libvterm, after the
// telnet commands are taken out as a client takes them.
#include "childwait.h"
#include "field.h"
#include "netaddress.h"
#include "newcaller.h"
#include "orvbbs.h"
#include "telnet.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace host;

#ifndef ORVBBS_BINARY
#error ORVBBS_BINARY names the program under test
#endif

namespace {

using namespace std::chrono_literals;
constexpr auto limit = 20s;

// orvbbs with args, its log read as it comes.
struct Program : childwait::Program {
    bool start(const std::vector<std::string>& args, int in = -1, int out = -1) {
        return childwait::Program::start(ORVBBS_BINARY, args, in, out);
    }
    bool waitlog(const std::string& text) { return waitoutput(text, limit); }
    int end() { return childwait::Program::end(limit); }
    const std::string& log() const { return output(); }
};

// The caller's end: a socket, the telnet commands taken out of what comes,
// and the screen a BBS client would show of the rest.
struct Caller {
    int fd = -1;
    VtScreen screen{VtScreen::Bytes::cp437};
    Telnet telnet;
    std::string raw; // every byte that came, telnet commands included
    bool closed = false;

    ~Caller() {
        if (fd >= 0) ::close(fd);
    }
    // One read of what is there within the limit; false at the limit.
    bool readsome(childwait::clock::time_point end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, childwait::msuntil(end)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;
            return true;
        }
        raw.append(buf, static_cast<std::size_t>(n));
        Telnet::Output got;
        telnet.input(std::string_view(buf, static_cast<std::size_t>(n)), got);
        screen.feed(got.data);
        return true;
    }
    bool waitfor(const std::string& text) {
        const auto end = childwait::clock::now() + limit;
        while (!screen.contains(text))
            if (closed || !readsome(end)) return false;
        return true;
    }
    // Reads until the BBS hangs up; false when it has not by the limit.
    bool waitclosed() {
        const auto end = childwait::clock::now() + limit;
        while (!closed)
            if (!readsome(end)) return false;
        return true;
    }
    void send(const std::string& keys) {
        ASSERT_EQ(::send(fd, keys.data(), keys.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(keys.size()));
    }
    void hangup() {
        ::close(fd);
        fd = -1;
    }
};

// The answers of a whole interview, each after its question: the password
// was set at the logon, so the door does not ask it.
const auto interview = [] {
    auto all = newcallerinterview();
    std::erase_if(all, [](const auto& qa) {
        return qa.first == "What is your password?" || qa.first == "Please enter again";
    });
    return all;
}();

class Serve : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs = t.path("bbs");
    Program server;
    std::uint16_t port = 0;

    void SetUp() override {
        ASSERT_EQ(orvbbs::init(bbs), 0);
        std::fflush(stdout);
    }
    // Starts serve on a free port of loopback and learns which from its log.
    void start(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"serve", "--listen", "127.0.0.1:0"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(bbs);
        ASSERT_TRUE(server.start(args));
        ASSERT_TRUE(server.waitlog("; Ctrl+C stops\n")) << server.log();
        const std::size_t at = server.log().find("listening on 127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << server.log();
        port = static_cast<std::uint16_t>(std::stoi(server.log().substr(at + 23)));
        EXPECT_NE(server.log().find("for 4 nodes of " + bbs), std::string::npos) << server.log();
    }
    void call(Caller& c) {
        std::string error;
        c.fd = connectwithin({"127.0.0.1", port}, 5000, &error);
        ASSERT_GE(c.fd, 0) << error;
    }
    // A call from another address of loopback (127.0.0.0/8 is all of it).
    void callfrom(Caller& c, const std::string& source) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(c.fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ASSERT_EQ(::inet_pton(AF_INET, source.c_str(), &a.sin_addr), 1);
        ASSERT_EQ(::bind(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        a.sin_port = htons(port);
        ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr), 1);
        ASSERT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    // Logs a caller on by name; new: says yes to a new record and sets
    // its password, typed twice.
    void logon(Caller& c, const std::string& name, bool fresh,
               const std::string& password = "secret99") {
        ASSERT_TRUE(c.waitfor("What is your name?")) << c.raw;
        c.send(name + "\r");
        if (fresh) {
            ASSERT_TRUE(c.waitfor("Log on as a new caller? [Y/n]")) << c.raw;
            c.send("y");
            ASSERT_TRUE(c.waitfor("What is your password?")) << c.raw;
            c.send(password + "\r");
            ASSERT_TRUE(c.waitfor("Please enter again:")) << c.raw;
            c.send(password + "\r");
        }
    }
    User record(std::uint32_t i) {
        UserBase users;
        User u{};
        EXPECT_TRUE(users.open(bbs + "/users.dat"));
        EXPECT_TRUE(users.read(i, u));
        return u;
    }
    std::uint32_t count() {
        UserBase users;
        EXPECT_TRUE(users.open(bbs + "/users.dat"));
        return users.count();
    }
    // The sysop's record, with a password.
    void addsysop() {
        UserBase users;
        ASSERT_TRUE(users.open(bbs + "/users.dat"));
        User u = makeuser("Sysop");
        text::putfield(u.password, sizeof u.password, "Topsecret");
        u.flags |= userflag_ansi;
        ASSERT_EQ(users.append(u), 0);
    }
};

} // namespace

TEST_F(Serve, ANewCallerIsInterviewedOnTheSocketAndTheCallIsLogged) {
    start();
    Caller c;
    call(c);
    // The client is asked for character mode with the BBS's echo.
    ASSERT_TRUE(c.waitfor("What is your name?")) << c.raw;
    // The offers come first, once.
    const std::string offers = Telnet().start();
    EXPECT_EQ(c.raw.rfind(offers, 0), 0u) << c.raw;
    EXPECT_EQ(c.raw.find(offers, 1), std::string::npos) << c.raw;
    logon(c, "anna smith", true);
    // The record exists from here on, with its password.
    ASSERT_TRUE(c.waitfor("What is your address?")) << c.raw;
    EXPECT_STREQ(record(0).password, "secret99");
    for (const auto& [prompt, keys] : interview) {
        ASSERT_TRUE(c.waitfor(prompt)) << prompt;
        c.send(keys);
    }
    ASSERT_TRUE(c.waitfor("Would you like to see your answers? [Y/n]"));
    // serve offered the telnet options once, and the door (a program of its
    // own, as under any BBS) once; the question after the door offers none.
    std::size_t offered = 0;
    for (std::size_t at = 0; (at = c.raw.find(offers, at)) != std::string::npos; ++at)
        ++offered;
    EXPECT_EQ(offered, 2u) << c.raw;
    // The door found the password there and did not ask it again.
    EXPECT_FALSE(c.screen.contains("Please enter again")) << c.raw;
    c.send("n");
    ASSERT_TRUE(c.waitclosed());
    EXPECT_TRUE(c.screen.contains("Goodbye. Thank you for calling."));

    ASSERT_TRUE(server.waitlog("\"Anna Smith\" logged off\n")) << server.log();
    const std::string me = socketaddress(c.fd, false);
    for (const std::string& line : {" node - " + me + " connected\n",
                                    " node 1 " + me + " \"Anna Smith\" logged on, a new caller\n",
                                    " node 1 " + me + " \"Anna Smith\" logged off\n"})
        EXPECT_NE(server.log().find(line), std::string::npos) << line << "\nin\n" << server.log();
    EXPECT_EQ(server.log().find("secret99"), std::string::npos) << server.log();

    const User u = record(0);
    EXPECT_STREQ(u.name, "Anna Smith");
    EXPECT_STREQ(u.address, "Main Street 1");
    EXPECT_STREQ(u.city, "Utrecht");
    EXPECT_STREQ(u.password, "secret99");
    EXPECT_EQ(u.timescalled, 1u);
    EXPECT_EQ(u.flags & userflag_door, userflag_door);
    EXPECT_NE(t.read("bbs/ORVANEL.NEW").find("Anna Smith"), std::string::npos);
    // The node's drop file named the caller's socket, as a BBS's does.
    EXPECT_EQ(t.read("bbs/node1/DOOR32.SYS").rfind("2\r\n", 0), 0u);

    ASSERT_EQ(::kill(server.pid(), SIGINT), 0);
    EXPECT_EQ(server.end(), 0);
    EXPECT_NE(server.log().find(" stopped\n"), std::string::npos) << server.log();
}

TEST_F(Serve, APasswordIsAskedThreeTimesThenTheCallerIsHungUp) {
    addsysop();
    start();
    {
        Caller c;
        call(c);
        logon(c, "sysop", false);
        for (const char* wrong : {"topsecret\r", "Topsecre\r", "Topsecret!\r"}) {
            ASSERT_TRUE(c.waitfor("Password:")) << c.raw;
            c.send(wrong);
        }
        ASSERT_TRUE(c.waitclosed()) << "still on after three wrong passwords";
        EXPECT_TRUE(c.screen.contains("Three wrong passwords. Goodbye."));
        EXPECT_EQ(c.raw.find("opsecre"), std::string::npos); // never echoed
    }
    ASSERT_TRUE(server.waitlog("\"Sysop\" three wrong passwords, hung up\n")) << server.log();
    // Each failure is a line of its own, with the caller's address.
    std::size_t lines = 0;
    for (std::size_t at = 0;
         (at = server.log().find(" \"Sysop\" wrong password\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << server.log();
    EXPECT_NE(server.log().find(" node - 127.0.0.1:"), std::string::npos) << server.log();
    EXPECT_EQ(record(0).timescalled, 0u); // no call
    {
        // The right one lets the caller in; hanging up in the door counts
        // the call and gives the record back with the door's changes.
        Caller c;
        call(c);
        logon(c, "SYSOP", false);
        ASSERT_TRUE(c.waitfor("Password:"));
        c.send("Topsecret\r");
        ASSERT_TRUE(c.waitfor("Lets check if there is any missing info")) << c.raw;
        c.hangup();
    }
    ASSERT_TRUE(server.waitlog("\"Sysop\" hung up\n")) << server.log();
    EXPECT_EQ(server.log().find("opsecre"), std::string::npos) << server.log();
    const User u = record(0);
    EXPECT_EQ(u.timescalled, 1u);
    EXPECT_EQ(u.flags & userflag_door, userflag_door);
    EXPECT_EQ(count(), 1u);
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, CtrlCHangsUpTheCallerOnLineWritesTheirRecordBackAndEndsWithZero) {
    start();
    Caller c;
    call(c);
    logon(c, "anna smith", true);
    ASSERT_TRUE(c.waitfor("What is your address?"));
    c.send("Main Street 1\r");
    ASSERT_TRUE(c.waitfor("What is your zipcode?"));
    ASSERT_EQ(::kill(server.pid(), SIGINT), 0);
    EXPECT_TRUE(c.waitclosed()) << "the caller was not hung up";
    EXPECT_EQ(server.end(), 0);
    for (const char* line : {"stopping: hanging up 1 caller\n",
                             " \"Anna Smith\" hung up: the BBS stopped\n", " stopped\n"})
        EXPECT_NE(server.log().find(line), std::string::npos) << line << "\nin\n" << server.log();
    // Written back on the hang-up, with nothing half done stored.
    const User u = record(0);
    EXPECT_STREQ(u.name, "Anna Smith");
    EXPECT_EQ(u.flags & userflag_door, userflag_door);
    EXPECT_EQ(u.timescalled, 1u);
    EXPECT_STREQ(u.address, "");
    // Nobody listens there any more.
    std::string error;
    EXPECT_LT(connectwithin({"127.0.0.1", port}, 2000, &error), 0);
}

TEST_F(Serve, ACallerWhenEveryNodeIsBusyIsToldSoAndHungUp) {
    t.write("bbs/bbs.ini", "[bbs]\nnodes = 1\n[areas]\n1 = msgbase/area1\n");
    ASSERT_TRUE(server.start({"serve", "--listen", "127.0.0.1:0", bbs}));
    ASSERT_TRUE(server.waitlog("; Ctrl+C stops\n")) << server.log();
    EXPECT_NE(server.log().find("for 1 node of"), std::string::npos) << server.log();
    const std::size_t at = server.log().find("127.0.0.1:");
    port = static_cast<std::uint16_t>(std::stoi(server.log().substr(at + 10)));

    // Silent callers at the logon take no node.
    Caller silent;
    call(silent);
    ASSERT_TRUE(silent.waitfor("What is your name?"));
    Caller first;
    call(first);
    logon(first, "anna smith", true);
    ASSERT_TRUE(first.waitfor("What is your address?"));
    Caller second;
    callfrom(second, "127.0.0.2");
    logon(second, "bob jones", true);
    ASSERT_TRUE(second.waitclosed());
    EXPECT_TRUE(second.screen.contains("All nodes are busy. Please call again later."));
    ASSERT_TRUE(server.waitlog("\"Bob Jones\" all nodes are busy\n")) << server.log();
    // The first one's node is free again once they leave.
    first.hangup();
    ASSERT_TRUE(server.waitlog("\"Anna Smith\" hung up\n")) << server.log();
    Caller third;
    callfrom(third, "127.0.0.2");
    logon(third, "bob jones", false);
    ASSERT_TRUE(third.waitfor("Password:"));
    third.send("secret99\r");
    EXPECT_TRUE(third.waitfor("What is your address?"));
    ASSERT_TRUE(server.waitlog(" node 1 127.0.0.2:")) << server.log();
    ASSERT_EQ(::kill(server.pid(), SIGINT), 0);
    EXPECT_EQ(server.end(), 0);
    EXPECT_NE(server.log().find(" stopped by the sysop\n"), std::string::npos) << server.log();
}

TEST_F(Serve, ARecordWithoutAPasswordCannotLogOnAndOneNameIsOnLineOnce) {
    addsysop();
    {
        UserBase users;
        ASSERT_TRUE(users.open(bbs + "/users.dat"));
        ASSERT_EQ(users.append(makeuser("Open Door")), 1);
    }
    start();
    Caller open;
    call(open);
    logon(open, "open door", false);
    ASSERT_TRUE(open.waitclosed());
    EXPECT_TRUE(open.screen.contains("This record has no password. Please ask the sysop."));
    EXPECT_FALSE(open.screen.contains("Password:"));
    ASSERT_TRUE(server.waitlog("\"Open Door\" has no password: refused, hung up\n"))
        << server.log();

    Caller first;
    call(first);
    logon(first, "sysop", false);
    ASSERT_TRUE(first.waitfor("Password:"));
    first.send("Topsecret\r");
    ASSERT_TRUE(first.waitfor("Lets check if there is any missing info")) << first.raw;
    const User before = record(0);
    Caller again;
    callfrom(again, "127.0.0.3");
    logon(again, "sysop", false);
    ASSERT_TRUE(again.waitfor("Password:"));
    again.send("Topsecret\r");
    ASSERT_TRUE(again.waitclosed());
    EXPECT_TRUE(again.screen.contains("Sysop is already on line.")) << again.raw;
    ASSERT_TRUE(server.waitlog("\"Sysop\" is already on line: refused, hung up\n")) << server.log();
    const User after = record(0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    first.hangup();
    ASSERT_TRUE(server.waitlog("\"Sysop\" hung up\n")) << server.log();
    EXPECT_EQ(record(0).timescalled, 1u);
    EXPECT_EQ(count(), 2u);
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, ANewCallerWhoHangsUpAtThePasswordLeavesNoRecord) {
    start();
    Caller c;
    call(c);
    ASSERT_TRUE(c.waitfor("What is your name?"));
    c.send("anna smith\r");
    ASSERT_TRUE(c.waitfor("Log on as a new caller? [Y/n]"));
    c.send("y");
    ASSERT_TRUE(c.waitfor("What is your password?"));
    c.send("secret\r");
    ASSERT_TRUE(c.waitfor("Please enter again:"));
    c.hangup();
    ASSERT_TRUE(server.waitlog(" hung up at the logon\n")) << server.log();
    EXPECT_EQ(count(), 0u);
    // A caller typing that name now finds no record to enter.
    Caller other;
    callfrom(other, "127.0.0.2");
    ASSERT_TRUE(other.waitfor("What is your name?"));
    other.send("anna smith\r");
    EXPECT_TRUE(other.waitfor("Log on as a new caller? [Y/n]"));
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, ConnectionsAtTheLogonAreCappedPerAddressAndInAllAndServeStaysResponsive) {
    start();
    // Three silent ones from one address; the fourth from it is turned away.
    Caller silent[3];
    for (auto& c : silent) {
        callfrom(c, "127.0.0.5");
        ASSERT_TRUE(c.waitfor("What is your name?"));
    }
    Caller fourth;
    callfrom(fourth, "127.0.0.5");
    ASSERT_TRUE(fourth.waitclosed());
    EXPECT_TRUE(fourth.screen.contains("Too many connections. Please call again later."));
    EXPECT_FALSE(fourth.screen.contains("What is your name?"));
    ASSERT_TRUE(server.waitlog(" too many connections at the logon from 127.0.0.5, hung up\n"))
        << server.log();
    // Other addresses still get the logon, up to 2 per node (4) in all.
    Caller others[5];
    for (int i = 0; i < 5; ++i) {
        callfrom(others[i], "127.0.0." + std::to_string(10 + i));
        ASSERT_TRUE(others[i].waitfor("What is your name?")) << i;
    }
    Caller last;
    callfrom(last, "127.0.0.7");
    ASSERT_TRUE(last.waitclosed());
    EXPECT_TRUE(last.screen.contains("Too many connections."));
    ASSERT_TRUE(server.waitlog(" too many connections at the logon, hung up\n")) << server.log();
    // One who leaves makes room.
    silent[0].hangup();
    ASSERT_TRUE(server.waitlog(" hung up at the logon\n")) << server.log();
    // (once the listening process has seen that process end: the log line
    // comes just before)
    bool in = false;
    for (int i = 0; i < 50 && !in; ++i) {
        Caller later;
        callfrom(later, "127.0.0.7");
        in = later.waitfor("What is your name?");
        if (!in) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(in) << server.log();
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, AnAddressWithTooManyWrongPasswordsIsRefusedAtConnect) {
    // As ten failures within ten minutes leave it (the rule itself is
    // logonguard_test's): refused for a while from now on.
    const long now = static_cast<long>(std::time(nullptr));
    t.write("bbs/logon.state", "127.0.0.8 10 " + std::to_string(now) + " " +
                                   std::to_string(now + 300) + " " + std::to_string(now) + " -\n");
    ::chmod(t.path("bbs/logon.state").c_str(), 0600);
    start();
    Caller c;
    callfrom(c, "127.0.0.8");
    ASSERT_TRUE(c.waitclosed());
    EXPECT_TRUE(c.screen.contains("Too many wrong passwords from your address."));
    EXPECT_FALSE(c.screen.contains("What is your name?"));
    ASSERT_TRUE(server.waitlog(" refused: too many wrong passwords from 127.0.0.8, "))
        << server.log();
    Caller other;
    callfrom(other, "127.0.0.9");
    EXPECT_TRUE(other.waitfor("What is your name?"));
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, NewCallersOverServeFollowTheBbsIni) {
    t.write("bbs/bbs.ini", "[bbs]\nnewcallers = 0\n[areas]\n1 = msgbase/area1\n");
    start();
    Caller c;
    call(c);
    ASSERT_TRUE(c.waitfor("What is your name?"));
    c.send("anna smith\r");
    ASSERT_TRUE(c.waitfor("Log on as a new caller? [Y/n]"));
    c.send("y");
    ASSERT_TRUE(c.waitclosed());
    EXPECT_TRUE(c.screen.contains("No more new callers from your address now."));
    EXPECT_FALSE(c.screen.contains("What is your password?"));
    ASSERT_TRUE(server.waitlog(" no new callers: bbs.ini has newcallers = 0\n")) << server.log();
    EXPECT_EQ(count(), 0u);
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.end(), 0);
}

TEST_F(Serve, InetdServesTheOneCallerOnStandardInputAndEnds) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // As inetd starts it: the socket is standard input and output; the log
    // goes to standard error.
    ASSERT_TRUE(server.start({"serve", "--inetd", bbs}, sv[1], sv[1]));
    ::close(sv[1]);
    Caller c;
    c.fd = sv[0];
    logon(c, "anna smith", true);
    ASSERT_TRUE(c.waitfor("What is your address?")) << c.raw;
    c.hangup();
    EXPECT_EQ(server.end(), 0);
    EXPECT_NE(server.log().find(" node 1 local \"Anna Smith\" hung up\n"), std::string::npos)
        << server.log();
    EXPECT_EQ(record(0).timescalled, 1u);
}

TEST_F(Serve, RefusalsSayWhyBeforeListening) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"serve", "--listen", "0.0.0.0:2323", bbs}, 2, "give --public too"},
        {{"serve", "--listen", "127.0.0.1", bbs}, 2, "--listen"},
        {{"serve"}, 2, "usage"},
        {{"serve", t.path("nobbs")}, 1, "bbs.ini"},
        {{"serve", "--inetd", bbs}, 1, "standard input is no socket"},
        {{"serve", "--listen", "bbs.example.org:2323", "--public", bbs}, 1, "no numeric address"},
    };
    for (const auto& c : cases) {
        Program p;
        ASSERT_TRUE(p.start(c.args));
        EXPECT_EQ(p.end(), c.status) << c.args.back() << "\n" << p.log();
        EXPECT_NE(p.log().find(c.says), std::string::npos) << c.args.back() << "\n" << p.log();
    }
}
