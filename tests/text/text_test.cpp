// The text leaf: the CP437 table both ways, upper case and letters, the
// fixed-width field helpers, case-blind names, and the attribute as SGR for
// each kind of terminal, the too-small message. Every table prints its input when a row fails.
#include "bbsescapes.h"
#include "casetable.h"
#include "cp437.h"
#include "field.h"
#include "names.h"
#include "sgr.h"
#include "toosmall.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// ---- CP437: glyphs and typed characters ----

TEST(Cp437, EveryTypableByteComesBackFromItsGlyph) {
    for (int c = 0x20; c < 0x100; ++c) {
        if (c == 0x7F) continue;
        auto back = text::typedbyte(text::glyph(static_cast<unsigned char>(c)));
        ASSERT_TRUE(back.has_value()) << c;
        EXPECT_EQ(*back, c);
    }
}

TEST(Cp437, ControlGlyphsAndControlCharactersAreNotTypable) {
    for (int c = 0; c < 0x20; ++c) {
        EXPECT_FALSE(text::typedbyte(text::glyph(static_cast<unsigned char>(c))) && c != 0) << c;
        EXPECT_FALSE(text::typedbyte(static_cast<char32_t>(c)).has_value()) << c;
    }
    EXPECT_FALSE(text::typedbyte(0x7F).has_value());
    EXPECT_FALSE(text::typedbyte(0x2302).has_value()); // the glyph of 0x7F
    EXPECT_FALSE(text::typedbyte(0x9B).has_value());   // C1 CSI
    EXPECT_FALSE(text::typedbyte(0x20AC).has_value()); // euro sign: not in CP437
    EXPECT_FALSE(text::typedbyte(0x1F600).has_value());
}

TEST(Cp437, KnownGlyphs) {
    struct Case {
        unsigned char c;
        char32_t u;
    } cases[] = {{0x01, 0x263A}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x81, 0x00FC},
                 {0xB0, 0x2591}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
                 {0xE1, 0x00DF}, {0xFF, 0x00A0}, {'A', 'A'}};
    for (auto& k : cases)
        EXPECT_EQ(text::glyph(k.c), k.u) << int(k.c);
    EXPECT_EQ(text::typedbyte(0x03B2), 0xE1); // beta typed for sharp s
}

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyphOnTheScreenKeyboard) {
    // The screen's keyboard takes whatever the screen shows, the control
    // glyphs included; byte 0 shows as a blank, which is 0x20.
    for (int c = 1; c < 0x100; ++c) {
        auto back = text::glyphbyte(text::glyph(static_cast<unsigned char>(c)));
        ASSERT_TRUE(back.has_value()) << c;
        EXPECT_EQ(*back, c);
    }
    EXPECT_EQ(text::glyphbyte(text::glyph(0)), 0x20);
}

TEST(Cp437, TheTwoKeyboardsDifferOnlyOnControlGlyphsAndLookalikes) {
    const std::optional<unsigned char> none;
    struct Case {
        char32_t u;
        std::optional<unsigned char> typed; // a caller of the door
        std::optional<unsigned char> shown; // the screen's keyboard
    } cases[] = {
        {'A', 'A', 'A'},       {' ', ' ', ' '},      {0x00DF, 0xE1, 0xE1}, // sharp s
        {0x2554, 0xC9, 0xC9},                                              // a frame corner
        {0x00A0, 0xFF, 0xFF},                                              // no-break space
        {0x263A, none, 0x01}, // the smiling face of 0x01
        {0x00B6, none, 0x14}, // the pilcrow of 0x14
        {0x00A7, none, 0x15}, // the section sign of 0x15
        {0x2302, none, 0x7F}, // the house of 0x7F
        {0x03B2, 0xE1, none}, // beta for sharp s
        {0x03BC, 0xE6, none}, // mu for the micro sign
        {0x2126, 0xEA, none}, // Ohm sign for Omega
        {0x2211, 0xE4, none}, // n-ary sum for Sigma
        {0x2205, 0xED, none}, // empty set for phi
        {0x0000, none, none},  {0x001B, none, none}, {0x007F, none, none},
        {0x009B, none, none},  {0x20AC, none, none}, // euro sign
        {0x1F600, none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::typedbyte(c.u), c.typed) << std::hex << "U+" << unsigned(c.u);
        EXPECT_EQ(text::glyphbyte(c.u), c.shown) << std::hex << "U+" << unsigned(c.u);
    }
}

