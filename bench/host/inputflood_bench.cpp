// The door's peak memory under a caller's flood, next to an idle door's
// (goal: at most 4 MB more). A real orvanel runs on a DOOR32.SYS socket, as
// a BBS starts it, with no charset option, so it probes the caller's
// charset first: the flooded run gets the given number of MB of letters
// (64 unless told) from its first byte on, while the probe waits and after,
// and as much again while it reads a line; then the line is typed and must
// come out right, and the run must end as usual. The idle run goes the same
// way without the floods. The peak is the kernel's (VmHWM of
// /proc/PID/status), read while the door still runs. The status is 1 when
// the goal is missed, 2 when a run fails; a second argument names another
// door program to measure.
#include "childwait.h"
#include "firstbyte.h"
#include "vtscreen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// The door's first bytes before the probe's answer is awaited: the telnet
// offers and the probe itself.
constexpr std::size_t probebytes = 15 + 7;

// kB of a line "Key:   N kB" of /proc/PID/status; -1 when there is none.
long statuskb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// The caller's end of the socket: what the door sends goes into a screen
// as it comes (a thread reads it all the time, so the door never waits to
// write), and the bytes sent meanwhile are counted.
class Caller {
  public:
    explicit Caller(int fd) : fd_(fd), reader_([this] { read(); }) {}
    ~Caller() {
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }

    // Sends bytes whole; false when the door is gone.
    bool send(const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
            sent_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Sends mb MB of letters in blocks of 64 KiB.
    bool flood(int mb) {
        std::string block;
        for (int i = 0; i < 65536; ++i)
            block += static_cast<char>('a' + i % 26);
        for (int i = 0; i < mb * 16; ++i)
            if (!send(block)) return false;
        return true;
    }
    // Waits until the screen satisfies test, at most 60 s.
    bool waitscreen(const std::function<bool(const VtScreen&)>& test) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            return test(screen_) || closed_;
        }) && test(screen_);
    }
    // The bytes sent when the door's first byte after the probe came.
    std::size_t sentinprobe() const { return sentinprobe_; }

  private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    VtScreen screen_{VtScreen::Bytes::cp437};
    bool closed_ = false;
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> sentinprobe_{0};
    std::size_t received_ = 0;
    std::thread reader_;

    void read() {
        std::vector<char> buf(65536);
        for (;;) {
            const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                closed_ = true;
                changed_.notify_all();
                return;
            }
            if (received_ <= probebytes && received_ + static_cast<std::size_t>(n) > probebytes)
                sentinprobe_ = sent_.load();
            received_ += static_cast<std::size_t>(n);
            screen_.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            changed_.notify_all();
        }
    }
};

struct Figures {
    bool ok = false;
    long peakkb = -1;
    double probemb = 0; // MB sent while the probe waited
    double seconds = 0;
};

bool onrow(const VtScreen& s, int row, const std::string& text) {
    return s.rowtext(row).find(text) != std::string::npos;
}

// One run of the information screen: the change of the address (key 1, a
// line read on row 15) to answer, then ENTER to leave.
Figures rundoor(const std::string& door, const std::filesystem::path& dir, int floodmb,
                const std::string& answer) {
    Figures f;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return f;
    const std::string drop = (dir / "DOOR32.SYS").string();
    std::ofstream(drop)
        << "2\r\n"
        << sv[1] << "\r\n38400\r\nBench BBS\r\n0\r\nFlood Bench\r\n\r\n10\r\n30\r\n1\r\n2\r\n";
    const std::string bbs = (dir / "bbs").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(sv[0]);
        ::execl(door.c_str(), door.c_str(), "-d", bbs.c_str(), "-D", drop.c_str(), "I",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sv[1]);
    const auto t0 = clock_type::now();
    {
        Caller c(sv[0]);
        const auto menu = [](const VtScreen& s) { return s.contains("ENTER = Exit"); };
        const auto prompt = [](const VtScreen& s) { return onrow(s, 15, "Address:"); };
        bool ok = floodmb == 0 || c.flood(floodmb);
        ok = ok && c.waitscreen(menu) && c.send("1") && c.waitscreen(prompt);
        if (floodmb > 0) ok = ok && c.flood(floodmb);
        // The line as typed after the flood: the flood's letters erased.
        ok = ok && c.send("\x15" + answer + "\r") &&
             c.waitscreen([&](const VtScreen& s) { return onrow(s, 4, answer); });
        f.peakkb = statuskb(pid, "VmHWM:");
        f.probemb = static_cast<double>(c.sentinprobe()) / (1 << 20);
        ok = ok && c.send("\r");
        f.ok = ok;
        f.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        // The door's last screen and pause, then its end.
        c.waitscreen([](const VtScreen& s) { return s.contains("Thank you"); });
        const int status = childwait::waitexit(pid, std::chrono::seconds(30));
        f.ok = f.ok && status == 0 && f.peakkb > 0;
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int mb = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const std::string door = argc > 2 ? argv[2] : ORVANEL_PATH;
    char tmpl[] = "/tmp/orvfloodXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 2;
    const std::filesystem::path dir = tmpl;
    if (firstbyte::run({ORVBBS_PATH, "init", (dir / "bbs").string()}).status != 0) return 2;
    // The first run makes the caller's record, so both measured runs find it.
    const Figures first = rundoor(door, dir, 0, "First Run");
    const Figures idle = rundoor(door, dir, 0, "Idle Run");
    const Figures flooded = rundoor(door, dir, mb, "Flood Done");
    std::filesystem::remove_all(dir);
    if (!first.ok || !idle.ok || !flooded.ok) {
        std::printf("a run failed (first %s, idle %s, flooded %s)\n", first.ok ? "ok" : "failed",
                    idle.ok ? "ok" : "failed", flooded.ok ? "ok" : "failed");
        return 2;
    }
    std::printf("idle door:    peak %7.1f MB (VmHWM), %.1f s\n", idle.peakkb / 1024.0,
                idle.seconds);
    std::printf("flooded door: peak %7.1f MB (VmHWM), %.1f s; %d MB sent from the start "
                "(%.1f MB of it while the probe waited) and %d MB during a line read\n",
                flooded.peakkb / 1024.0, flooded.seconds, mb, flooded.probemb, mb);
    const double extra = (flooded.peakkb - idle.peakkb) / 1024.0;
    const bool met = extra <= 4.0;
    std::printf("flooded peak over the idle one: %+.1f MB (goal: at most 4 MB) (%s)\n", extra,
                met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
