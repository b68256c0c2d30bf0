// orvbbs serve's logon under load next to an idle serve: the time from the
// connect to the name prompt, and from the password to the door's first
// screen, for callers logging on several times a second (medians). Under
// load 1000 silent connections are opened first, from 150 addresses of
// loopback (127.0.2.x): serve holds 3 of each address at the logon (450
// processes, of the 500 its 250 nodes allow) and turns the rest away, and
// they stay open while the callers log on. Goal: under load at most 2 times the idle figures; the
// exit status is 1 when it is missed.
#include "childwait.h"
#include "field.h"
#include "testsession.h"
#include "userbase.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace host;
using clk = std::chrono::steady_clock;

namespace {

std::uint16_t port = 0;

int connectfrom(const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads fd until text has come (true) or 10 s have passed.
bool waitfor(int fd, std::string& got, const std::string& text) {
    const auto end = clk::now() + std::chrono::seconds(10);
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, childwait::msuntil(end)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void sendall(int fd, const std::string& s) {
    [[maybe_unused]] ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double prompt = 0, door = 0; // ms
    int failed = 0;
};

// callers log on one after another, one every 200 ms, each from an address
// of its own, and hang up at the door's first screen.
Figures calls(int callers, int first) {
    std::vector<double> prompt, door;
    Figures f;
    for (int i = 0; i < callers; ++i) {
        const auto next = clk::now() + std::chrono::milliseconds(200);
        const int n = first + i;
        const auto t0 = clk::now();
        const int fd = connectfrom("127.0.3." + std::to_string(1 + n % 250));
        std::string got;
        if (fd < 0 || !waitfor(fd, got, "What is your name?")) {
            ++f.failed;
            if (fd >= 0) ::close(fd);
            continue;
        }
        const auto t1 = clk::now();
        sendall(fd, "Caller " + std::to_string(n) + "\r");
        if (!waitfor(fd, got, "Password:")) {
            if (f.failed++ == 0) std::fprintf(stderr, "no password prompt: %s\n", got.c_str());
            ::close(fd);
            continue;
        }
        sendall(fd, "pw" + std::to_string(n) + "\r");
        const auto t2 = clk::now();
        if (!waitfor(fd, got, "Lets check")) {
            if (f.failed++ == 0) std::fwrite(got.data(), 1, got.size(), stderr);
            ::close(fd);
            continue;
        }
        const auto t3 = clk::now();
        ::close(fd);
        prompt.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        door.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        std::this_thread::sleep_until(next);
    }
    f.prompt = median(prompt);
    f.door = median(door);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int callers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // Room for the silent connections' descriptors.
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &r);

    char tmpl[] = "/tmp/orvservebenchXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const std::filesystem::path dir = tmpl;
    const std::string bbs = (dir / "bbs").string();
    {
        childwait::Program init;
        if (!init.start(ORVBBS_PATH, {"init", bbs}) || init.end() != 0) return 1;
    }
    // 250 nodes: room at the logon for 500 connections.
    std::ofstream(bbs + "/bbs.ini") << "[bbs]\nnodes = 250\n[areas]\n1 = msgbase/area1\n";
    {
        UserBase users;
        if (!users.open(bbs + "/users.dat")) return 1;
        for (int i = 0; i < 2 * callers; ++i) {
            User u = makeuser("Caller " + std::to_string(i));
            text::putfield(u.password, sizeof u.password, "pw" + std::to_string(i));
            u.flags |= userflag_ansi;
            if (users.append(u) < 0) return 1;
        }
    }
    // A free port, and serve's log in a file: a pipe nobody reads while
    // the callers call would fill and stop it.
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        socklen_t len = sizeof a;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return 1;
        port = ntohs(a.sin_port);
        ::close(probe);
    }
    const int log = ::open((dir / "serve.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    childwait::Program serve;
    if (log < 0 ||
        !serve.start(ORVBBS_PATH, {"serve", "--listen", "127.0.0.1:" + std::to_string(port), bbs},
                     -1, log))
        return 1;
    ::close(log);
    for (int i = 0; i < 100; ++i) {
        const int fd = connectfrom("127.0.0.1");
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const Figures idle = calls(callers, 0);

    std::vector<int> silent;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectfrom("127.0.2." + std::to_string(1 + i % 150));
        if (fd >= 0) silent.push_back(fd);
    }
    // Serve takes them in and answers each (the greeting or the refusal).
    for (int fd : silent) {
        std::string got;
        waitfor(fd, got, "\n");
        refused += got.find("Too many connections") != std::string::npos ? 1 : 0;
    }
    const Figures load = calls(callers, callers);
    for (int fd : silent)
        ::close(fd);
    ::kill(serve.pid(), SIGTERM);
    serve.end();
    std::filesystem::remove_all(dir);

    std::printf("serve's logon, %d callers one every 200 ms (medians)\n", callers);
    std::printf("                          idle        under load\n");
    std::printf("connect to name prompt:   %7.2f ms  %7.2f ms\n", idle.prompt, load.prompt);
    std::printf("password to door screen:  %7.2f ms  %7.2f ms\n", idle.door, load.door);
    std::printf("load: %zu silent connections open, %d of them turned away (too many from "
                "their address), %zu held at the logon\n",
                silent.size(), refused, silent.size() - static_cast<std::size_t>(refused));
    std::printf("callers that failed: idle %d, under load %d\n", idle.failed, load.failed);
    const bool met = idle.failed == 0 && load.failed == 0 && load.prompt <= 2 * idle.prompt &&
                     load.door <= 2 * idle.door;
    std::printf("ratios: %.2f and %.2f (goal: at most 2) (%s)\n", load.prompt / idle.prompt,
                load.door / idle.door, met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
