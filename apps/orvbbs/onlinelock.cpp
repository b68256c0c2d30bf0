/*
 * Marks a caller as on line by locking one byte of a shared file and keeping the descriptor in
 * fd_, which the destructor closes.
 */
#include "onlinelock.h"

#include "bbsini.h"
#include "fileio.h"

#include <fcntl.h>

namespace host {

namespace orvbbs {

OnlineLock::~OnlineLock() {
    if (fd_ >= 0) fileio::closefd(fd_);
}

OnlineLock::Take OnlineLock::take(const std::string& dir, std::uint32_t number,
                                  std::string* error) {
    const std::string path = joinpath(dir, "online.lock");
    const int fd = fileio::openwork(path);
    if (fd < 0) {
        fileio::setsyserror(error, path);
        return Take::Failed;
    }
    // Record 5 locks byte 5 alone, so calls of different records do not collide.
    switch (fileio::lockrange(fd, F_WRLCK, static_cast<off_t>(number), 1, /*wait=*/false)) {
    case fileio::LockResult::Locked: break;
    case fileio::LockResult::Busy: fileio::closefd(fd); return Take::OnLine;
    default:
        fileio::setsyserror(error, path);
        fileio::closefd(fd);
        return Take::Failed;
    }
    // Replaced only after success: a busy or failed take keeps the earlier lock.
    if (fd_ >= 0) fileio::closefd(fd_);
    fd_ = fd;
    return Take::Taken;
}

} // namespace orvbbs

} // namespace host
