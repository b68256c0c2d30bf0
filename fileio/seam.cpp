// The seam every write, fsync, close and rename goes through, with the one
// fault a test may plan.
#include "fileio.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace fileio {

namespace {

std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint64_t> faultat{0}; // 0: none
std::atomic<int> faultkind{0};
std::atomic<int> faulterror{EIO};

enum class Hit { None, Fail, Short };

// What the planned fault does to this call; a planned stop ends the
// process here.
Hit faulted() {
    const std::uint64_t n = ++calls;
    const std::uint64_t at = faultat.load();
    if (at == 0 || n != at) return Hit::None;
    const auto kind = static_cast<Fault>(faultkind.load());
    if (kind == Fault::Stop) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);
    }
    if (kind == Fault::Short) {
        // The disk is full after this write's first half: the next call fails.
        faultkind = static_cast<int>(Fault::Fail);
        faultat = n + 1;
        return Hit::Short;
    }
    errno = faulterror.load();
    return Hit::Fail;
}

// The part of n bytes a short write writes.
std::size_t half(std::size_t n) {
    return n > 1 ? n / 2 : n;
}

} // namespace

void planfault(std::uint64_t nth, Fault what, int error) {
    faultkind = static_cast<int>(what);
    faulterror = error;
    faultat = nth == 0 ? 0 : calls.load() + nth;
}

void clearfault() {
    faultat = 0;
}

std::uint64_t seamcalls() {
    return calls.load();
}

void resetseamcalls() {
    calls = 0;
    faultat = 0;
}

ssize_t write(int fd, const void* bytes, std::size_t n) {
    const Hit hit = faulted();
    if (hit == Hit::Fail) return -1;
    return ::write(fd, bytes, hit == Hit::Short ? half(n) : n);
}

ssize_t pwrite(int fd, const void* bytes, std::size_t n, off_t at) {
    const Hit hit = faulted();
    if (hit == Hit::Fail) return -1;
    return ::pwrite(fd, bytes, hit == Hit::Short ? half(n) : n, at);
}

// A call that writes nothing fails where a short write would be.
bool fails() {
    const Hit hit = faulted();
    if (hit == Hit::None) return false;
    if (hit == Hit::Short) {
        clearfault();
        errno = faulterror.load();
    }
    return true;
}

int fsync(int fd) {
    if (fails()) return -1;
    return ::fsync(fd);
}

int ftruncate(int fd, off_t size) {
    if (fails()) return -1;
    return ::ftruncate(fd, size);
}

int close(int fd) {
    if (fails()) {
        // The descriptor is gone all the same, as after a close that
        // reports a delayed write error.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return ::close(fd);
}

int rename(const char* from, const char* to) {
    if (fails()) return -1;
    return ::rename(from, to);
}

namespace {

// Repeats write(done) until all n bytes are written: a short count is
// finished, EINTR tried again, any other failure (or no progress) ends it.
template <class Write> bool whole(std::size_t n, Write write) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = write(done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace

bool writeall(int fd, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    return whole(n, [&](std::size_t done) { return write(fd, p + done, n - done); });
}

bool pwriteall(int fd, const void* bytes, std::size_t n, off_t at) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    return whole(n, [&](std::size_t done) {
        return pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
    });
}

bool preadall(int fd, void* out, std::size_t n, off_t at, std::size_t& got) {
    auto* p = static_cast<unsigned char*>(out);
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool closefd(int fd) {
    if (fd < 0) return true;
    // Linux closes the descriptor even when close reports EINTR: never
    // close it twice.
    return close(fd) == 0 || errno == EINTR;
}

std::string errnotext() {
    return std::strerror(errno);
}

bool seterror(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool setsyserror(std::string* error, const std::string& what) {
    // The reason is read before anything else can change errno.
    const int saved = errno;
    if (error) *error = what + ": " + std::strerror(saved);
    errno = saved;
    return false;
}

} // namespace fileio
