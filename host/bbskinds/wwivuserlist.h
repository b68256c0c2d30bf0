// WWIV 5's user.lst, one record at a time, under WWIV's own locking.
//
// WWIV keeps no record locks: its File::Open (core/file.cpp) takes flock
// LOCK_EX on the whole file for every open, for reading too, and holds it
// until the file is closed; its UserManager opens user.lst for each read
// or write of one record. The door does the same with a bounded wait
// (fileio's lockfile: the lock limit, ended by a hang-up): a shared lock
// to read, an exclusive one across the read-modify-write of one record, so
// WWIV, wwivutil and the door never meet inside a record.
#pragma once

#include "wwivconfig.h"

#include <functional>
#include <string>

namespace host::wwiv {

class UserList {
  public:
    explicit UserList(Config config) : config_(std::move(config)) {}

    // User number n's record (config's userreclen bytes) into rec. False
    // with the reason in *error when user.lst cannot be read, or has no
    // record n (record 0 is no user's).
    bool read(long n, std::string& rec, std::string* error) const;
    // Under one exclusive lock: reads record n, lets change alter the bytes
    // (false from change: nothing is written, its reason in *error), and
    // writes the record back in place and syncs the file when they differ.
    bool update(long n, const std::function<bool(std::string& rec, std::string* error)>& change,
                std::string* error) const;

  private:
    Config config_;
};

} // namespace host::wwiv
