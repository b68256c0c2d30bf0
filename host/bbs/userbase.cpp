#include "userbase.h"

#include "field.h"
#include "fileio.h"
#include "names.h"
#include "ownership.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Writes and syncs: a record the run has written is on the disk before a
// report says it is there.
bool writesynced(int fd, const void* in, std::size_t n, std::uint64_t at) {
    return fileio::pwriteall(fd, in, n, static_cast<off_t>(at)) && fileio::fsync(fd) == 0;
}

bool norecord(std::string* error, std::uint32_t i) {
    return fileio::seterror(error, "no user record " + std::to_string(i));
}

} // namespace

UserBase::~UserBase() {
    close();
}

bool UserBase::create(const std::string& path, std::string* error) {
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileio::modes().file);
    if (f < 0) return fileio::setsyserror(error, "cannot create " + path);
    if (!fileio::trustandtighten(f, path, error)) {
        fileio::closefd(f);
        return false;
    }
    fileio::closefd(f);
    return true;
}

bool UserBase::open(const std::string& path, std::string* error) {
    close();
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return fileio::setsyserror(error, "cannot open " + path);
    // Another user's users.dat is theirs to read: callers' passwords stay out.
    if (!fileio::trustandtighten(fd, path, error)) {
        close();
        return false;
    }
    return true;
}

void UserBase::close() {
    // Every write was synced when it was made: nothing is left for the
    // close to report.
    if (fd >= 0) fileio::closefd(fd);
    fd = -1;
    chunk.reset();
    chunkcount = 0;
    lastfetched = -1;
}

bool UserBase::opened(std::string* error) const {
    return fd >= 0 || fileio::seterror(error, "the user base is not open");
}

bool UserBase::lock(fileio::RangeLock& held, short type, std::uint64_t start, std::uint64_t len,
                    std::string* error, bool wait) {
    return held.take(fd, type, static_cast<off_t>(start), static_cast<off_t>(len),
                     "cannot lock the user base", error, wait);
}

std::uint32_t UserBase::count() {
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    std::uint64_t n = static_cast<std::uint64_t>(st.st_size) / recordsize;
    return n > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(n);
}

// Reads the records from first on, at most n, under one shared lock; got
// is how many whole ones the file held (0 past its end).
bool UserBase::readrange(std::uint32_t first, std::uint32_t n, unsigned char* out,
                         std::uint32_t& got, std::string* error) {
    got = 0;
    if (!opened(error)) return false;
    std::uint64_t start = std::uint64_t{first} * recordsize;
    std::uint64_t len = std::uint64_t{n} * recordsize;
    fileio::RangeLock held;
    if (!lock(held, F_RDLCK, start, len, error)) return false;
    std::size_t bytes = 0;
    if (!fileio::preadall(fd, out, len, static_cast<off_t>(start), bytes))
        return fileio::setsyserror(error, "cannot read the user base");
    got = static_cast<std::uint32_t>(bytes / recordsize);
    return true;
}

bool UserBase::read(std::uint32_t i, User& out, std::string* error) {
    User tmp;
    std::uint32_t got = 0;
    if (!readrange(i, 1, reinterpret_cast<unsigned char*>(&tmp), got, error)) return false;
    if (got != 1) return norecord(error, i);
    std::memcpy(&out, &tmp, sizeof(User));
    return true;
}

// fetch, with the end of the file (end set, no reason given) told apart
// from a failure.
bool UserBase::fetchto(std::uint32_t i, User& out, bool& end, std::string* error) {
    end = false;
    bool inchunk = chunkcount > 0 && i >= chunkfirst &&
                   i<chunkfirst + chunkcount&& static_cast<std::int64_t>(i)> lastfetched;
    if (!inchunk) {
        if (!chunk)
            chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkrecords * recordsize);
        chunkcount = 0;
        lastfetched = -1;
        std::uint32_t got = 0;
        if (!readrange(i, chunkrecords, chunk.get(), got, error)) return false;
        chunkfirst = i;
        chunkcount = got;
        if (got == 0) {
            end = true;
            return false;
        }
    }
    std::memcpy(&out, chunk.get() + std::size_t{i - chunkfirst} * recordsize, sizeof(User));
    lastfetched = i;
    return true;
}

bool UserBase::fetch(std::uint32_t i, User& out, std::string* error) {
    bool end = false;
    if (fetchto(i, out, end, error)) return true;
    return !end || norecord(error, i);
}

