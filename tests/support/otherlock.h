// A byte-range lock as another node's program holds one on a file the door
// shares: an open-file-description lock, so that it stands against this
// process's own locks too.
#pragma once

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
