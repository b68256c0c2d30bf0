// Creating, replacing and appending files that hold callers' data.
#include "fileio.h"
#include "ownership.h"
#include "readregular.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

Modes current;

// Syncs the directory holding path, so a rename in it survives a crash.
bool syncdir(const std::string& path) {
    const int fd = ::open(dirof(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    return closefd(fd) && ok;
}

// A descriptor that must be a regular file: anything else (a FIFO, a
// device planted under a work file's name) is refused. st gets what fstat
// said of it.
int regularonly(int fd, struct stat& st) {
    if (fd < 0) return fd;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Where path really lies: symlinks followed (a dangling one to where its
// target would be), so a replacement keeps the sysop's link a link.
std::string linktarget(const std::string& given) {
    namespace fs = std::filesystem;
    fs::path p(given);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

} // namespace

std::string dirof(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseof(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setmodes(const Modes& m) {
    current = m;
}

const Modes& modes() {
    return current;
}

bool parsemodes(std::string_view text, Modes& out) {
    if (text == "0600" || text == "600") {
        out = Modes{0600, 0700};
        return true;
    }
    if (text == "0640" || text == "640") {
        out = Modes{0640, 0750};
        return true;
    }
    return false;
}

void tighten(int fd) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) tighten(fd, st);
}

void tighten(int fd, const struct stat& st) {
    if (fd < 0 || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 07777) != current.file) ::fchmod(fd, current.file);
}

bool makedirs(const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dir.empty()) return true;
    const fs::path p(dir);
    if (fs::is_directory(p, ec)) {
        // An existing directory of ours is tightened; a sysop's symlink to
        // one is left as the sysop made it.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != current.dir)
            ::chmod(dir.c_str(), current.dir);
        return true;
    }
    const fs::path parent = p.parent_path();
    if (!parent.empty() && parent != p && !fs::is_directory(parent, ec))
        if (!makedirs(parent.string(), error)) return false;
    if (::mkdir(dir.c_str(), current.dir) != 0 && errno != EEXIST)
        return setsyserror(error, "cannot create " + dir);
    // mkdir's mode is cut by the umask; the directory gets the mode itself.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        ::chmod(dir.c_str(), current.dir);
    if (!fs::is_directory(p, ec)) return seterror(error, dir + " is not a directory");
    return true;
}

int openwork(const std::string& path, int extraflags) {
    struct stat st {};
    const int fd = regularonly(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraflags, current.file),
        st);
    if (fd >= 0) tighten(fd, st);
    return fd;
}

int openappend(const std::string& path, std::string* error) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW, current.file);
    Role role = Role::DataFile;
    if (fd < 0 && errno == ELOOP) {
        // A symlink is followed only when the running user made it: one
        // another user planted decides where callers' answers are written.
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0) {
            setsyserror(error, "cannot open " + path);
            return -1;
        }
        if (!trusted(Role::Link, "the symlink", path, link, error)) {
            errno = EPERM;
            return -1;
        }
        role = Role::Link;
        fd = ::open(path.c_str(), flags, current.file);
    }
    // One fstat serves the type, the owner and the mode.
    struct stat st {};
    fd = regularonly(fd, st);
    if (fd < 0) {
        setsyserror(error, "cannot open " + path);
        return -1;
    }
    // The file itself (a symlink's target too) must be the running user's;
    // root may append to another user's file, not through a symlink.
    const bool linked = role == Role::Link;
    if (!trusted(linked ? Role::LinkTarget : Role::DataFile,
                 linked ? "the symlink " + path + " points to" : "the file",
                 linked ? linktarget(path) : path, st, error)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    tighten(fd, st);
    return fd;
}

std::string tempname(const std::string& path, long pid) {
    return path + "." + std::to_string(pid) + ".tmp";
}

