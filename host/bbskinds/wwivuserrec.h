// One caller's record of WWIV 5's user.lst (the `userrec` of its
// sdk/vardec.h, packed), as bytes: the fields the door reads and writes,
// at their offsets, and their conversion to and from the door's shapes.
//
// user.lst is an array of records of config.json's `userreclen` bytes
// (1024); user number N is the record at N * userreclen, record 0 unused.
// A text field of N bytes holds at most N - 1 characters and its
// terminator (WWIV's User::FixUp ends each at its last byte).
#pragma once

#include "hostbbs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::wwiv {

struct Field {
    std::size_t offset, size;
};

// The upper-case handle, the real name (empty: the handle stands for it),
// the phones, the address (WWIV keeps the state, at 147, apart from the
// city; the door's city goes into the city alone), the gender ('M', 'F',
// 'N' for none), the inactive flags, the security level and the birth
// date (month, day, years since 1900).
inline constexpr Field name{0, 31}, realname{31, 21}, phone{59, 13}, dataphone{72, 13},
    street{85, 31}, city{116, 31}, country{150, 4}, zipcode{154, 11}, gender{496, 1}, inact{576, 1},
    sl{584, 1}, birthmonth{630, 1}, birthday{631, 1}, birthyear{632, 1};
// The bytes a record needs for every field above.
inline constexpr std::size_t minreclen = 633;
// inact: the record of a deleted user.
inline constexpr std::uint8_t inactdeleted = 0x01;
// The highest security level WWIV keeps (255 is the sysop's).
inline constexpr int maxsl = 255;

// The caller's record: the handle matches the drop file's alias and the
// real name its real name, each where the drop file gives one, with the
// case of the ASCII letters ignored (WWIV writes the handle as `name` and
// User::real_name(), the handle when no real name is kept); a deleted
// record is no one's. False with why not in *why.
bool iscaller(std::string_view rec, const HostCaller& who, std::string* why);

// The fields of the record in the door's shapes: level = sl, the texts,
// the birth date with a two-digit year (1970 and 2005 are 70 and 05), the
// gender as 1 (M) or 2 (F), else 0.
BbsFields fieldsof(std::string_view rec);

// Puts the fields set in changed into rec, each cut to its capacity and
// the rest of the field zeroed; every other byte stays. A two-digit birth
// year up to thisyear (two digits) is of this century, a later one of the
// last. False, with rec untouched, for a level WWIV cannot keep (above 255).
bool putfields(std::string& rec, const BbsFields& changed, int thisyear, std::string* error);

} // namespace host::wwiv