bool UserBase::write(std::uint32_t i, const User& in, std::string* error) {
    if (!opened(error)) return false;
    std::uint64_t start = std::uint64_t{i} * recordsize;
    fileio::RangeLock held;
    if (!lock(held, F_WRLCK, start, recordsize, error)) return false;
    chunkcount = 0; // the chunk may hold the old copy
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < start + recordsize)
        return norecord(error, i);
    if (!writesynced(fd, &in, recordsize, start))
        return fileio::setsyserror(error, "cannot write the user base");
    return true;
}

bool UserBase::update(std::uint32_t i, const std::function<void(User&)>& change, std::string* error,
                      bool wait, bool* timedout) {
    return updateif(
        i,
        [&](User& u) {
            change(u);
            return true;
        },
        error, wait, timedout);
}

bool UserBase::updateif(std::uint32_t i, const std::function<bool(User&)>& change,
                        std::string* error, bool wait, bool* timedout) {
    if (timedout) *timedout = false;
    if (!opened(error)) return false;
    std::uint64_t start = std::uint64_t{i} * recordsize;
    fileio::RangeLock held;
    if (!lock(held, F_WRLCK, start, recordsize, error, wait)) {
        if (timedout) *timedout = held.result() == fileio::LockResult::TimedOut;
        return false;
    }
    chunkcount = 0;
    User u;
    std::size_t got = 0;
    if (!fileio::preadall(fd, &u, recordsize, static_cast<off_t>(start), got))
        return fileio::setsyserror(error, "cannot read the user base");
    if (got != recordsize) return norecord(error, i);
    if (!change(u)) return true;
    if (!writesynced(fd, &u, recordsize, start))
        return fileio::setsyserror(error, "cannot write the user base");
    return true;
}

std::int64_t UserBase::append(const User& in, std::string* error) {
    if (!opened(error)) return -1;
    fileio::RangeLock appending;
    if (!lock(appending, F_WRLCK, appendlockoffset, 1, error)) return -1;
    return appendlocked(in, error);
}

std::int64_t UserBase::findorappend(std::string_view name, const User& fresh, bool* created,
                                    std::string* error) {
    return findorappend(name, fresh, created, error, 0, {});
}

std::int64_t UserBase::findorappend(std::string_view name, const User& fresh, bool* created,
                                    std::string* error, std::uint32_t from,
                                    const std::function<void(const User&)>& seen) {
    if (created) *created = false;
    if (!opened(error)) return -1;
    fileio::RangeLock appending;
    if (!lock(appending, F_WRLCK, appendlockoffset, 1, error)) return -1;
    chunkcount = 0; // search what the file holds now
    std::int64_t index = findfrom(name, from, seen);
    if (index < 0) {
        index = appendlocked(fresh, error);
        if (created && index >= 0) *created = true;
    }
    return index;
}

// Appends in; the caller holds the append lock.
std::int64_t UserBase::appendlocked(const User& in, std::string* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fileio::setsyserror(error, "cannot read the size of the user base");
        return -1;
    }
    // A torn last record (a crash in the middle of an earlier append) is
    // overwritten rather than shifting every later record.
    std::uint64_t n = static_cast<std::uint64_t>(st.st_size) / recordsize;
    std::uint64_t start = n * recordsize;
    if (n >= 0xffffffffu) {
        fileio::seterror(error, "the user base is full");
        return -1;
    }
    fileio::RangeLock held;
    if (!lock(held, F_WRLCK, start, recordsize, error)) return -1;
    chunkcount = 0;
    if (!writesynced(fd, &in, recordsize, start)) {
        fileio::setsyserror(error, "cannot append to the user base");
        // Part of a record (a disk full half way) is cut off again, still
        // under the append lock: the file holds whole records only.
        const int saved = errno;
        if (fileio::ftruncate(fd, static_cast<off_t>(start)) == 0) fileio::fsync(fd);
        errno = saved;
        return -1;
    }
    return static_cast<std::int64_t>(n);
}

std::int64_t UserBase::findbyname(std::string_view name) {
    return findfrom(name, 0, {});
}

std::int64_t UserBase::findfrom(std::string_view name, std::uint32_t from,
                                const std::function<void(const User&)>& seen) {
    User u;
    bool end = false;
    for (std::uint32_t i = from; fetchto(i, u, end, nullptr); ++i) {
        if (seen) seen(u);
        if (text::sameletters(text::fieldtext(u.name), name)) return i;
    }
    return -1;
}

} // namespace host