void removestaletemps(const std::string& path) {
    const std::string dir = dirof(path);
    const std::string prefix = baseof(path) + ".";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::stol(digits);
        // A temporary file of a run that is still going is its own.
        if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

bool replace(const std::string& given, std::string_view bytes, ReplaceMode how,
             std::string* error) {
    std::string path = given;
    struct stat old {};
    bool hadold = false;
    if (how == ReplaceMode::KeepOld) {
        // A symlinked file is replaced where it really is, so the link
        // stays a link.
        path = linktarget(given);
        if (::stat(path.c_str(), &old) == 0) {
            if (!S_ISREG(old.st_mode)) return seterror(error, given + " is not a regular file");
            hadold = true;
        }
    }
    const std::string temp = tempname(path, ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    how == ReplaceMode::Data ? current.file : 0644);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process with this number, which is gone.
        ::unlink(temp.c_str());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    how == ReplaceMode::Data ? current.file : 0644);
    }
    if (fd < 0) return setsyserror(error, "cannot create " + temp);
    auto abandon = [&](const std::string& what) {
        setsyserror(error, what);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    if (how == ReplaceMode::Data) {
        ::fchmod(fd, current.file);
    } else if (hadold) {
        ::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Only the group may be ours to give; the owner then stays us.
                [[maybe_unused]] int r = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            }
    }
    if (!writeall(fd, bytes.data(), bytes.size())) return abandon("cannot write " + temp);
    if (fsync(fd) != 0) return abandon("cannot sync " + temp);
    const int closing = fd;
    fd = -1;
    if (!closefd(closing)) return abandon("cannot write " + temp);
    if (rename(temp.c_str(), path.c_str()) != 0) return abandon("cannot replace " + path);
    // The new file is in place and synced: a directory that cannot be
    // synced leaves the old name or the new one after a crash, never a part,
    // so the replacement stands.
    syncdir(path);
    return true;
}

bool appendlocked(const std::string& path, std::string_view bytes, std::string* error) {
    std::string refused;
    const int fd = openappend(path, &refused);
    if (fd < 0) return seterror(error, refused);
    const LockResult locked = lockfile(fd, LOCK_EX);
    if (locked != LockResult::Locked) {
        seterror(error, path + ": " + lockfailure(locked));
        ::close(fd);
        return false;
    }
    // Every appender holds the lock, so the length now is where this block
    // begins.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setsyserror(error, "cannot read the size of " + path);
        ::close(fd);
        return false;
    }
    // One write carries the whole block; writeall only finishes a write
    // the kernel cut short, still under the lock.
    std::string why;
    bool ok = writeall(fd, bytes.data(), bytes.size()) || setsyserror(&why, "cannot write " + path);
    if (ok && fsync(fd) != 0) ok = setsyserror(&why, "cannot sync " + path);
    if (!ok) {
        // What reached the file is no whole block: it goes, so the block
        // kept elsewhere is the only copy and the next one does not follow
        // a fragment.
        if (ftruncate(fd, st.st_size) != 0 || fsync(fd) != 0)
            why += "; " + path + " keeps a part of it (cannot cut it back: " + errnotext() + ")";
        ::close(fd);
        return seterror(error, why);
    }
    // The block is written and synced: a close that reports an error now
    // loses nothing of it. Closing the file releases the lock.
    closefd(fd);
    return true;
}

bool renamesynced(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) != 0) return setsyserror(error, "cannot rename " + from);
    if (!syncdir(to)) return setsyserror(error, "cannot sync the directory of " + to);
    return true;
}

bool removesynced(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return setsyserror(error, "cannot remove " + path);
    if (!syncdir(path)) return setsyserror(error, "cannot sync the directory of " + path);
    return true;
}

bool readregular(int fd, const std::string& path, std::size_t maxbytes, std::string& out,
                 std::string* error) {
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return seterror(error, path + " is not a regular file");
    }
    auto larger = [&] {
        out.clear();
        return seterror(error, path + " is larger than " + std::to_string(maxbytes) + " bytes");
    };
    if (static_cast<std::uint64_t>(st.st_size) > maxbytes) {
        ::close(fd);
        return larger();
    }
    // Room for one byte past the size fstat gave: a file that grew since is
    // read on, to its end or one byte past maxbytes.
    std::size_t have = 0;
    std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    for (;;) {
        out.resize(have + room);
        std::size_t got = 0;
        if (!preadall(fd, out.data() + have, room, static_cast<off_t>(have), got)) {
            const int saved = errno;
            ::close(fd);
            out.clear();
            errno = saved;
            return setsyserror(error, "cannot read " + path);
        }
        have += got;
        if (got < room || have > maxbytes) break;
        room = std::min(std::max<std::size_t>(have, 1 << 16), maxbytes - have + 1);
    }
    ::close(fd);
    if (have > maxbytes) return larger();
    out.resize(have);
    return true;
}

bool readsmall(const std::string& path, std::size_t maxbytes, std::string& out,
               std::string* error) {
    out.clear();
    // O_NONBLOCK: opening a FIFO planted under the name must not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return setsyserror(error, "cannot open " + path);
    return readregular(fd, path, maxbytes, out, error);
}

} // namespace fileio
