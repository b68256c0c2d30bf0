// ORVCFG's look at its file and directory before it edits.
#include "startchecks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvcfg {

std::string unreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // No file, or a dangling link: nothing is lost by creating one.
        if (errno == ENOENT) return {};
        return std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return {};
    // As the record opens it: never waiting, never taking a terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    char byte;
    const ssize_t got = ::pread(fd, &byte, 1, 0);
    const int error = errno;
    ::close(fd);
    if (got < 0) return std::strerror(error);
    return {};
}

std::string savetarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A save replaces the file where a symlink points, in that directory.
    fs::path file = fs::canonical(path, ec);
    if (ec) file = fs::absolute(path, ec);
    return file.string();
}

std::string savedir(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(savetarget(path)).parent_path();
    return dir.empty() ? "." : dir.string();
}

Unwritable unwritable(const std::string& path) {
    Unwritable u;
    u.dir = savedir(path);
    // The replacement is a new file in the directory, renamed over the old:
    // it needs the directory written and searched, whatever the file's mode.
    if (::faccessat(AT_FDCWD, u.dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        u.why = std::strerror(errno);
    return u;
}

std::string readonlyline(const Unwritable& u, std::size_t width) {
    const std::string head = "Read-only: cannot save in ";
    const std::string tail = " (" + u.why + ")";
    std::string dir = u.dir;
    if (head.size() + dir.size() + tail.size() > width) {
        const std::size_t room =
            width > head.size() + tail.size() + 3 ? width - head.size() - tail.size() - 3 : 0;
        dir = "..." + dir.substr(dir.size() - std::min(room, dir.size()));
    }
    std::string line = head + dir + tail;
    if (line.size() > width) line.resize(width);
    return line;
}

} // namespace orvcfg
