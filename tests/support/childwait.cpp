#include "childwait.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childwait {

namespace {

// Reaps pid (killed first when late): its exit status, killedbysignal or
// deadlinepassed.
int reap(pid_t pid, bool late) {
    if (late) ::kill(pid, SIGKILL);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return killedbysignal;
    if (late) return deadlinepassed;
    return WIFEXITED(st) ? WEXITSTATUS(st) : killedbysignal;
}

// Blocks until pid has ended or limit has passed, reading and dropping what
// fd (when not -1) brings meanwhile; true when limit passed first. Without
// a process descriptor it cannot tell, and leaves the wait to waitpid.
bool late(pid_t pid, int fd, std::chrono::milliseconds limit) {
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pfd < 0) return false;
    const auto end = clock::now() + limit;
    pollfd p[2] = {{pfd, POLLIN, 0}, {fd, POLLIN, 0}};
    bool passed = false;
    for (;;) {
        const int r = ::poll(p, fd >= 0 ? 2 : 1, msuntil(end));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            passed = r == 0;
            break;
        }
        if (p[0].revents != 0) break;
        if (p[1].revents != 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // At its end (or broken), fd is read no more; poll skips it.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) p[1].fd = -1;
        }
    }
    ::close(pfd);
    return passed;
}

} // namespace

int msuntil(clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::chrono::milliseconds msleft(clock::time_point end) {
    return std::chrono::milliseconds(msuntil(end));
}

int waitexit(pid_t pid, std::chrono::milliseconds limit) {
    return reap(pid, late(pid, -1, limit));
}

int waitexitreading(pid_t pid, int fd, std::chrono::milliseconds limit) {
    return reap(pid, late(pid, fd, limit));
}

bool waitgone(pid_t pid, std::chrono::milliseconds limit) {
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pfd < 0) return errno == ESRCH;
    const auto end = clock::now() + limit;
    pollfd p{pfd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, msuntil(end));
    } while (r < 0 && errno == EINTR);
    ::close(pfd);
    return r > 0;
}

std::string drain(int fd, std::chrono::milliseconds limit) {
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

Ran run(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
        std::chrono::milliseconds limit) {
    Ran r;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const auto end = clock::now() + limit;
    int fds[2] = {out[0], err[0]};
    std::string* into[2] = {&r.out, &r.err};
    char buf[4096];
    while (pid > 0 && (fds[0] >= 0 || fds[1] >= 0)) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        const int ready = ::poll(p, 2, msuntil(end));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || p[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    r.status = pid > 0 ? waitexit(pid, msleft(end)) : -1;
    return r;
}

Program::~Program() {
    if (pid_ > 0) reap(pid_, true);
    if (fd_ >= 0) ::close(fd_);
}

bool Program::start(const std::string& path, const std::vector<std::string>& args, int in,
                    int out) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(p[0]);
        ::close(p[1]);
        return false;
    }
    if (pid_ == 0) {
        const int none = ::open("/dev/null", O_RDWR);
        ::dup2(in >= 0 ? in : none, 0);
        ::dup2(out >= 0 ? out : p[1], 1);
        ::dup2(p[1], 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    fd_ = p[0];
    output_.clear();
    return true;
}

bool Program::waitoutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, msuntil(end));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

int Program::end(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return killedbysignal;
    const int status = waitexit(pid_, limit);
    pid_ = -1;
    if (fd_ >= 0) output_ += drain(fd_, std::chrono::seconds(5));
    fd_ = -1;
    return status;
}

StartGate::StartGate() {
    if (::pipe(fd_) != 0) fd_[0] = fd_[1] = -1;
}

StartGate::~StartGate() {
    open();
}

void StartGate::wait() {
    if (fd_[1] >= 0) ::close(fd_[1]);
    fd_[1] = -1;
    char c;
    while (::read(fd_[0], &c, 1) > 0) {
    }
}

void StartGate::open() {
    for (int& fd : fd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

} // namespace childwait
