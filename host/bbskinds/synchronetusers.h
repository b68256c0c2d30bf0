// Synchronet's user base, data/user/user.tab: one text record of exactly
// 1000 bytes per user, record N (1-based) at (N - 1) * 1000, its fields in
// a fixed order, each ended by a TAB, the rest of the record TABs and its
// last byte LF. Synchronet reads a record under a shared fcntl lock of its
// 1000 bytes and changes one under an exclusive lock of them (open file
// description locks on Linux, which conflict with its classic ones too);
// the door takes the same locks, each wait bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace host::synchronet {

inline constexpr std::size_t userrecordlen = 1000;

// The fields the door reads, by their place in the record.
enum UserField : int {
    userid = 0,
    useralias = 1,
    username = 2,
    useraddress = 8,
    userlocation = 9,
    userzipcode = 10,
    userphone = 11,
    userbirth = 12,
    usergender = 13,
    usermisc = 16, // hexadecimal flags: bit 0 deleted, bit 6 inactive
    userlevel = 49,
};

// Synchronet's own widths of the text fields (it keeps no more of them).
inline constexpr std::size_t addresswidth = 30, locationwidth = 30, zipcodewidth = 10,
                             phonewidth = 12, birthwidth = 8;

// One record's 1000 bytes.
class UserRecord {
  public:
    // False when bytes is no record: not 1000 bytes, or not ended by LF.
    bool assign(std::string bytes);
    const std::string& bytes() const { return bytes_; }
    // The text of field i; empty for a field past the record's last.
    std::string_view field(int i) const;
    // Replaces field i's text with value, every other byte as it was: the
    // TABs that pad the record give or take the difference. False with the
    // reason in *error when value holds a control byte, the record has no
    // field i, or the record would not hold it.
    bool put(int i, std::string_view value, std::string* error);

  private:
    bool span(int i, std::size_t& start, std::size_t& end) const;
    std::string bytes_;
};

// Reads record number (1-based) of the user base at path under its shared
// lock. False with the reason in *error: no such record, a lock not had
// in time, a damaged record.
bool readuserrecord(const std::string& path, long number, UserRecord& out, std::string* error);

// Reads record number under its exclusive lock, lets change alter it (it
// returns false with the reason in *error to leave the record as it was),
// and writes the record back, synced, before the lock goes.
bool changeuserrecord(const std::string& path, long number,
                      const std::function<bool(UserRecord&, std::string*)>& change,
                      std::string* error);

} // namespace host::synchronet
