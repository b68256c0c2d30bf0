// The user base: users.dat in the BBS directory.
//
// The file is an array of 1024-byte records laid out as User (host.h), with
// no header; record i is user number i. Several door processes (nodes) may
// work on one file at once, so every read and write of a record holds a
// POSIX record lock on that record's byte range (open file description
// locks, which also keep threads of one process apart), and appending holds
// a lock that hands out each new number once.
#pragma once

#include "fileio.h"
#include "host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace host {

class UserBase {
  public:
    static constexpr std::size_t recordsize = sizeof(User);
    // Records read at once by the sequential reader.
    static constexpr std::size_t chunkrecords = 512;
    // The byte appenders lock, past any record a 32-bit user number can
    // reach: whoever appends to users.dat holds it while choosing the new
    // record's number and writing it.
    static constexpr off_t appendlockoffset = static_cast<off_t>(0x7fffffffffffLL);

    UserBase() = default;
    ~UserBase();
    UserBase(const UserBase&) = delete;
    UserBase& operator=(const UserBase&) = delete;

    // Every call that can fail returns false (or -1) and puts the reason in
    // *error when error is not null, as fileio.h says.

    // Creates an empty user base with mode 0600 (an existing file is kept).
    static bool create(const std::string& path, std::string* error = nullptr);

    // Opens an existing file for reading and writing and makes its mode 0600
    // when it is ours and more open than that. A missing file is an error.
    bool open(const std::string& path, std::string* error = nullptr);
    void close();
    bool isopen() const { return fd >= 0; }

    // Number of whole records in the file now; 0 when it is not open.
    std::uint32_t count();

    // Reads record i under a shared lock on its range; false when there is
    // no such record or the read fails.
    bool read(std::uint32_t i, User& out, std::string* error = nullptr);
    // Reads record i for a scan from 0 upwards: records are read in locked
    // chunks of chunkrecords and served from memory while the calls go
    // forward, so a scan over the whole base costs about one sequential read
    // of the file. Any step backwards, or past the chunk, reads afresh.
    bool fetch(std::uint32_t i, User& out, std::string* error = nullptr);
    // Writes record i in place under an exclusive lock on its range. Only
    // existing records are written.
    bool write(std::uint32_t i, const User& in, std::string* error = nullptr);
    // Reads record i, lets change alter it and writes it back, all under
    // one exclusive lock, so a change made meanwhile by another node is not
    // overwritten with an older copy.
    // With wait off, a lock another program holds is not waited for (the
    // update fails at once); *timedout tells a wait that reached its limit.
    bool update(std::uint32_t i, const std::function<void(User&)>& change,
                std::string* error = nullptr, bool wait = true, bool* timedout = nullptr);
    // As update, but change says whether to write: false leaves the
    // record as it is (nothing is written).
    bool updateif(std::uint32_t i, const std::function<bool(User&)>& change,
                  std::string* error = nullptr, bool wait = true, bool* timedout = nullptr);
    // Appends a record and returns its number, or -1. Two appenders never
    // get the same number.
    std::int64_t append(const User& in, std::string* error = nullptr);
    // The number of the first record named name (as findbyname), or else
    // of fresh, appended; the search and the append hold the append lock
    // together, so two nodes logging on one new caller at once make one
    // record. *created tells which it was. -1 when the base fails.
    std::int64_t findorappend(std::string_view name, const User& fresh, bool* created = nullptr,
                              std::string* error = nullptr);
    // As findorappend, searching only the records from `from` on: those a
    // pass made before the lock (UserScan) has not read. Each record the
    // search reads under the lock is handed to seen, in order from `from`.
    std::int64_t findorappend(std::string_view name, const User& fresh, bool* created,
                              std::string* error, std::uint32_t from,
                              const std::function<void(const User&)>& seen);
    // Number of the first record whose name equals name, ignoring the case
    // of ASCII letters; -1 when there is none (a read that fails ends the
    // search as the end of the file does).
    std::int64_t findbyname(std::string_view name);

  private:
    int fd = -1;
    // Allocated once and not cleared: a scan of a small file touches only
    // the pages it reads into, not all of the chunk's.
    std::unique_ptr<unsigned char[]> chunk;
    std::uint32_t chunkfirst = 0;  // record number of chunk's first record
    std::uint32_t chunkcount = 0;  // records in chunk
    std::int64_t lastfetched = -1; // last record served from chunk

    bool opened(std::string* error) const;
    bool lock(fileio::RangeLock& held, short type, std::uint64_t start, std::uint64_t len,
              std::string* error, bool wait = true);
    std::int64_t appendlocked(const User& in, std::string* error);
    std::int64_t findfrom(std::string_view name, std::uint32_t from,
                          const std::function<void(const User&)>& seen);
    bool readrange(std::uint32_t first, std::uint32_t n, unsigned char* out, std::uint32_t& got,
                   std::string* error);
    bool fetchto(std::uint32_t i, User& out, bool& end, std::string* error);
};

} // namespace host