TEST(Cp437, Utf8Forms) {
    EXPECT_EQ(text::toutf8("A\xC9\xCD"), "A\xE2\x95\x94\xE2\x95\x90");
    EXPECT_EQ(text::toutf8("\x81"), "\xC3\xBC");
    std::string s;
    text::appendutf8(s, 0x1F600);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

TEST(Cp437, Utf8OfEveryLength) {
    struct Case {
        char32_t u;
        std::string utf8;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0xA0, "\xC2\xA0"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x263A, "\xE2\x98\xBA"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        std::string s = "x";
        text::appendutf8(s, c.u);
        EXPECT_EQ(s, "x" + c.utf8) << std::hex << "U+" << unsigned(c.u);
    }
}

TEST(Cp437, Utf8TextBecomesWhatARecordMayHold) {
    const TestCase<std::string, std::string> cases[] = {
        {"Utrecht", "Utrecht"},
        {"'s-Hertogenbosch \xC3\xA9\xC3\xBC\xC3\x9F", "'s-Hertogenbosch \x82\x81\xE1"},
        {"New ENiGMA\xC2\xBD BBS", "New ENiGMA\xAB BBS"},
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"}, // box drawing, 3 bytes each
        {"x\xF0\x9F\x98\x80y", "x?y"},            // not in CP437
        {"a\tb\nc\x1b[2J", "a?b?c?[2J"},          // control characters
        {"\xC0\xAF\xE0\x80\xAF", "?????"},        // overlong forms
        {"\xED\xA0\x80", "???"},                  // a surrogate
        {"\xF4\x90\x80\x80", "????"},             // past U+10FFFF
        {"ab\xC3", "ab?"},                        // cut off at the end
        {"\xC3"
         "A",
         "?A"},             // cut off in the middle
        {"\x80\xBF", "??"}, // stray continuation bytes
        {"", ""},
    };
    for (const auto& c : cases)
        expectcase(text::fromutf8(c.input), c);
    // Every typable byte survives the way out and back.
    for (unsigned b = 0x20; b < 0x100; ++b) {
        if (!text::typedbyte(text::glyph(static_cast<unsigned char>(b)))) continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(text::fromutf8(text::toutf8(one)), one) << b;
    }
}

TEST(Cp437, Utf8LeadBytesSayTheirLengthAndTheRangeOfTheNextByte) {
    // {byte, need, code bits, lo, hi}; need 0: no lead byte.
    const struct {
        unsigned b;
        int need;
        char32_t code;
        unsigned lo, hi;
    } cases[] = {
        {0x41, 0, 0, 0, 0},          {0x80, 0, 0, 0, 0},          {0xBF, 0, 0, 0, 0},
        {0xC0, 0, 0, 0, 0},          {0xC1, 0, 0, 0, 0},          {0xC2, 1, 0x02, 0x80, 0xBF},
        {0xDF, 1, 0x1F, 0x80, 0xBF}, {0xE0, 2, 0x00, 0xA0, 0xBF}, {0xE1, 2, 0x01, 0x80, 0xBF},
        {0xED, 2, 0x0D, 0x80, 0x9F}, {0xEF, 2, 0x0F, 0x80, 0xBF}, {0xF0, 3, 0x00, 0x90, 0xBF},
        {0xF4, 3, 0x04, 0x80, 0x8F}, {0xF5, 0, 0, 0, 0},          {0xFF, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto lead = text::utf8lead(static_cast<unsigned char>(c.b));
        ASSERT_EQ(lead.has_value(), c.need != 0) << c.b;
        if (!lead) continue;
        EXPECT_EQ(lead->need, c.need) << c.b;
        EXPECT_EQ(lead->code, c.code) << c.b;
        EXPECT_EQ(lead->lo, c.lo) << c.b;
        EXPECT_EQ(lead->hi, c.hi) << c.b;
    }
}

TEST(Cp437, GlyphsAsUtf8) {
    struct Case {
        unsigned char b;
        std::string utf8;
    } cases[] = {
        {0x00, " "},
        {0x01, "\xE2\x98\xBA"},
        {0x0A, "\xE2\x97\x99"},
        {0x41, "A"},
        {0x7F, "\xE2\x8C\x82"},
        {0x82, "\xC3\xA9"},
        {0xDB, "\xE2\x96\x88"},
        {0xFF, "\xC2\xA0"},
    };
    for (const Case& c : cases) {
        std::string s;
        text::appendglyph(s, c.b);
        EXPECT_EQ(s, c.utf8) << int(c.b);
        EXPECT_EQ(text::toutf8(std::string(1, static_cast<char>(c.b))), c.utf8) << int(c.b);
    }
}

// ---- CP437: upper case and letters ----

TEST(Cp437, ABbsClientActsOnSevenControlBytesAndShowsTheRest) {
    std::string acted;
    for (int b = 0; b < 256; ++b)
        if (text::clientacts(static_cast<unsigned char>(b))) acted += static_cast<char>(b);
    EXPECT_EQ(acted, "\a\b\t\n\f\r\x1b");
}

TEST(Cp437, UpperCaseKeepsEveryByteALetterOrItself) {
    struct Case {
        unsigned char lower, upper;
    } cases[] = {{'a', 'A'},   {'z', 'Z'},   {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90},
                 {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (const auto& c : cases)
        EXPECT_EQ(text::upper(c.lower), c.upper) << int(c.lower);
    for (unsigned c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        const unsigned char u = text::upper(b);
        EXPECT_EQ(text::upper(u), u) << c;                    // upper case is final
        EXPECT_EQ(text::isletter(u), text::isletter(b)) << c; // a letter stays a letter
        // anything else is untouched
        if (!text::isletter(b)) {
            EXPECT_EQ(u, b) << c;
        }
    }
}

TEST(Cp437, UpperCaseRows) {
    // Letters without an upper case form in CP437 stay as they are.
    struct Case {
        unsigned char in, out;
    } cases[] = {{'A', 'A'},   {'m', 'M'},   {'@', '@'},   {'[', '['},   {'{', '{'},
                 {0x80, 0x80}, {0x83, 0x83}, {0x85, 0x85}, {0x8A, 0x8A}, {0x9A, 0x9A},
                 {0xA0, 0xA0}, {0xE1, 0xE1}, {0xE0, 0xE0}, {0xFF, 0xFF}, {0x00, 0x00}};
    for (const Case& c : cases)
        EXPECT_EQ(text::upper(c.in), c.out) << int(c.in);
}

// ---- Fixed-width fields ----

// A field with a guard byte behind it, as the records lay their fields out.
struct Guarded {
    char field[6];
    char guard;
};

struct StoreCase {
    const char* before; // what the field held (6 bytes)
    std::string_view text;
    const char* put; // the 6 bytes after putfield
    const char* set; // the 6 bytes after setfield
};

class Store : public ::testing::TestWithParam<StoreCase> {};

TEST_P(Store, AtMostWidthMinusOneCharactersAndTheTerminator) {
    const StoreCase& c = GetParam();
    Guarded g{};
    std::memcpy(g.field, c.before, 6);
    g.guard = 'G';
    text::putfield(g.field, c.text);
    EXPECT_EQ(std::string(g.field, 6), std::string(c.put, 6)) << c.text;
    EXPECT_EQ(g.guard, 'G');

    std::memcpy(g.field, c.before, 6);
    text::setfield(g.field, c.text);
    EXPECT_EQ(std::string(g.field, 6), std::string(c.set, 6)) << c.text;
    EXPECT_EQ(g.guard, 'G');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Store,
    ::testing::Values(
        StoreCase{"\0\0\0\0\0\0", "abc", "abc\0\0\0", "abc\0\0\0"},
        StoreCase{"zzzzz\0", "ab", "ab\0zz\0", "ab\0\0\0\0"},      // put keeps what follows the end
        StoreCase{"zzzzz\0", "", "\0zzzz\0", "\0\0\0\0\0\0"},      // empty
        StoreCase{"\0\0\0\0\0\0", "abcde", "abcde\0", "abcde\0"},  // at capacity
        StoreCase{"\0\0\0\0\0\0", "abcdef", "abcde\0", "abcde\0"}, // one too many: cut
        StoreCase{"\0\0\0\0\0\0", "abcdefghij", "abcde\0", "abcde\0"},
        StoreCase{"zzzzzz", "a\0b"sv, "a\0b\0zz", "a\0b\0\0\0"})); // bytes as given

TEST(Field, TextStopsAtTheTerminatorOrTheWidth) {
    Guarded g{};
    std::memcpy(g.field, "ab\0cd", 6);
    g.guard = 'G';
    EXPECT_EQ(text::fieldtext(g.field), "ab");
    std::memcpy(g.field, "abcdef", 6); // no terminator inside the width
    EXPECT_EQ(text::fieldtext(g.field), "abcdef");
    EXPECT_EQ(text::fieldtext(g.field, 3), "abc");
    std::memset(g.field, 0, 6);
    EXPECT_EQ(text::fieldtext(g.field), "");
}

TEST(Field, AFieldOfNoWidthIsNeverWritten) {
    Guarded g{};
    std::memcpy(g.field, "zzzzz", 6);
    g.guard = 'G';
    text::putfield(&g.guard, 0, "x");
    text::setfield(&g.guard, 0, "x");
    text::appendfield(&g.guard, 0, "x");
    EXPECT_EQ(g.guard, 'G');
    EXPECT_EQ(text::fieldtext(&g.guard, 0), "");
}

TEST(Field, StoringAFieldsOwnTextKeepsIt) {
    char f[8] = "abcdef";
    text::putfield(f, text::fieldtext(f));
    EXPECT_EQ(std::string(f, 8), "abcdef\0\0"s);
    text::putfield(f, text::fieldtext(f).substr(2));
    EXPECT_EQ(std::string(f, 8), "cdef\0f\0\0"s);
}

TEST(Field, AppendCutsAtTheCapacity) {
    struct Case {
        const char* before; // 6 bytes
        std::string_view text;
        const char* after; // 6 bytes
    } cases[] = {
        {"ab\0zzz", "cd", "abcd\0z"},     {"ab\0zzz", "cdef", "abcde\0"}, // at capacity
        {"ab\0zzz", "cdefgh", "abcde\0"},                                 // over capacity: cut
        {"ab\0zzz", "", "ab\0zzz"},                                       // empty
        {"\0zzzzz", "x", "x\0zzzz"},      {"abcde\0", "x", "abcde\0"},    // already full
        {"abcdef", "x", "abcde\0"}, // no terminator: it gets one
    };
    for (const auto& c : cases) {
        Guarded g{};
        std::memcpy(g.field, c.before, 6);
        g.guard = 'G';
        text::appendfield(g.field, c.text);
        EXPECT_EQ(std::string(g.field, 6), std::string(c.after, 6))
            << std::string(c.before, 6) << " + " << c.text;
        EXPECT_EQ(g.guard, 'G');
    }
}

TEST(Field, NumberTextAsAtoi) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"", 0}, {"5", 5}, {"100", 100}, {"12ab", 12}, {"x1", 0}, {" 7", 7}, {"-3", -3}};
    for (const Case& c : cases) {
        char f[5] = {};
        std::strncpy(f, c.text, 4);
        EXPECT_EQ(text::fieldnumber(f), c.value) << c.text;
    }
}

TEST(Field, NumberStaysInsideTheFieldAndAnInt) {
    struct Case {
        std::string_view bytes; // the whole field
        int value;
    } cases[] = {
        {"\t+42", 42},
        {"  -", 0},
        {"99999", 99999},              // no terminator: the width ends the number
        {"12345678901234", 123456789}, // digits stop once the value is that large
        {"-12345678901234", -123456789},
        {"1 2", 1},
    };
    for (const Case& c : cases) {
        const std::string field(c.bytes);
        EXPECT_EQ(text::fieldnumber(field.data(), field.size()), c.value) << c.bytes;
    }
}

// ---- Names ----

TEST(Names, OnlyTheCaseOfAsciiLettersIsIgnored) {
    struct Case {
        std::string_view a, b;
        bool same;
    } cases[] = {
        {"Joe Caller", "joe CALLER", true},
        {"DOOR32.SYS", "door32.sys", true},
        {"", "", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"abc", "", false},
        {"[", "{", false}, // one bit apart, but no letters
        {"@", "`", false},
        {"\x81", "\x9A", false}, // CP437 u diaeresis and its capital: exactly
        {"\x81", "\x81", true},
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "a\0c"sv, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::sameletters(c.a, c.b), c.same) << "'" << c.a << "' '" << c.b << "'";
        EXPECT_EQ(text::sameletters(c.b, c.a), c.same) << "'" << c.b << "' '" << c.a << "'";
    }
}

