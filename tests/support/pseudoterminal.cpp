#include "pseudoterminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair(int cols, int lines) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return;
    const char* name = nullptr;
    if (::grantpt(master) == 0 && ::unlockpt(master) == 0) name = ::ptsname(master);
    if (name != nullptr) {
        resize(cols, lines);
        slave = ::open(name, O_RDWR | O_NOCTTY);
    }
    if (slave < 0) {
        ::close(master);
        master = -1;
    }
}

PtyPair::~PtyPair() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
}

void PtyPair::becomechildsterminal(bool witherrors) const {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    if (witherrors) ::dup2(slave, 2);
    ::close(master);
}

void PtyPair::resize(int cols, int lines) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(lines);
    ::ioctl(master, TIOCSWINSZ, &ws);
}

Pty::Pty(int cols, int lines, bool reading, unsigned watchdog)
    : PtyPair(cols, lines), watchdog(watchdog) {
    if (watchdog != 0) ::alarm(watchdog);
    if (::pipe(wake) != 0) wake[0] = wake[1] = -1;
    if (reading) start();
}

Pty::~Pty() {
    if (reader.joinable()) {
        const char stop = 0;
        if (::write(wake[1], &stop, 1) != 1) std::abort(); // the reader would never end
        reader.join();
    }
    for (int fd : wake)
        if (fd >= 0) ::close(fd);
    if (watchdog != 0) ::alarm(0);
}

void Pty::start() {
    if (!reader.joinable() && master >= 0 && wake[0] >= 0) reader = std::thread([this] { read(); });
}

void Pty::read() {
    pollfd p[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
    char buf[4096];
    for (;;) {
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents != 0) return;
        if (p[0].revents == 0) continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // Every end of the terminal closed: nothing more will come.
            p[0].fd = -1;
            continue;
        }
        std::lock_guard<std::mutex> lock(m);
        out.append(buf, static_cast<std::size_t>(n));
        grown.notify_all();
    }
}

void Pty::type(const std::string& s) {
    ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

std::string Pty::output() {
    const std::string marker = "\x1b]999;" + std::to_string(++markers) + "\x07";
    EXPECT_EQ(::write(slave, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::unique_lock<std::mutex> lock(m);
    if (!grown.wait_for(lock, std::chrono::seconds(5),
                        [&] { return out.find(marker) != std::string::npos; }))
        ADD_FAILURE() << "the terminal output did not arrive";
    return out;
}

bool Pty::waitfor(const std::string& text) {
    std::unique_lock<std::mutex> lock(m);
    return grown.wait_for(lock, std::chrono::seconds(5),
                          [&] { return out.find(text) != std::string::npos; });
}
