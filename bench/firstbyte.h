// What the exec-to-first-byte benchmarks share: start a program with its
// output on a pipe or on a pseudo-terminal that is its controlling terminal,
// time from the spawn to the arrival of a given byte of its output, and take
// the median of many such times.
//
// The time runs from just before posix_spawn to the read that brought the
// byte, so it covers the exec, the loading of the shared libraries, the
// program's start-up and the write; the program's reference (a program
// linked like it that writes the same bytes at once) is measured the same
// way, and the two medians are compared.
#pragma once

#include "childwait.h"
#include "pseudoterminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace firstbyte {

inline double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Run {
    double firstbyte = -1; // seconds from the spawn to the arrival of byte `at`; -1: it never came
    std::string out;       // everything read of what the program wrote
    int status = -1;       // as childwait::waitexit gives it
};

struct Options {
    // The pseudo-terminal to run on: it becomes the program's controlling
    // terminal (the program leads a session of its own) and its standard
    // input, output and error, and its far side is read. Without one,
    // standard input is /dev/null and standard output a pipe.
    const PtyPair* terminal = nullptr;
    std::string dir;    // the program's working directory; empty: ours
    std::size_t at = 0; // the byte (counted from 0) whose arrival is timed
    // Once true for what came so far, reading stops and the program is ended
    // (SIGTERM). Without it the output is read to its end: a pipe's end, or
    // on a pseudo-terminal (which stays open on our side) the program's; a
    // program on a pseudo-terminal should rather be ended this way, since
    // its last bytes can reach the far side only after it has gone.
    std::function<bool(const std::string&)> enough;
    // The longest a run may take: a program that neither ends nor writes
    // enough is killed then.
    std::chrono::milliseconds limit = std::chrono::seconds(10);
};

inline Run run(const std::vector<std::string>& args, const Options& o = {}) {
    int p[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    int from = -1;
    if (o.terminal) {
        // Opened after setsid (the spawn does that before the file actions)
        // and without O_NOCTTY, the terminal becomes the controlling one.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&fa, 0, ::ptsname(o.terminal->master), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&fa, 0, 1);
        posix_spawn_file_actions_adddup2(&fa, 0, 2);
        posix_spawn_file_actions_addclose(&fa, o.terminal->master);
        posix_spawn_file_actions_addclose(&fa, o.terminal->slave);
        from = o.terminal->master;
    } else {
        if (::pipe2(p, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        from = p[0];
    }
    if (!o.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.dir.c_str());
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    const double t0 = now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (p[1] >= 0) ::close(p[1]);
    // The program's end is seen as its process descriptor turning readable,
    // so a pseudo-terminal that stays open does not leave the read waiting.
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto end = childwait::clock::now() + o.limit;
    pollfd pf[2] = {{from, POLLIN, 0}, {pfd, POLLIN, 0}};
    char buf[65536];
    bool ended = false;
    while (!(o.enough && o.enough(r.out))) {
        const int n = ::poll(pf, pfd >= 0 ? 2 : 1, childwait::msuntil(end));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // too late: killed below
        if (pf[0].revents == 0) {
            ended = true; // gone, and nothing left to read
            break;
        }
        const ssize_t got = ::read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        r.out.append(buf, static_cast<std::size_t>(got));
        if (r.firstbyte < 0 && r.out.size() > o.at) r.firstbyte = now() - t0;
    }
    if (pfd >= 0) ::close(pfd);
    if (!ended && o.enough) ::kill(pid, SIGTERM);
    r.status = childwait::waitexitreading(pid, from, o.limit);
    if (p[0] >= 0) ::close(p[0]);
    return r;
}

} // namespace firstbyte
