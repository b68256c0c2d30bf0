#include "onlinelock.h"

#include "bbsini.h"
#include "fileio.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

OnlineLock::~OnlineLock() {
    if (fd_ >= 0) fileio::closefd(fd_);
}

OnlineLock::Take OnlineLock::take(const std::string& dir, std::uint32_t number,
                                  std::string* error) {
    const std::string path = joinpath(dir, "online.lock");
    const int fd = fileio::openwork(path, O_CLOEXEC);
    if (fd < 0) {
        fileio::setsyserror(error, path);
        return Take::Failed;
    }
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(number);
    l.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        const int e = errno;
        fileio::closefd(fd);
        if (e == EAGAIN || e == EACCES) return Take::OnLine;
        errno = e;
        fileio::setsyserror(error, path);
        return Take::Failed;
    }
    if (fd_ >= 0) fileio::closefd(fd_);
    fd_ = fd;
    return Take::Taken;
}

} // namespace orvbbs

} // namespace host
