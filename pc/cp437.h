// Code page 437, the PC's character set, as Unicode: what each byte of the text page looks like.
// Bytes 1 to 31 and 127 are the glyphs the PC showed for them, not control codes.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

char32_t cp437tounicode(std::uint8_t b);
// The CP437 byte showing this character, or -1 when none does.
int unicodetocp437(char32_t c);
// Appends the UTF-8 form of the character shown for byte b.
void appendutf8(std::string& out, std::uint8_t b);
// Appends the UTF-8 form of c (up to U+FFFF, what the page and a terminal
// cell of it show).
void appendcodepoint(std::string& out, char32_t c);

} // namespace pc