// ---- The attribute as SGR ----

TEST(Sgr, AnsiColourSwapsRedAndBlue) {
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(text::ansicolour(pc), ansi[pc]) << pc;
}

TEST(Sgr, VgaPalette) {
    struct Case {
        int colour;
        std::uint32_t rgb;
    } cases[] = {{0, 0x000000}, {1, 0x0000AA}, {4, 0xAA0000},  {6, 0xAA5500},  {7, 0xAAAAAA},
                 {8, 0x555555}, {9, 0x5555FF}, {14, 0xFFFF55}, {15, 0xFFFFFF}, {0x1E, 0xFFFF55}};
    for (const Case& c : cases)
        EXPECT_EQ(text::vgargb(c.colour), c.rgb) << c.colour;
}

struct SgrCase {
    text::SgrStyle style;
    bool known;
    int from, to;
    std::string out;
};

std::string stylename(text::SgrStyle s) {
    switch (s) {
    case text::SgrStyle::bbs: return "bbs";
    case text::SgrStyle::sixteen: return "sixteen";
    case text::SgrStyle::truecolor: return "truecolor";
    }
    return "?";
}

TEST(Sgr, EachStyleFromEachPreviousAttribute) {
    using S = text::SgrStyle;
    const SgrCase cases[] = {
        // ANSI-BBS: bold and blink, off only by a reset.
        {S::bbs, true, 0x07, 0x07, ""},
        {S::bbs, false, 0x07, 0x07, "\x1b[0m"},
        {S::bbs, false, 0x00, 0x1E, "\x1b[0;1;33;44m"},
        {S::bbs, false, 0x00, 0x00, "\x1b[0;30m"},
        {S::bbs, false, 0x00, 0xFF, "\x1b[0;1;5;47m"},
        {S::bbs, true, 0x07, 0x0F, "\x1b[1m"},
        {S::bbs, true, 0x0F, 0x0E, "\x1b[33m"},
        {S::bbs, true, 0x0E, 0x07, "\x1b[0m"}, // bold off needs a reset
        {S::bbs, true, 0x0B, 0x0C, "\x1b[31m"},
        {S::bbs, true, 0x07, 0x17, "\x1b[44m"},
        {S::bbs, true, 0x07, 0x97, "\x1b[5;44m"}, // bright background
        {S::bbs, true, 0x97, 0x17, "\x1b[0;44m"},
        {S::bbs, true, 0x9F, 0x1F, "\x1b[0;1;44m"},
        {S::bbs, true, 0x01, 0x04, "\x1b[31m"},
        // Sixteen colours: 90-97 and 100-107, each half when it changes.
        {S::sixteen, true, 0x07, 0x07, ""},
        {S::sixteen, false, 0x07, 0x07, "\x1b[0;37;40m"},
        {S::sixteen, false, 0x00, 0x07, "\x1b[0;37;40m"},
        {S::sixteen, false, 0x00, 0x1F, "\x1b[0;97;44m"},
        {S::sixteen, true, 0x07, 0x0C, "\x1b[91m"},
        {S::sixteen, true, 0x0C, 0x04, "\x1b[31m"},
        {S::sixteen, true, 0x0C, 0x9C, "\x1b[104m"},
        {S::sixteen, true, 0x1E, 0x2E, "\x1b[42m"},
        {S::sixteen, true, 0x07, 0x4E, "\x1b[93;41m"},
        {S::sixteen, true, 0xF0, 0x07, "\x1b[37;40m"},
        // Truecolor: the VGA palette.
        {S::truecolor, true, 0x07, 0x07, ""},
        {S::truecolor, false, 0x00, 0x07, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
        {S::truecolor, true, 0x07, 0x0E, "\x1b[38;2;255;255;85m"},
        {S::truecolor, true, 0x07, 0x17, "\x1b[48;2;0;0;170m"},
        {S::truecolor, true, 0x07, 0x96, "\x1b[38;2;170;85;0;48;2;85;85;255m"},
    };
    for (const SgrCase& c : cases) {
        const auto from = static_cast<std::uint8_t>(c.from), to = static_cast<std::uint8_t>(c.to);
        EXPECT_EQ(text::sgr(c.style, c.known, from, to), c.out)
            << stylename(c.style) << (c.known ? " " : " unknown ") << c.from << " -> " << c.to;
        std::string appended = "x";
        text::appendsgr(appended, c.style, c.known, from, to);
        EXPECT_EQ(appended, "x" + c.out) << stylename(c.style) << " " << c.from << " -> " << c.to;
    }
}

TEST(Sgr, AnUnknownStartAlwaysResetsAndAKnownChangeNeverIsEmpty) {
    for (text::SgrStyle style :
         {text::SgrStyle::bbs, text::SgrStyle::sixteen, text::SgrStyle::truecolor})
        for (int from = 0; from < 256; ++from)
            for (int to = 0; to < 256; ++to) {
                const auto f = static_cast<std::uint8_t>(from), t = static_cast<std::uint8_t>(to);
                if (from == 0) {
                    EXPECT_EQ(text::sgr(style, false, f, t).rfind("\x1b[0", 0), 0u)
                        << stylename(style) << " " << to;
                }
                const std::string s = text::sgr(style, true, f, t);
                EXPECT_EQ(s.empty(), from == to) << stylename(style) << " " << from << " -> " << to;
                if (!s.empty()) {
                    EXPECT_EQ(s.rfind("\x1b[", 0), 0u);
                    EXPECT_NE(s, "\x1b[m");
                    EXPECT_EQ(s.back(), 'm');
                }
            }
}

// The BBS style, from every colour to every colour, keeps to the SGR
// parameters every BBS client renders (0, 1, 5, 30-37, 40-47), and a real
// terminal then shows the colour asked for.
TEST(Sgr, TheBbsStyleKeepsToWhatBbsClientsRenderAndGetsThere) {
    VtScreen v(VtScreen::Bytes::cp437);
    for (int from = 0; from < 256; ++from)
        for (int to = 0; to < 256; ++to) {
            const auto f = static_cast<std::uint8_t>(from), t = static_cast<std::uint8_t>(to);
            const std::string unknown = text::sgr(text::SgrStyle::bbs, false, f, t);
            const std::string known = text::sgr(text::SgrStyle::bbs, true, f, t);
            ASSERT_EQ(outsidebbsset(escapes(unknown + known)), std::vector<std::string>{})
                << from << " -> " << to;
            // From an unknown colour (a stray one set first), and from a
            // known one.
            v.feed("\x1b[H\x1b[0;1;5;7;31;42m" + unknown + "a" +
                   text::sgr(text::SgrStyle::bbs, false, 0, f) + known + "b");
            ASSERT_EQ(int(v.pccell(1, 1).attr), to) << "unknown -> " << to;
            ASSERT_EQ(int(v.pccell(2, 1).attr), to) << from << " -> " << to;
        }
}

// ---- The message for a window too small ----

std::vector<std::string> doorsmall(int w, int h) {
    return text::toosmalltext(w, h, 80, 23, "The door needs a window",
                              "Please make it larger, or press a key to leave.");
}

TEST(TooSmall, WrapsAtBlanksAndKeepsTheSizesWhole) {
    struct Case {
        int w, h;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {79,
         25,
         {"The door needs a window of at least 80 x 23; this one is 79 x 25.",
          "Please make it larger, or press a key to leave."}},
        {30,
         10,
         {"The door needs a window of at", "least 80 x 23; this one is", "30 x 10.",
          "Please make it larger, or", "press a key to leave."}},
        // A size breaks at its blanks only when it cannot have a line of its own; a word
        // wider than the window is cut at the width.
        {6, 30, {"The",    "door", "needs",  "a",     "window", "of at",  "least", "80 x",
                 "23;",    "this", "one is", "6 x",   "30.",    "Please", "make",  "it",
                 "larger", ", or", "press",  "a key", "to",     "leave."}},
        // Too few rows: the lines that fit.
        {30, 2, {"The door needs a window of at", "least 80 x 23; this one is"}},
        // A number is never cut: the message ends before it.
        {1, 25, {"T", "h", "e", "d", "o", "o", "r", "n", "e", "e", "d", "s", "a",
                 "w", "i", "n", "d", "o", "w", "o", "f", "a", "t", "l", "e"}},
        {1, 40, {"T", "h", "e", "d", "o", "o", "r", "n", "e", "e", "d", "s", "a", "w",
                 "i", "n", "d", "o", "w", "o", "f", "a", "t", "l", "e", "a", "s", "t"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doorsmall(c.w, c.h), c.lines) << c.w << " x " << c.h;
}

TEST(TooSmall, FitsEveryWindowAndNoneOfNoSize) {
    for (int w = 1; w <= 90; ++w)
        for (int h : {1, 2, 3, 22, 100}) {
            const auto lines = doorsmall(w, h);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(h)) << w << " x " << h;
            for (const auto& line : lines) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(w)) << w << " x " << h;
                EXPECT_FALSE(line.empty()) << w << " x " << h;
            }
        }
    EXPECT_TRUE(doorsmall(0, 25).empty());
    EXPECT_TRUE(doorsmall(80, 0).empty());
}

} // namespace
