#include "logonstate.h"

#include "bbsini.h"
#include "fileio.h"

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// A file of 1000 addresses, each with its failures, stays well below this.
constexpr std::size_t largest = 1 << 20;

} // namespace

LogonState::LogonState(std::string dir, const LogonLimits& limits, Clock clock)
    : dir_(std::move(dir)), limits_(limits), clock_(std::move(clock)) {}

std::int64_t LogonState::now() const {
    return clock_ ? clock_() : static_cast<std::int64_t>(std::time(nullptr));
}

LogonGuard LogonState::read() const {
    LogonGuard g(limits_);
    std::string text;
    if (fileio::readsmall(joinpath(dir_, "logon.state"), largest, text)) g.load(text);
    return g;
}

bool LogonState::change(const std::function<void(LogonGuard&, std::int64_t)>& change,
                        std::string* error) {
    const std::string lockpath = joinpath(dir_, "logon.lock");
    const int fd = fileio::openwork(lockpath, O_CLOEXEC);
    if (fd < 0) return fileio::setsyserror(error, lockpath);
    const fileio::LockResult r = fileio::lockfile(fd, LOCK_EX);
    if (r != fileio::LockResult::Locked) {
        fileio::closefd(fd);
        return fileio::seterror(error, lockpath + ": " + fileio::lockfailure(r));
    }
    LogonGuard g = read();
    const std::int64_t t = now();
    change(g, t);
    const bool ok =
        fileio::replace(joinpath(dir_, "logon.state"), g.save(t), fileio::ReplaceMode::Data, error);
    fileio::closefd(fd); // and the lock with it
    return ok;
}

} // namespace orvbbs

} // namespace host
