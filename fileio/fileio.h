// Files that hold callers' data, written so that nothing is lost when
// several nodes, a crash or a full disk meet.
//
// Every write, fsync, close and rename of the host, the door and the
// language file goes through the seam below, so tests can make the Nth of
// those calls fail or stop the process there, as a full disk or a kill -9
// would. On top of it: whole-file replacement through a synced temporary
// file and a rename, appends under a lock, creation with the BBS's file
// modes whatever the umask, opens that never follow a planted symlink, and
// lock waits with a time limit that a hang-up (SIGTERM, SIGHUP) ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace fileio {

// ---- Failing, and why. Every call here, and in the BBS files built on
// this (users.dat, JAM, bbs.ini, the drop file, what is kept), that can
// fail says so one way: it returns false, or the failure value its comment
// names (-1, 0, an empty name), and puts the reason, one line a sysop can
// read, in *error when error is not null. These two say it.
//
// Puts why in *error when error is not null; false, so that a failure
// reads "return seterror(error, ...)".
bool seterror(std::string* error, std::string why);
// As seterror with what, ": " and the text of errno: "cannot open
// users.dat: Permission denied".
bool setsyserror(std::string* error, const std::string& what);
// strerror(errno) as a string.
std::string errnotext();

// ---- The seam. Each behaves as the system call of its name (EINTR
// included); only the fault plan below can make it do otherwise.
ssize_t write(int fd, const void* bytes, std::size_t n);
ssize_t pwrite(int fd, const void* bytes, std::size_t n, off_t at);
int fsync(int fd);
int ftruncate(int fd, off_t size);
int close(int fd);
int rename(const char* from, const char* to);

// A fault for tests: the nth seam call from now (1 = the next one) fails
// with error, or the process is killed (SIGKILL) just before it, as by a
// crash, or (Short) a write there writes only the first half of its bytes
// and the seam call after it fails with error, as a disk that fills up half
// way (a call there that is no write just fails). The count goes on after
// the fault; only one fault is planned.
enum class Fault { Fail, Stop, Short };
void planfault(std::uint64_t nth, Fault what, int error = 5 /* EIO */);
void clearfault();
// Seam calls made since the process started (or since the last reset).
std::uint64_t seamcalls();
void resetseamcalls();

// ---- Whole calls on top of the seam.
// Writes all n bytes (the seam's write, repeated for a short count); false
// with errno set when a call fails.
bool writeall(int fd, const void* bytes, std::size_t n);
bool pwriteall(int fd, const void* bytes, std::size_t n, off_t at);
// Reads up to n bytes at at (the system's pread, repeated for a short
// count, EINTR tried again). The one rule for a short read: end of file
// before n bytes is no failure, got says how many were read, and the
// caller decides what a short record means (users.dat: no such record; a
// JAM base: damage). False with errno only on a read error.
bool preadall(int fd, void* out, std::size_t n, off_t at, std::size_t& got);
// Closes fd; a failed close (a delayed write error) is a failure.
bool closefd(int fd);

// ---- Paths. The directory part of path: "." when it has none, "/" for
// "/name". The name after its last slash (the whole of it when none).
std::string dirof(const std::string& path);
std::string baseof(const std::string& path);

// ---- Modes of what holds callers' data. 0600 for files and 0700 for
// directories unless the BBS says 0640 (then 0750), set once at start.
struct Modes {
    mode_t file = 0600;
    mode_t dir = 0700;
};
void setmodes(const Modes& m);
const Modes& modes();
// The modes for a bbs.ini value: "0600" or "0640"; false for anything else.
bool parsemodes(std::string_view text, Modes& out);

// Brings an open file that this process owns to the data file mode when
// its mode is looser (earlier versions made some 0644).
void tighten(int fd);
// As tighten, with what fstat said of fd already.
void tighten(int fd, const struct stat& st);
// Creates dir and its missing parents with the directory mode (whatever
// the umask); an existing directory that we own is tightened to it. A
// symlink to a directory counts as the directory (a sysop may link a node
// directory elsewhere). False with the reason in *error.
bool makedirs(const std::string& dir, std::string* error = nullptr);

// Opens path for reading and writing, creating it with the data file mode
// when missing, never through a symlink (O_NOFOLLOW): the door's own work
// files (node lock, pending records). An existing file is tightened. -1
// with errno.
int openwork(const std::string& path, int extraflags = 0);
// Opens path for appending, creating it with the data file mode when
// missing; follows a symlink the sysop made (ORVANEL.NEW, orvanel.log), one
// that the running user owns and that points at a file of theirs. A file of
// another user is refused (root excepted), and so is another user's symlink
// or a symlink to another user's file (root too): errno EPERM and the
// refusal line of ownership.h in *error. An existing file is tightened. -1
// with errno and the reason in *error.
int openappend(const std::string& path, std::string* error = nullptr);

