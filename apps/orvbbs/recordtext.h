// Records and messages as the sysop's terminal may show them: every byte
// that could act as a control escaped, stored CP437 text as the glyphs the
// terminal can show.
#pragma once

#include "host.h"
#include "jambase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

namespace orvbbs {

// How bytes 0x80-0xFF of stored CP437 text reach the sysop's terminal: as
// the UTF-8 of their glyphs, or escaped as \xNN on a terminal that is not
// UTF-8 (where the bytes of UTF-8 could be taken for C1 controls). The
// program decides it once, from its own terminal.
enum class Glyphs { shown, escaped };

// Bytes of a record or message as the sysop's terminal may show them:
// printable ASCII as it stands, CP437 bytes 0x80-0xFF as glyphs says,
// control bytes (0x00-0x1F, 0x7F) and the backslash escaped as \xNN and \\,
// so nothing reaches the terminal as a control.
std::string escaped(std::string_view bytes, Glyphs glyphs);
// Every field of a record, one "field: value" line each. The password is
// only said to be set or empty.
std::string describeuser(const User& u, std::uint32_t number, Glyphs glyphs);
// One line of the user list.
std::string userline(const User& u, std::uint32_t number, Glyphs glyphs);
// A message's header lines and its text, CR line ends shown as lines.
std::string describemessage(const jam::Message& m, Glyphs glyphs);
// The line that stands for a message that cannot be read whole:
// "message 7: damaged (text cut off)".
std::string damagedline(const jam::Damage& d, Glyphs glyphs);

} // namespace orvbbs

} // namespace host
