// The caller's record for one run: its number in the user base and the copy
// taken at the start, against which the run's changes are told apart.
#pragma once

#include "host.h"
#include "kept.h"
#include "userbase.h"

#include <cstdint>
#include <string>

namespace host {

class CallerRecord {
  public:
    CallerRecord(UserBase& users, std::uint32_t number, const User& start)
        : users_(users), number_(number), base_(start) {}

    std::uint32_t number() const { return number_; }
    // The copy that later changes are told from: the record at the start,
    // or as this run last saved it.
    const User& base() const { return base_; }

    // Writes what mine changed since base() into the record as it stands
    // now, read, merged, written and synced under the record's lock; base()
    // then moves along to mine. False with the reason in *error. The
    // record's lock is waited for once in a run: after a wait that reached
    // its limit, a later save takes the lock only when it is free.
    bool save(const User& mine, std::string* error = nullptr);

  private:
    UserBase& users_;
    std::uint32_t number_;
    User base_;
    // A wait for the record's lock reached its limit in this run.
    bool waited_ = false;
};

// Applies the pending records failed runs left in nodedir (see kept.h),
// oldest first: each merged into users.dat and removed, or left for the
// next run, or set aside when no record holds its caller. Either way the
// sysop log says so. False when one was there and was not applied.
bool applypending(UserBase& users, const std::string& nodedir, const kept::Context& where);

// What became of one pending record.
enum class PendingResult {
    None,      // there is none at the path
    Applied,   // merged into users.dat and removed
    Left,      // cannot be read or written now: left where it is
    Unmatched, // no record holds its caller: set aside (or left, without setaside)
};
// Applies the one pending record at path: only to a record that still holds
// the caller the start copy names, at its number or else found by name;
// a field that record changed since the start copy keeps what it has now
// (mergeuserlater). With setaside, one whose caller no record holds is moved
// to an unmatched name (kept.h).
PendingResult applypendingfile(UserBase& users, const std::string& path, const kept::Context& where,
                               bool setaside = true);

} // namespace host