// How replace() gives the new file its mode.
enum class ReplaceMode {
    Data,    // the data file mode; the path itself is replaced, a symlink there included
    KeepOld, // the old file's mode, owner and group (where allowed), or 0644
             // less the umask for a new file (never writable by others); a
             // symlink is followed and its target replaced in its directory
};
// Replaces the file at path with bytes: a temporary file made with O_EXCL
// in the same directory, written, synced, renamed over path, then the
// directory synced. A reader sees the old file or the new one, never a
// part. False with the reason in *error; the old file is then untouched
// and the temporary file removed.
bool replace(const std::string& path, std::string_view bytes, ReplaceMode mode,
             std::string* error = nullptr);
// The name replace() gives its temporary file for path: path.<pid>.tmp.
std::string tempname(const std::string& path, long pid);
// Removes temporary files that replace() left for path (a killed run),
// those of processes that are gone.
void removestaletemps(const std::string& path);

// Appends bytes to the file at path (openappend) under an exclusive flock
// waited for at most the lock limit, in one write, synced. An append that
// cannot be written and synced whole (a full disk half way) is cut back to
// the length the file had before it, still under the lock, so the file
// never keeps a fragment. False with the reason in *error.
bool appendlocked(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Rewrites the file at path under an exclusive flock of path.lock (made
// beside it as a work file, never replaced), waited for at most the lock
// limit: edit gets the file's bytes (empty when there is none, whatever its
// size) and returns the new ones, which replace it (replace(), the data
// mode) unless they are the same. False with the reason in *error.
bool rewritelocked(const std::string& path,
                   const std::function<std::string(std::string_view)>& edit,
                   std::string* error = nullptr);
// Renames from to to and syncs the directory, so the new name survives a
// crash (both in one directory). False with the reason in *error.
bool renamesynced(const std::string& from, const std::string& to, std::string* error = nullptr);
// Removes path and syncs its directory. False with the reason in *error; a
// missing file is no failure.
bool removesynced(const std::string& path, std::string* error = nullptr);

// Reads the whole of a regular file of at most maxbytes; false when it is
// missing, not a regular file, larger, or cannot be read.
bool readsmall(const std::string& path, std::size_t maxbytes, std::string& out,
               std::string* error = nullptr);

// ---- Lock waits. A wait for a lock another program holds is one blocking
// call, ended by the time limit (a timer signal) or by a hang-up signal;
// never a retry loop.
enum class LockResult { Locked, TimedOut, Stopped, Failed, Busy };
// The time limit of every lock wait, 10 s unless set otherwise (tests).
void setlocklimit(std::uint32_t ms);
std::uint32_t locklimit();
// Called from the hang-up signal handler (async-signal-safe): every lock
// wait under way or to come ends with Stopped.
void requeststop() noexcept;
bool stoprequested() noexcept;
// fcntl record lock (open file description locks where the system has
// them) of type F_RDLCK or F_WRLCK on [start, start + len). Without wait a
// held lock is not waited for: Busy.
LockResult lockrange(int fd, short type, off_t start, off_t len, bool wait = true);
void unlockrange(int fd, off_t start, off_t len);
// A record lock held while the object lives: take() as lockrange, released
// when it goes (or by release()). Release it before closing its fd.
class RangeLock {
  public:
    RangeLock() = default;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;
    ~RangeLock() { release(); }
    // False with "what: " and lockfailure's reason in *error. Without wait
    // a held lock is not waited for.
    bool take(int fd, short type, off_t start, off_t len, const std::string& what,
              std::string* error = nullptr, bool wait = true);
    void release();
    bool held() const { return fd_ >= 0; }
    // How the last take ended.
    LockResult result() const { return result_; }

  private:
    int fd_ = -1;
    LockResult result_ = LockResult::Failed;
    off_t start_ = 0, len_ = 0;
};
// flock(fd, LOCK_EX or LOCK_SH).
LockResult lockfile(int fd, int operation);
// "timed out after 10 s waiting for a lock" and the like.
std::string lockfailure(LockResult r);

// The clock and the blocking wait behind lockrange and lockfile, for
// tests that run the limit on a virtual clock.
class LockWaiter {
  public:
    virtual ~LockWaiter() = default;
    // Makes the blocking call attempt() (which returns 0 when locked, -1 with
    // errno EINTR when interrupted) with a time limit of ms; the result as
    // above.
    virtual LockResult wait(int (*attempt)(void*), void* arg, std::uint32_t ms) = 0;
};
// null: the real one (a per-thread timer signal).
void setlockwaiter(LockWaiter* w);

} // namespace fileio
