// A pseudo-terminal for tests of the terminal form: its far side is read all the time into a
// string, keys are typed into it, and a watchdog ends the test program should a test wait on it
// for longer than any test needs (a blocked getch with no key coming would otherwise hang).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

// A pseudo-terminal whose far side is read all the time (so that the program never blocks on a
// full buffer) into a string.
class Pty {
  public:
    // The longest a test may keep a pseudo-terminal open.
    static constexpr unsigned watchdogseconds = 30;

    // reading false: the far side is not read until start(). A test that forks must fork
    // before the reader thread exists: a child forked while that thread holds a lock of the
    // allocator would hang in its first malloc.
    explicit Pty(int cols = 80, int lines = 25, bool reading = true) {
        // SIGALRM is not caught by the terminal form: it ends the program, and the test fails.
        ::alarm(watchdogseconds);
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        resize(cols, lines);
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (reading) start();
    }
    void start() {
        if (reader.joinable()) return;
        reader = std::thread([this] {
            char buf[4096];
            while (!stop) {
                struct pollfd pf {
                    master, POLLIN, 0
                };
                if (::poll(&pf, 1, 5) <= 0) continue;
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> lock(m);
                out.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    ~Pty() {
        stop = true;
        if (reader.joinable()) reader.join();
        ::close(master);
        ::alarm(0);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void resize(int cols, int lines) {
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(lines);
        ioctl(master, TIOCSWINSZ, &ws);
    }
    void type(const std::string& s) {
        ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Everything the program wrote so far: a marker written behind it (an OSC string, which a
    // terminal ignores) tells when the reader has caught up.
    std::string output() {
        std::string marker = "\x1b]999;" + std::to_string(++markers) + "\x07";
        EXPECT_EQ(::write(slave, marker.data(), marker.size()),
                  static_cast<ssize_t>(marker.size()));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (out.find(marker) != std::string::npos) return out;
            }
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the terminal output did not arrive";
        return out;
    }
    int slave = -1;

  private:
    int master = -1;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::string out;
    int markers = 0;
};
