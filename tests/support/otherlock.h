// A lock as another node's program holds one on a file the door shares:
// a byte-range lock taken here (an open-file-description lock, so that it
// stands against this process's own locks too), and a lock held for longer
// than the limit, on fileio's virtual clock (for tests that link fileio).
#pragma once

#include "fileio.h"

#include <fcntl.h>
#include <sys/types.h>

// Takes a lock of type (F_RDLCK, F_WRLCK) on len bytes of fd from start
// without waiting, or with F_UNLCK lets go of it; false when another holds
// a lock that stands in the way.
inline bool otherlock(int fd, short type, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Every lock wait ends at once as if the holder had kept the lock past the
// limit (fileio::setlockwaiter).
class HeldTooLong : public fileio::LockWaiter {
  public:
    fileio::LockResult wait(int (*)(void*), void*, std::uint32_t) override {
        return fileio::LockResult::TimedOut;
    }
};
