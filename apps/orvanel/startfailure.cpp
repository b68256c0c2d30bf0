#include "startfailure.h"

#include "hangup.h"
#include "kept.h"
#include "rawtty.h"
#include "runlog.h"
#include "trustedbbsdir.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

int msleft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for one of fds to be ready for events until deadline; false when
// the deadline came first or the wait failed. A signal only shortens the
// wait to the time left.
bool waitready(pollfd* fds, nfds_t count, Clock::time_point deadline) {
    for (;;) {
        const int n = ::poll(fds, count, msleft(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR || msleft(deadline) == 0) return false;
        if (hangupseen()) return false;
    }
}

bool writeall(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (!waitready(&p, 1, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void tellcaller(int infd, int outfd, const std::string& line, int limitms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitms);
    std::string shown;
    for (char c : line) {
        if (shown.size() == 79) break;
        const auto b = static_cast<unsigned char>(c);
        shown += b >= 0x20 && b < 0x7F ? c : '?';
    }
    shown += "\r\n";
    if (!writeall(outfd, shown, deadline)) return;
    RawTty raw(infd);
    pollfd fds[2] = {{infd, POLLIN, 0}, {hangupfd(), POLLIN, 0}};
    if (waitready(fds, hangupfd() >= 0 ? 2 : 1, deadline) && (fds[0].revents & POLLIN) != 0) {
        char key[64];
        (void)!::read(infd, key, sizeof key);
    }
}

std::int64_t StartFailure::elapsedms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

bool StartFailure::operator()(const std::string& what) const {
    std::fprintf(stderr, "orvanel: %s\n", what.c_str());
    RunEnd end;
    end.mode = mode_;
    end.how = RunEnd::How::CouldNotStart;
    end.why = what;
    end.ms = elapsedms();
    // The log in the BBS directory, when there is one: the one the run
    // resolved, or under a BBS before that the one given, once it is found
    // trusted. A directory others may change gets nothing.
    std::string dir, untrusted;
    if (trusted_)
        kept::log({dir_, node_, caller_}, runline(end));
    else if (underbbs_ && !dir_.empty() && trustedbbsdir(dir_, &dir, &untrusted))
        kept::log({dir, node_, caller_}, runline(end));
    if (!underbbs_) return false;
    // Before the drop file named the link, only a terminal on the standard
    // I/O is the caller's for sure: a BBS that relays a stdio door gives it
    // one.
    const bool tell = linkknown_ ? outfd_ >= 0 : ::isatty(1) == 1;
    if (tell)
        tellcaller(linkknown_ ? infd_ : 0, linkknown_ ? outfd_ : 1, "orvanel: " + what, waitms);
    return false;
}

} // namespace host
