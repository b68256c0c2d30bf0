/*
 * Runs one external program within a time limit and reduces the outcome to a result and a single
 * log line. runtool sets up two pipes, spawns the program, then handles input, output, exit and
 * cancellation in one poll loop; every way out of that loop leads to the same waitpid, so the
 * child is reaped before its status is judged. describe turns the request and its result into
 * text. ToolFile is for callers that pass text by file name: it must outlive the runtool call that
 * uses the file, because its destructor removes it.
 */
#include "toolrun.h"

#include "fileio.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Returns -1 on failure, which Fd and the poll loop both take as no descriptor. Otherwise the
// descriptor turns readable when the process ends, so the exit can be polled beside the pipes.
int pidfdopen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::vector<std::string> environment(const ToolRun& run) {
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
    if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
    env.insert(env.end(), run.env.begin(), run.env.end());
    return env;
}

// The pointers lead into the strings themselves, so the vector passed in must stay alive and
// unchanged until posix_spawn has returned. The closing null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Clamped at 0 because poll takes a negative timeout as waiting for ever; once the deadline has
// passed, poll returns at once.
int remainingms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

ToolResult runtool(const ToolRun& run) {
    ToolResult r;
    if (run.argv.empty()) {
        r.error = "no tool named";
        return r;
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    Fd inread{in[0]}, inwrite{in[1]};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    Fd outread{out[0]}, outwrite{out[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec and so survive into the tool. They have
    // to be made before closefrom, which closes the original pipe ends there.
    posix_spawn_file_actions_adddup2(&actions, inread.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, outwrite.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, outwrite.fd, 2);
    // Every other descriptor is closed in the tool, those without
    // close-on-exec too: the caller's socket, which the drop file hands over
    // open across exec, never reaches a BBS tool.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The directory is changed before the tool is executed, so a relative argv[0] is looked up
    // from run.cwd.
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The tool gets the default signal dispositions and an empty mask, not
    // the door's hang-up handling.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the values set in attr are ignored. Process group 0 gives the tool a new
    // group numbered as its pid, which lets kill(-pid) below reach its children as well.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> args = run.argv;
    std::vector<std::string> env = environment(run);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, run.argv[0].c_str(), &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        r.error = "cannot run " + run.argv[0] + ": " + std::strerror(spawned);
        return r;
    }
    r.ran = true;
    // The parent has to drop the tool's ends: while it held outwrite itself, the output pipe would
    // never report its end.
    inread.reset();
    outwrite.reset();
    Fd pidfd{pidfdopen(pid)};

    // Standard input is written as the tool takes it, its output read as it
    // comes, both without blocking, until the tool ends or the time is up.
    ::fcntl(inwrite.fd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (run.input.empty()) inwrite.reset();
    const auto deadline = Clock::now() + std::chrono::milliseconds(run.limitms);
    bool exited = false;
    int status = 0;
    while (!exited) {
        pollfd fds[4];
        int n = 0;
        // Each index tells where a descriptor sits in fds this round; -1 means it is not polled
        // and has no revents to look at.
        int iout = -1, iin = -1, ipid = -1, icancel = -1;
        if (outread.fd >= 0) fds[iout = n++] = {outread.fd, POLLIN, 0};
        if (inwrite.fd >= 0) fds[iin = n++] = {inwrite.fd, POLLOUT, 0};
        if (pidfd.fd >= 0) fds[ipid = n++] = {pidfd.fd, POLLIN, 0};
        if (run.cancelfd >= 0) fds[icancel = n++] = {run.cancelfd, POLLIN, 0};
        // Without a pidfd (an old kernel) the end of the output stands for
        // the end of the tool.
        if (pidfd.fd < 0 && outread.fd < 0) break;
        const int ready = ::poll(fds, static_cast<nfds_t>(n), remainingms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (icancel >= 0 && (fds[icancel].revents & POLLIN))) {
            r.timedout = true;
            break;
        }
        if (iout >= 0 && fds[iout].revents != 0) {
            char buf[4096];
            const ssize_t got = ::read(outread.fd, buf, sizeof buf);
            if (got > 0) {
                // Output past the limit is still read and dropped, so the tool does not stall on a
                // full pipe. With 65000 bytes kept and 4096 read, room is 536 and only 536 are
                // added.
                const std::size_t room = tooloutputlimit - r.output.size();
                r.output.append(buf, std::min(room, static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                outread.reset();
            }
        }
        if (iin >= 0 && fds[iin].revents != 0) {
            const ssize_t put =
                ::write(inwrite.fd, run.input.data() + written, run.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // A partial write resumes at written in a later round. Closing the pipe after the last
            // byte is what gives the tool its end of input.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == run.input.size())
                inwrite.reset();
        }
        // The output is made non-blocking for this last read because a child of the tool may still
        // hold the pipe open; an empty pipe then ends the loop where a blocking read would hang.
        if (ipid >= 0 && (fds[ipid].revents & POLLIN)) {
            // Whatever the tool printed last is still in the pipe.
            if (outread.fd >= 0) {
                ::fcntl(outread.fd, F_SETFL, O_NONBLOCK);
                char buf[4096];
                ssize_t got;
                while ((got = ::read(outread.fd, buf, sizeof buf)) > 0)
                    r.output.append(buf, std::min(tooloutputlimit - r.output.size(),
                                                  static_cast<std::size_t>(got)));
            }
            exited = true;
        }
    }
    // Until waitpid below reaps the tool its pid stays reserved, so these signals cannot hit an
    // unrelated process.
    if (r.timedout) {
        ::kill(-pid, SIGTERM);
        ::kill(pid, SIGTERM);
        // A second for the tool to end; then it is killed.
        bool gone = false;
        if (pidfd.fd >= 0) {
            pollfd p{pidfd.fd, POLLIN, 0};
            gone = ::poll(&p, 1, 1000) == 1;
        }
        if (!gone) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Stays -1 after the limit, a cancel or a signal, so ok() is false for all three.
    if (!r.timedout && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (r.timedout)
        r.error = "did not end within " + std::to_string(run.limitms / 1000) + " s";
    else if (WIFSIGNALED(status))
        r.error = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    else if (r.status == 127 && r.output.empty())
        r.error = "exited with status 127 (not found or not runnable)";
    else if (r.status != 0)
        r.error = "exited with status " + std::to_string(r.status);
    return r;
}

// For /bbs/wwivutil ending with status 2 after printing "bad\n" this gives "wwivutil exited with
// status 2: bad": the LF becomes a space, and trailing spaces are trimmed.
std::string describe(const ToolRun& run, const ToolResult& result) {
    std::string name = run.argv.empty() ? "the tool" : run.argv[0];
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string out = name + " " + (result.error.empty() ? "succeeded" : result.error);
    std::string said;
    for (char c : result.output) {
        const auto u = static_cast<unsigned char>(c);
        said += (u < 0x20 || u == 0x7f) ? ' ' : c;
        if (said.size() >= 400) break;
    }
    while (!said.empty() && said.back() == ' ')
        said.pop_back();
    if (!said.empty()) out += ": " + said;
    return out;
}

ToolFile::~ToolFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool ToolFile::write(const std::string& path, std::string_view text, std::string* error) {
    const int fd = fileio::openwork(path, O_TRUNC);
    if (fd < 0) return fileio::seterror(error, "cannot write " + path + ": " + fileio::errnotext());
    // Set only once the file is open, so the destructor leaves alone a path that this object
    // failed to open.
    path_ = path;
    const bool written = fileio::writeall(fd, text.data(), text.size());
    // Saved before closefd, which may change errno. closefd then comes first in the condition, so
    // the descriptor is closed even when writing failed.
    const std::string writeerror = written ? "" : fileio::errnotext();
    if (!fileio::closefd(fd) || !written) {
        const std::string why = writeerror.empty() ? fileio::errnotext() : writeerror;
        ::unlink(path_.c_str());
        path_.clear();
        return fileio::seterror(error, "cannot write " + path + ": " + why);
    }
    return true;
}

} // namespace host
