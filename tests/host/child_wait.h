// Waiting for a child process, or for its output, with a deadline: a child
// that hangs is killed and reaped, so a broken door fails its test instead of
// holding the test run (and no stray process keeps the run's pipes open).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childwait {

using clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds defaultlimit = std::chrono::seconds(60);

// Milliseconds left until end, for poll.
inline int msuntil(clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

inline std::chrono::milliseconds msleft(clock::time_point end) {
    return std::chrono::milliseconds(msuntil(end));
}

// Outcome of waitexit besides an exit status.
inline constexpr int killedbysignal = -1;
inline constexpr int deadlinepassed = -2;

// Waits for pid to end, at most limit: its exit status, killedbysignal, or
// deadlinepassed (the child has then been killed with SIGKILL and reaped).
// The wait blocks in poll on a process descriptor; where the kernel has
// none, it falls back to a plain waitpid.
inline int waitexit(pid_t pid, std::chrono::milliseconds limit = defaultlimit) {
    bool late = false;
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pfd >= 0) {
        const auto end = clock::now() + limit;
        pollfd p{pfd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, msuntil(end));
        } while (r < 0 && errno == EINTR);
        late = r == 0;
        ::close(pfd);
    }
    if (late) ::kill(pid, SIGKILL);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return killedbysignal;
    if (late) return deadlinepassed;
    return WIFEXITED(st) ? WEXITSTATUS(st) : killedbysignal;
}

// Reads fd until end of file or until limit has passed, then closes it.
inline std::string drain(int fd, std::chrono::milliseconds limit = defaultlimit) {
    const auto end = clock::now() + limit;
    std::string s;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, msuntil(end));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return s;
}

} // namespace childwait
