// The demo BBS called as a person calls it: orvbbs serve on loopback, and
// Debian's telnet client in a tmux pane typing a whole call: the logon, the
// interview, the answers shown. And serve in a pane of its own, stopped with
// Ctrl+C. The client's own echo is off (serve asked
// for character mode with its echo), so nothing typed shows twice, and the
// door's frames stand where they belong. Once with orvbbs serve listening
// itself, once served as contrib/systemd serves it, under
// systemd-socket-activate.
#include "bbsfiles.h"
#include "childwait.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace e2e;

namespace {

const std::string orvbbs = ORVBBS_BINARY;
const char* const activate = "/usr/bin/systemd-socket-activate";

// A loopback port nothing listens on just now.
int freeport() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// How often text shows in the pane.
int countin(const std::string& screen, const std::string& text) {
    int n = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + text.size()))
        ++n;
    return n;
}

// The characters of a row of the pane (UTF-8 decoded), for columns.
std::u32string chars(const std::string& row) {
    std::u32string out;
    for (std::size_t i = 0; i < row.size();) {
        const auto c = static_cast<unsigned char>(row[i]);
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = len == 1 ? c : c & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < row.size(); ++k)
            v = v << 6 | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        out += v;
        i += len;
    }
    return out;
}

struct ServeTelnet : ::testing::Test {
    TempDir tmp;
    std::string bbs = tmp.path("bbs");
    childwait::Program server;
    Tmux tmux;

    // inetd: the BBS served as contrib/systemd serves it, one orvbbs serve
    // --inetd per connection under systemd-socket-activate --accept --inetd
    // (docs/install-under-a-bbs.md); otherwise orvbbs serve listening itself.
    bool inetd = false;

