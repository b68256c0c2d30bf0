// A small file rewritten whole under a lock of its own, for files that
// several nodes change line by line (the door's list of callers whose
// birth-date check is due).
#include "fileio.h"
#include "readregular.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace fileio {

namespace {

// The whole of path into out; a missing file is empty. Never follows a
// symlink and never waits on a FIFO planted under the name.
bool readwhole(const std::string& path, std::string& out, std::string* error) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || setsyserror(error, "cannot open " + path);
    return readregular(fd, path, std::numeric_limits<std::size_t>::max(), out, error);
}

} // namespace

bool rewritelocked(const std::string& path,
                   const std::function<std::string(std::string_view)>& edit, std::string* error) {
    // The file itself is replaced by a rename, so its lock lives in a file
    // beside it that is never replaced.
    const std::string lockpath = path + ".lock";
    const int lock = openwork(lockpath);
    if (lock < 0) return setsyserror(error, "cannot open " + lockpath);
    const LockResult locked = lockfile(lock, LOCK_EX);
    if (locked != LockResult::Locked) {
        ::close(lock);
        return seterror(error, path + ": " + lockfailure(locked));
    }
    std::string old;
    bool ok = readwhole(path, old, error);
    if (ok) {
        const std::string now = edit(old);
        ok = now == old || replace(path, now, ReplaceMode::Data, error);
    }
    // Closing the lock file releases the lock.
    ::close(lock);
    return ok;
}

} // namespace fileio
