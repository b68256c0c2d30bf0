// Lock waits with a time limit: one blocking lock call, interrupted by a
// per-thread timer signal at the limit or by a hang-up signal.
#include "fileio.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fileio {

namespace {

#ifdef F_OFD_SETLKW
constexpr int cmd_setlkw = F_OFD_SETLKW;
constexpr int cmd_setlk = F_OFD_SETLK;
#else
constexpr int cmd_setlkw = F_SETLKW;
constexpr int cmd_setlk = F_SETLK;
#endif

std::atomic<std::uint32_t> limitms{10000};
volatile std::sig_atomic_t stopping = 0;
LockWaiter* waiter = nullptr;

extern "C" void ontimer(int) {}

int timersignal() {
    return SIGRTMIN + 3;
}

// The calling thread's timer, made on its first lock wait; its signal
// has a handler without SA_RESTART, so it ends a blocking lock call.
class ThreadTimer {
  public:
    ~ThreadTimer() {
        if (made) ::timer_delete(id);
    }
    bool arm(std::uint32_t ms) {
        if (!made && !make()) return false;
        itimerspec t{};
        t.it_value.tv_sec = ms / 1000;
        t.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
        if (ms == 0) t.it_value.tv_nsec = 1;
        // Should the signal come just before the call starts to block, it
        // comes again shortly after.
        t.it_interval.tv_nsec = 50 * 1000000L;
        return ::timer_settime(id, 0, &t, nullptr) == 0;
    }
    void disarm() {
        if (!made) return;
        itimerspec t{};
        ::timer_settime(id, 0, &t, nullptr);
    }

  private:
    timer_t id{};
    bool made = false;
    bool make() {
        static const bool installed = [] {
            struct sigaction sa {};
            sa.sa_handler = ontimer;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = 0; // no SA_RESTART: the lock call returns EINTR
            return ::sigaction(timersignal(), &sa, nullptr) == 0;
        }();
        if (!installed) return false;
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = timersignal();
#ifdef sigev_notify_thread_id
        ev.sigev_notify_thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
#else
        ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
#endif
        made = ::timer_create(CLOCK_MONOTONIC, &ev, &id) == 0;
        return made;
    }
};

std::uint64_t monotonicms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

LockResult realwait(int (*attempt)(void*), void* arg, std::uint32_t ms) {
    thread_local ThreadTimer timer;
    const std::uint64_t deadline = monotonicms() + ms;
    if (!timer.arm(ms)) return LockResult::Failed;
    LockResult result = LockResult::Failed;
    for (;;) {
        if (stopping) {
            result = LockResult::Stopped;
            break;
        }
        if (attempt(arg) == 0) {
            result = LockResult::Locked;
            break;
        }
        if (errno != EINTR) break;
        if (stopping) {
            result = LockResult::Stopped;
            break;
        }
        if (monotonicms() >= deadline) {
            result = LockResult::TimedOut;
            break;
        }
    }
    const int saved = errno;
    timer.disarm();
    errno = saved;
    return result;
}

struct RangeRequest {
    int fd;
    struct flock fl;
};

int blockingrange(void* arg) {
    auto* r = static_cast<RangeRequest*>(arg);
    return ::fcntl(r->fd, cmd_setlkw, &r->fl);
}

struct FileLock {
    int fd;
    int operation;
};

int blockingfile(void* arg) {
    auto* f = static_cast<FileLock*>(arg);
    return ::flock(f->fd, f->operation);
}

bool busy(int e) {
    return e == EAGAIN || e == EACCES || e == EWOULDBLOCK;
}

LockResult waitfor(int (*attempt)(void*), void* arg) {
    if (stopping) return LockResult::Stopped;
    return waiter ? waiter->wait(attempt, arg, limitms.load())
                  : realwait(attempt, arg, limitms.load());
}

} // namespace

void setlocklimit(std::uint32_t ms) {
    limitms = ms;
}

std::uint32_t locklimit() {
    return limitms.load();
}

void requeststop() noexcept {
    stopping = 1;
}

bool stoprequested() noexcept {
    return stopping != 0;
}

void setlockwaiter(LockWaiter* w) {
    waiter = w;
}

LockResult lockrange(int fd, short type, off_t start, off_t len, bool wait) {
    RangeRequest r{fd, {}};
    r.fl.l_type = type;
    r.fl.l_whence = SEEK_SET;
    r.fl.l_start = start;
    r.fl.l_len = len;
    // Free locks are taken at once; only a held one is waited for.
    while (::fcntl(fd, cmd_setlk, &r.fl) != 0) {
        if (errno == EINTR) continue;
        if (!busy(errno)) return LockResult::Failed;
        if (!wait) return LockResult::Busy;
        return waitfor(blockingrange, &r);
    }
    return LockResult::Locked;
}

void unlockrange(int fd, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    ::fcntl(fd, cmd_setlk, &fl);
}

bool RangeLock::take(int fd, short type, off_t start, off_t len, const std::string& what,
                     std::string* error, bool wait) {
    release();
    const LockResult r = lockrange(fd, type, start, len, wait);
    result_ = r;
    if (r != LockResult::Locked) return seterror(error, what + ": " + lockfailure(r));
    fd_ = fd;
    start_ = start;
    len_ = len;
    return true;
}

void RangeLock::release() {
    if (fd_ < 0) return;
    // errno is the caller's: a failure it reports may be read after the
    // lock goes.
    const int saved = errno;
    unlockrange(fd_, start_, len_);
    errno = saved;
    fd_ = -1;
}

LockResult lockfile(int fd, int operation) {
    FileLock f{fd, operation & ~LOCK_NB};
    while (::flock(fd, f.operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockResult::Failed;
        return waitfor(blockingfile, &f);
    }
    return LockResult::Locked;
}

std::string lockfailure(LockResult r) {
    switch (r) {
    case LockResult::Locked: return "locked";
    case LockResult::TimedOut:
        return "another program held the lock for " + std::to_string(limitms.load() / 1000) + " s";
    case LockResult::Stopped: return "the run was ended while waiting for a lock";
    case LockResult::Busy: return "another program holds the lock";
    case LockResult::Failed: break;
    }
    return "cannot lock: " + errnotext();
}

} // namespace fileio
