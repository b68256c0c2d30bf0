// The caller's level handed back to Synchronet. After a door whose
// settings have "Program Can Modify User Data" set, Synchronet reads the
// level back from a file in the directory it wrote the drop file in
// (sbbs_t::moduserdat): for a DOOR.SYS door line 15 of that DOOR.SYS (it
// also reads lines 23, 25, 29, 30 and 42 again, so every other byte stays
// as Synchronet wrote it); for a DOOR32.SYS or CHAIN.TXT door MODUSER.DAT,
// line 1 a credit adjustment and line 2 the level. A level of 90 (its
// sysop level) or more it never takes back.
#pragma once

#include <string>
#include <string_view>

namespace host::synchronet {

inline constexpr unsigned sysoplevel = 90;

// The DOOR.SYS text with line 15 holding level; every other byte, line
// ends included, as it was. False with the reason in *error when the text
// has no line 15 of digits.
bool doorsyswithlevel(std::string_view text, unsigned level, std::string& out, std::string* error);
// Rewrites the DOOR.SYS at path so (a temporary file renamed over it).
bool putdoorsyslevel(const std::string& path, unsigned level, std::string* error);
// The MODUSER.DAT text for level: no credit change, the level, nothing
// after (Synchronet stops at the first line it does not find).
std::string moduserdattext(unsigned level);
// Writes dir/MODUSER.DAT for level.
bool putmoduserdat(const std::string& dir, unsigned level, std::string* error);

} // namespace host::synchronet
