/*
 * Gives access to one fixed-length record of user.lst at a time while holding a flock on the file.
 * read and update both open a Locked first, and the lock lasts until the method returns. update
 * holds it exclusively from reading the record through the caller's change, the write and the
 * sync. The change function must therefore not call back into the same UserList, whose own open
 * would wait for this lock.
 */
#include "wwivuserlist.h"

#include "fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::wwiv {

namespace {

// user.lst open and flocked as long as it lives.
class Locked {
  public:
    // A failure shows only as fd() being -1, with the reason in *error; callers must test it
    // before use.
    Locked(const std::string& path, bool forwriting, std::string* error) {
        fd_ = ::open(path.c_str(), (forwriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd_ < 0) {
            fileio::setsyserror(error, "cannot open " + path);
            return;
        }
        const fileio::LockResult r = fileio::lockfile(fd_, forwriting ? LOCK_EX : LOCK_SH);
        if (r != fileio::LockResult::Locked) {
            fileio::seterror(error, path + ": " + fileio::lockfailure(r));
            fileio::close(fd_);
            fd_ = -1;
        }
    }
    ~Locked() {
        if (fd_ >= 0) fileio::close(fd_); // the flock goes with it
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

bool readrecord(int fd, const Config& config, long n, std::string& rec, std::string* error) {
    const std::string path = config.userlst();
    if (n < 1)
        return fileio::seterror(error, "user number " + std::to_string(n) +
                                           " is no user's (record 0 of user.lst is unused)");
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fileio::setsyserror(error, "cannot read " + path);
    const auto len = static_cast<off_t>(config.userreclen);
    // Record 0 takes up space too, so user n starts n whole records in. With 1024-byte records
    // user 3 is at 3072 and needs a file of 4096 bytes; a file of 3072 holds 2 users.
    const off_t at = len * static_cast<off_t>(n);
    if (st.st_size < at + len)
        return fileio::seterror(error, path + " has no user " + std::to_string(n) + " (" +
                                           std::to_string(st.st_size / len - 1) + " users)");
    rec.assign(config.userreclen, '\0');
    std::size_t got = 0;
    if (!fileio::preadall(fd, rec.data(), rec.size(), at, got))
        return fileio::setsyserror(error, "cannot read " + path);
    // Possible despite the size check if the file is cut short after fstat.
    if (got != rec.size())
        return fileio::seterror(error, path + " ended inside user " + std::to_string(n));
    return true;
}

} // namespace

bool UserList::read(long n, std::string& rec, std::string* error) const {
    Locked file(config_.userlst(), false, error);
    return file.fd() >= 0 && readrecord(file.fd(), config_, n, rec, error);
}

bool UserList::update(long n,
                      const std::function<bool(std::string& rec, std::string* error)>& change,
                      std::string* error) const {
    const std::string path = config_.userlst();
    Locked file(path, true, error);
    if (file.fd() < 0) return false;
    std::string rec;
    if (!readrecord(file.fd(), config_, n, rec, error)) return false;
    std::string changed = rec;
    if (!change(changed, error)) return false;
    // An unchanged record counts as success without a write or a sync.
    if (changed == rec) return true;
    const off_t at = static_cast<off_t>(config_.userreclen) * static_cast<off_t>(n);
    if (!fileio::pwriteall(file.fd(), changed.data(), changed.size(), at))
        return fileio::setsyserror(error, "cannot write user " + std::to_string(n) + " of " + path);
    // Synced while the lock is still held, before the destructor of file lets others in.
    if (fileio::fsync(file.fd()) != 0) return fileio::setsyserror(error, "cannot sync " + path);
    return true;
}

} // namespace host::wwiv