    void SetUp() override {
        if (!tmuxavailable()) GTEST_SKIP() << "tmux is not installed";
        if (std::system("command -v telnet >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "the telnet client is not installed (Debian: telnet)";
        if (inetd && ::access(activate, X_OK) != 0) GTEST_SKIP() << activate << " is not installed";
        ASSERT_TRUE(initbbs(orvbbs, bbs));
        std::string port;
        if (inetd) {
            port = std::to_string(freeport());
            ASSERT_NE(port, "0");
            // Its own log ("Listening on ...") comes on the pipe too. The pane
            // is a UTF-8 terminal: the callers get UTF-8.
            ASSERT_TRUE(
                server.start("/bin/sh", {"-c", "exec " + std::string(activate) +
                                                   " --accept --inetd -l 127.0.0.1:" + port + " " +
                                                   shquote(orvbbs) + " serve --inetd --utf8 " +
                                                   shquote(bbs) + " 2>&1"}));
            ASSERT_TRUE(server.waitoutput("Listening on", std::chrono::seconds(20)))
                << server.output();
        } else {
            // No charset option: the door asks the pane, a UTF-8 terminal,
            // and sends it UTF-8 (the inetd case forces it with --utf8).
            ASSERT_TRUE(server.start(orvbbs, {"serve", "--listen", "127.0.0.1:0", bbs}));
            ASSERT_TRUE(server.waitoutput("; Ctrl+C stops\n", std::chrono::seconds(20)))
                << server.output();
            const std::size_t at = server.output().find("listening on 127.0.0.1:");
            ASSERT_NE(at, std::string::npos) << server.output();
            port = std::to_string(std::stoi(server.output().substr(at + 23)));
        }
        ASSERT_TRUE(
            tmux.start(tmp.path(), "telnet 127.0.0.1 " + port + "; echo TELNET-ENDED; exec cat"));
    }
    void TearDown() override {
        if (server.pid() <= 0) return;
        ::kill(server.pid(), inetd ? SIGTERM : SIGINT);
        server.end(std::chrono::seconds(20));
    }

    void wholecall();

    // Waits for prompt, types text and checks it shows once before ENTER.
    void answer(const std::string& prompt, const std::string& text, bool shown = true) {
        ASSERT_TRUE(tmux.waitfortext(prompt)) << "no \"" << prompt << "\":\n" << tmux.dump();
        const int before = countin(tmux.dump(), text);
        tmux.type(text);
        if (shown) {
            ASSERT_TRUE(tmux.waitfor([&] { return countin(tmux.dump(), text) > before; }))
                << tmux.dump();
            EXPECT_EQ(countin(tmux.dump(), text), before + 1) << "echoed twice:\n" << tmux.dump();
        }
        tmux.keys({"Enter"});
    }
    void press(const std::string& prompt, const std::string& key) {
        ASSERT_TRUE(tmux.waitfortext(prompt)) << "no \"" << prompt << "\":\n" << tmux.dump();
        tmux.keys({key});
    }
};

struct InetdTelnet : ServeTelnet {
    InetdTelnet() { inetd = true; }
};

} // namespace

TEST_F(ServeTelnet, AWholeCallTypedInTelnet) {
    wholecall();
}

TEST(ServeOnATerminal, CtrlCStopsItWithItsLastLineOnALineOfItsOwn) {
    if (!tmuxavailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir tmp;
    const std::string bbs = tmp.path("bbs");
    ASSERT_TRUE(initbbs(orvbbs, bbs));
    Tmux pane;
    // The pane's shell outlives the Ctrl+C meant for serve.
    ASSERT_TRUE(pane.start(tmp.path(),
                           "trap : INT; " + shquote(orvbbs) + " serve --listen 127.0.0.1:0 " +
                               shquote(bbs) + "; echo SERVE-ENDED=$?; exec cat",
                           200, 10));
    ASSERT_TRUE(pane.waitfortext("; Ctrl+C stops")) << pane.dump();
    pane.keys({"C-c"});
    ASSERT_TRUE(pane.waitfortext("SERVE-ENDED=0")) << pane.dump();
    // The terminal's echoed ^C stands alone; the stopping line starts a row.
    const std::vector<std::string> rows = pane.screen();
    bool stopped = false;
    for (const std::string& row : rows)
        if (row.find(" stopped") != std::string::npos) {
            stopped = true;
            EXPECT_EQ(row.rfind("20", 0), 0u) << pane.dump();
            EXPECT_EQ(row.find("^C"), std::string::npos) << pane.dump();
        }
    EXPECT_TRUE(stopped) << pane.dump();
}

TEST_F(InetdTelnet, AWholeCallTypedInTelnetThroughSocketActivation) {
    wholecall();
}

void ServeTelnet::wholecall() {
    ASSERT_TRUE(tmux.waitfortext("What is your name?")) << tmux.dump();
    // serve's own echo, once, capitalised as the record will hold it.
    tmux.type("anna smith");
    ASSERT_TRUE(tmux.waitfortext("What is your name? Anna Smith")) << tmux.dump();
    EXPECT_EQ(countin(tmux.dump(), "nna "), 1) << tmux.dump();
    tmux.keys({"Enter"});
    press("Log on as a new caller? [Y/n]", "y");
    // The password is set at the logon, before the record is made; the
    // door then finds it there and does not ask it.
    answer("What is your password?", "secret99", false);
    answer("Please enter again", "secret99", false);

    answer("What is your address?", "Main Street 1");
    answer("What is your zipcode?", "1234 AB");
    answer("In which city do you live?", "Utrecht");
    answer("In which country do you live?", "Netherlands");
    press("Are you male or female?", "2");
    answer("(DD/MM/YY)", "17/04/81");
    answer("Give your (voice)phonenumber:", "030-1234567");
    press("Have you got a BBS yourself?", "N");
    answer("What do you hope to find here?", "Good files");
    answer("Where did you get this number?", "A friend");
    ASSERT_TRUE(tmux.waitfortext("Thank you for answering!")) << tmux.dump();
    EXPECT_EQ(tmux.dump().find("secret99"), std::string::npos) << tmux.dump();

    press("Would you like to see your answers? [Y/n]", "y");
    ASSERT_TRUE(tmux.waitfortext("ENTER = Exit")) << tmux.dump();
    ASSERT_TRUE(tmux.waitfortext("Utrecht")) << tmux.dump();
    // The answers' frame, whole: corners in columns 1 and 80 and its sides
    // on every row between.
    const std::vector<std::string> rows = tmux.screen();
    std::size_t top = rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find("All the Answers:") != std::string::npos) top = r;
    ASSERT_LT(top, rows.size()) << tmux.dump();
    const std::u32string first = chars(rows[top]);
    ASSERT_EQ(first.size(), 80u) << rows[top];
    EXPECT_EQ(first.front(), U'╔') << rows[top];
    EXPECT_EQ(first.back(), U'╗') << rows[top];
    std::size_t bottom = top + 1;
    for (; bottom < rows.size() && chars(rows[bottom]).front() != U'╚'; ++bottom) {
        const std::u32string side = chars(rows[bottom]);
        ASSERT_EQ(side.size(), 80u) << bottom << ": " << rows[bottom] << "\n" << tmux.dump();
        EXPECT_EQ(side.front(), U'║') << rows[bottom];
        EXPECT_EQ(side.back(), U'║') << rows[bottom];
    }
    ASSERT_LT(bottom, rows.size()) << tmux.dump();
    EXPECT_EQ(chars(rows[bottom]).back(), U'╝') << rows[bottom];
    EXPECT_NE(tmux.dump().find("3. City:              Utrecht"), std::string::npos) << tmux.dump();

    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitfortext("TELNET-ENDED")) << tmux.dump();
    if (!inetd) {
        ASSERT_TRUE(server.waitoutput("\"Anna Smith\" logged off\n", std::chrono::seconds(20)))
            << server.output();
    } else {
        // The one instance has written the record back before it ended.
        ASSERT_TRUE(tmux.waitfor([&] {
            return readusers(bbs).size() == 1 && readusers(bbs)[0].timescalled() == 1;
        })) << server.output();
    }

    auto users = readusers(bbs);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name(), "Anna Smith");
    EXPECT_EQ(users[0].address(), "Main Street 1");
    EXPECT_EQ(users[0].password(), "secret99");
    EXPECT_EQ(users[0].extraanswers(), "Good files | A friend");
    EXPECT_EQ(users[0].timescalled(), 1u);

    ASSERT_EQ(::kill(server.pid(), inetd ? SIGTERM : SIGINT), 0);
    if (!inetd) {
        EXPECT_EQ(server.end(std::chrono::seconds(20)), 0);
    }
    EXPECT_EQ(server.output().find("secret99"), std::string::npos) << server.output();
}
