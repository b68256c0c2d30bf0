// Code page 437, the PC's character set, and Unicode.
//
// The door's texts, the user records and ORVCFG's text page hold CP437
// bytes. A BBS client shows those bytes as they are; a local terminal gets
// them as UTF-8, with the glyphs of the PC's text screen for the control
// bytes (0x01 is a smiling face, 0x7F a house).
//
// Two ways back from Unicode, because two keyboards want different things:
// the caller of the door may type only what a record may hold (typedbyte),
// while ORVCFG takes every character its screen can show (glyphbyte).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The Unicode code point the PC screen shows for byte b: 0x00 as a blank,
// 1 to 31 and 0x7F as their glyphs, 0xFF as a no-break space.
char32_t glyph(unsigned char b);

// The byte that shows as u: printable ASCII as itself, the glyphs of 1 to 31
// and 0x7F, and the characters of 0x80 to 0xFF. A blank is 0x20, never 0.
std::optional<unsigned char> glyphbyte(char32_t u);

// The CP437 byte of a character a caller may type: printable ASCII, the
// characters of 0x80 to 0xFF and their usual look-alikes (Greek beta for
// sharp s, the micro sign, the Ohm sign...). Control characters, the glyphs
// of the control bytes and characters CP437 lacks have none.
std::optional<unsigned char> typedbyte(char32_t u);

// What a UTF-8 lead byte starts (RFC 3629): the continuation bytes it
// needs, the bits of the code point it carries, and the range its first
// continuation byte may take, which keeps out overlong forms, surrogates
// and code points past U+10FFFF (the others take 0x80 to 0xBF). None for a
// byte that starts no sequence: ASCII, a continuation byte, 0xC0, 0xC1 and
// 0xF5 on.
struct Utf8Lead {
    int need;
    char32_t code;
    unsigned char lo, hi;
};
std::optional<Utf8Lead> utf8lead(unsigned char b);

// Appends the UTF-8 form of code point u.
void appendutf8(std::string& out, char32_t u);
// Appends the UTF-8 form of the glyph of byte b.
void appendglyph(std::string& out, unsigned char b);
// A CP437 string as UTF-8, each byte shown as on the PC screen.
std::string toutf8(std::string_view cp437);
// UTF-8 text (another program's, e.g. a BBS's user record) as the CP437 a
// record may hold: each character by typedbyte, '?' for one CP437 lacks, a
// control character, and each byte of a malformed sequence (an overlong
// form, a surrogate, a cut-off end).
std::string fromutf8(std::string_view utf8);

// The control bytes a BBS client acts on instead of showing their glyph:
// BEL, BS, HT, LF, FF, CR and ESC. (NUL shows nothing; the other bytes
// below 0x20, and 0x7F, show as their glyphs.)
bool clientacts(unsigned char b);

// Letters: ASCII and the CP437 accented letters (0x80-0x9A, 0xA0-0xA5) and
// sharp s (0xE1).
bool isletter(unsigned char c);
// CP437 upper case of c: ASCII and the accented letters that have an upper
// case form in CP437; every other byte as it is.
unsigned char upper(unsigned char c);

} // namespace text
