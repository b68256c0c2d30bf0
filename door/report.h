// The sysop's reports: the body lines of a message and the new-user block
// of ORVANEL.NEW.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Formats one body line into answers.msglines[index]; a line longer than
// its 84 characters is cut there.
void msgline(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Fills the five lines from first on with the caller's name, country,
// address, zip code and city, each behind its padded label.
void personlines(int first);

// Fills all twelve body lines of the new-user report from the caller's record.
void reportlines();

// The block appended to ORVANEL.NEW: two line breaks, the separator with the
// caller's first login, the twelve body lines and, when the voice phone
// number was found in the user base, the note about it.
std::string reportblock();

// The path of ORVANEL.NEW in dir; one '/' between them, with or without a
// trailing one in dir.
std::string reportpath(std::string_view dir);

// The body of a message of the first count lines (1 to 12), with the note
// about the voice phone number when it was found in the user base.
std::string messagebody(int count);

} // namespace door
