#include "fd_link.h"

#include "hangup.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FdLink::FdLink(int infd, int outfd, bool socket) : in_(infd), out_(outfd), socket_(socket) {}

std::uint64_t FdLink::nowms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Link::Read FdLink::read(std::string& out, int timeoutms) {
    if (gone_ || hangupseen()) return Read::Hangup;
    const std::uint64_t until = timeoutms < 0 ? 0 : nowms() + static_cast<std::uint64_t>(timeoutms);
    for (;;) {
        pollfd fds[2] = {{in_, POLLIN, 0}, {hangupfd(), POLLIN, 0}};
        int wait = -1;
        if (timeoutms >= 0) {
            const std::uint64_t now = nowms();
            wait = now >= until ? 0 : static_cast<int>(until - now);
        }
        const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) {
                if (hangupseen()) return Read::Hangup;
                continue;
            }
            gone_ = true;
            return Read::Hangup;
        }
        if (hangupseen()) return Read::Hangup;
        if (n == 0) return Read::Timeout;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buf[4096];
            const ssize_t got =
                socket_ ? ::recv(in_, buf, sizeof buf, 0) : ::read(in_, buf, sizeof buf);
            if (got > 0) {
                out.append(buf, static_cast<std::size_t>(got));
                return Read::Data;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // End of file: the caller hung up.
            gone_ = true;
            return Read::Hangup;
        }
    }
}

bool FdLink::write(std::string_view bytes) {
    while (!gone_ && !bytes.empty()) {
        // A caller who hung up will not read what is still to go.
        if (hangupseen()) {
            gone_ = true;
            break;
        }
        const ssize_t n = socket_ ? ::send(out_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                  : ::write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fds[2] = {{out_, POLLOUT, 0}, {hangupfd(), POLLIN, 0}};
            ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        } else {
            gone_ = true;
        }
    }
    return !gone_;
}

bool FdLink::pause(std::uint32_t ms) {
    const std::uint64_t until = nowms() + ms;
    for (;;) {
        if (gone_ || hangupseen()) return false;
        const std::uint64_t now = nowms();
        if (now >= until) return true;
        pollfd p{hangupfd(), POLLIN, 0};
        const int wait = static_cast<int>(until - now);
        if (p.fd >= 0)
            ::poll(&p, 1, wait);
        else
            ::poll(nullptr, 0, wait);
    }
}
