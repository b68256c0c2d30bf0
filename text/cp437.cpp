#include "cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace text {

namespace {

// What the PC screen shows for each byte.
constexpr char32_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr bool printableascii(char32_t u) {
    return u >= 0x20 && u < 0x7F;
}

using Entry = std::pair<char32_t, unsigned char>;

// Glyph -> byte for every byte whose glyph is not its own ASCII character
// (1 to 31, 0x7F, 0x80 to 0xFF), sorted by code point.
struct Reverse {
    std::array<Entry, 31 + 1 + 128> entries{};
    constexpr Reverse() {
        std::size_t n = 0;
        for (unsigned b = 1; b < 256; ++b)
            if (!printableascii(b)) entries[n++] = {glyphs[b], static_cast<unsigned char>(b)};
        std::sort(entries.begin(), entries.end());
    }
    constexpr bool unique() const {
        for (std::size_t i = 1; i < entries.size(); ++i)
            if (entries[i - 1].first == entries[i].first) return false;
        return true;
    }
};
constexpr Reverse reverse;
static_assert(reverse.unique(), "two bytes show the same glyph");

// Characters a caller may type for a letter or sign CP437 shows with a
// glyph that looks the same.
constexpr Entry lookalikes[] = {
    {0x03B2, 0xE1}, // beta for sharp s
    {0x03BC, 0xE6}, // mu for the micro sign
    {0x2126, 0xEA}, // Ohm sign for Omega
    {0x2211, 0xE4}, // n-ary sum for Sigma
    {0x2205, 0xED}, // empty set for phi
};

std::optional<unsigned char> findglyph(char32_t u) {
    auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(), Entry{u, 0});
    if (it != reverse.entries.end() && it->first == u) return it->second;
    return std::nullopt;
}

} // namespace

char32_t glyph(unsigned char b) {
    return glyphs[b];
}

std::optional<unsigned char> glyphbyte(char32_t u) {
    if (printableascii(u)) return static_cast<unsigned char>(u);
    return findglyph(u);
}

std::optional<unsigned char> typedbyte(char32_t u) {
    if (printableascii(u)) return static_cast<unsigned char>(u);
    if (auto b = findglyph(u); b && *b >= 0x80) return b;
    for (const Entry& e : lookalikes)
        if (e.first == u) return e.second;
    return std::nullopt;
}

void appendutf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

void appendglyph(std::string& out, unsigned char b) {
    appendutf8(out, glyphs[b]);
}

bool clientacts(unsigned char b) {
    switch (b) {
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x1B: return true;
    default: return false;
    }
}

std::string toutf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437)
        appendglyph(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<Utf8Lead> utf8lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return Utf8Lead{1, char32_t{b} & 0x1F, 0x80, 0xBF};
    if (b >= 0xE0 && b <= 0xEF)
        return Utf8Lead{2, char32_t{b} & 0x0F, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                        static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return Utf8Lead{3, char32_t{b} & 0x07, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                        static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
    return std::nullopt;
}

std::string fromutf8(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t u = b;
        if (b >= 0x80) {
            const std::optional<Utf8Lead> lead = utf8lead(b);
            if (!lead) {
                out += '?';
                ++i;
                continue;
            }
            need = lead->need;
            u = lead->code;
            lo = lead->lo;
            hi = lead->hi;
        }
        std::size_t j = i + 1;
        bool whole = true;
        for (int k = 0; k < need; ++k, ++j) {
            const auto c = j < utf8.size() ? static_cast<unsigned char>(utf8[j]) : 0;
            if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) {
                whole = false;
                break;
            }
            u = (u << 6) | (c & 0x3F);
        }
        if (!whole) {
            // The lead byte stands for the broken sequence; what follows is
            // read afresh.
            out += '?';
            ++i;
            continue;
        }
        const auto byte = typedbyte(u);
        out += byte ? static_cast<char>(*byte) : '?';
        i = j;
    }
    return out;
}

bool isletter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5) || c == 0xE1;
}

unsigned char upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
    case 0x87: return 0x80; // c cedilla
    case 0x81: return 0x9A; // u diaeresis
    case 0x82: return 0x90; // e acute
    case 0x84: return 0x8E; // a diaeresis
    case 0x86: return 0x8F; // a ring
    case 0x91: return 0x92; // ae
    case 0x94: return 0x99; // o diaeresis
    case 0xA4: return 0xA5; // n tilde
    default: return c;
    }
}

} // namespace text
