// The one scan of users.dat that a run makes to find its caller by name.
//
// It is made without the append lock and keeps, besides what it found, the
// voice phone of each record it read up to the door's count of 65535
// records (doorusercount): 16 bytes a record, not the record, so its memory
// stays flat however large the user base grows.
// The door's duplicate-phone check is answered from those (BbsStore), so a
// new caller's run reads the file once: the scan, then under the append
// lock only the records added since (UserBase::findorappend from count()),
// and at the check only the records added after that.
#pragma once

#include "host.h"
#include "userbase.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

class UserScan {
  public:
    static constexpr std::size_t phonesize = sizeof(User::voicephone);
    // The records whose phones are kept: as many as the door's duplicate
    // check looks at (its user count is 16 bits wide).
    static constexpr std::uint32_t phonelimit = 65535;
    using Phone = std::array<char, phonesize>;

    // Reads users.dat from record 0 upwards (UserBase::fetch: a locked chunk
    // at a time), keeping every record's voice phone and noting the first
    // record named primary and the first named secondary (the case of ASCII
    // letters ignored; an empty name names none). It stops after the first
    // record named primary, as no later record changes what it finds, else
    // at the end of the file; a read that fails ends it as the end does, and
    // the records after it are read when they are needed, as those from
    // count() on are. A scan made before is forgotten.
    void run(UserBase& users, std::string_view primary, std::string_view secondary = {});

    // The first record named primary, secondary; -1: none among those read.
    std::int64_t primary() const { return primary_; }
    std::int64_t secondary() const { return secondary_; }
    // Records read, 0 to count() - 1.
    std::uint32_t count() const { return count_; }
    // Records whose phones are kept, 0 to phones() - 1: the first
    // phonelimit of those read.
    std::uint32_t phones() const { return static_cast<std::uint32_t>(phones_.size()); }
    // Record i's voice phone field (i below phones()) byte for byte as the
    // file held it: all 16 bytes, with no terminator promised.
    const Phone& voicephone(std::uint32_t i) const { return phones_[i]; }
    // Takes u as record count(), read after the scan (under the append
    // lock): counted, and its phone kept as the scan's are.
    void keep(const User& u);

  private:
    std::vector<Phone> phones_;
    std::uint32_t count_ = 0;
    std::int64_t primary_ = -1;
    std::int64_t secondary_ = -1;
};

} // namespace host
