#include "fdlink.h"

#include "hangup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

class SystemWaiter : public LinkWaiter {
  public:
    int poll(pollfd* fds, nfds_t n, int timeoutms) override { return ::poll(fds, n, timeoutms); }
    std::uint64_t nowms() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

constexpr std::uint64_t nodeadline = UINT64_MAX;

} // namespace

LinkWaiter& systemwaiter() {
    static SystemWaiter w;
    return w;
}

FdLink::FdLink(int infd, int outfd, bool socket, std::uint32_t writelimitms, LinkWaiter* waiter)
    : in_(infd), out_(outfd), socket_(socket), writelimit_(writelimitms),
      waiter_(waiter ? *waiter : systemwaiter()) {
    // A socket is written with MSG_DONTWAIT; a tty or pipe has no such flag
    // per call, so the descriptor is non-blocking while the link lives.
    if (!socket_) {
        const int flags = ::fcntl(out_, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0 &&
            ::fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0)
            savedflags_ = flags;
    }
}

FdLink::~FdLink() {
    // The BBS gets the descriptor back as it gave it.
    if (savedflags_ >= 0) ::fcntl(out_, F_SETFL, savedflags_);
}

std::uint64_t FdLink::nowms() {
    return waiter_.nowms();
}

WindowSize FdLink::windowsize() {
    if (socket_ || !::isatty(out_)) return {};
    struct winsize ws {};
    if (::ioctl(out_, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
}

Link::Read FdLink::read(std::string& out, int timeoutms) {
    if (gone_ || hangupseen()) return Read::Hangup;
    const std::uint64_t until = timeoutms < 0 ? 0 : nowms() + static_cast<std::uint64_t>(timeoutms);
    for (;;) {
        // The hang-up pipe, and the resize pipe when the output is a terminal.
        pollfd fds[3] = {{in_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t nfds = 1;
        if (hangupfd() >= 0) fds[nfds++].fd = hangupfd();
        const int resize = !socket_ && resizefd() >= 0 && ::isatty(out_) ? resizefd() : -1;
        if (resize >= 0) fds[nfds++].fd = resize;
        int wait = -1;
        if (timeoutms >= 0) {
            const std::uint64_t now = nowms();
            wait = now >= until ? 0 : static_cast<int>(until - now);
        }
        const int n = waiter_.poll(fds, nfds, wait);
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
        if (resize >= 0 && fds[nfds - 1].revents != 0) {
            drainresize();
            return Read::Resized;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buf[readsize];
            // The input may share its open file with the output, which is
            // non-blocking: "no data yet" is not the end of the input.
            const ssize_t got =
                socket_ ? ::recv(in_, buf, sizeof buf, MSG_DONTWAIT) : ::read(in_, buf, sizeof buf);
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

bool FdLink::waitwritable(std::uint64_t deadline) {
    for (;;) {
        int wait = -1;
        if (deadline != nodeadline) {
            const std::uint64_t now = nowms();
            if (now >= deadline) return false;
            wait = static_cast<int>(std::min<std::uint64_t>(deadline - now, INT_MAX));
        }
        pollfd fds[2] = {{out_, POLLOUT, 0}, {hangupfd(), POLLIN, 0}};
        const int n = waiter_.poll(fds, fds[1].fd >= 0 ? 2 : 1, wait);
        if (hangupseen()) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) continue; // the deadline is looked at above
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL)) return false;
        // Room again, or an error the next write reports.
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) return true;
    }
}

bool FdLink::write(std::string_view bytes) {
    // The write limit counts from the last time any output went.
    bool stalled = false;
    std::uint64_t deadline = nodeadline;
    while (!gone_ && !bytes.empty()) {
        // A caller who hung up will not read what is still to go.
        if (hangupseen()) {
            gone_ = true;
            break;
        }
        const ssize_t n =
            socket_ ? ::send(out_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                    : ::write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            stalled = false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!stalled) {
                stalled = true;
                deadline = writelimit_ > 0 ? nowms() + writelimit_ : nodeadline;
            }
            // Nothing taken for the whole limit: the caller is as good as gone.
            if (!waitwritable(deadline)) gone_ = true;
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
        const int wait = static_cast<int>(std::min<std::uint64_t>(until - now, INT_MAX));
        waiter_.poll(p.fd >= 0 ? &p : nullptr, p.fd >= 0 ? 1 : 0, wait);
    }
}

} // namespace host
