// The toolkit's bottom layer: text painted straight into the colour text page,
// attributes, the cursor shape, the BIOS shift state and tick count, waits,
// one-character string edits, the beep and the 16-bit decimal conversion.
#include "TUI.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tui {

namespace {

// Cells per row in the current video mode: 40 in mode 1, else 80.
int rowwidth() {
    return getvidmode() == 1 ? 40 : 80;
}

std::uint8_t attribute(int fg, int bg) {
    return static_cast<std::uint8_t>(((bg << 4) & 0xFF) + fg);
}

// Writes n bytes of text from cell number first on, stopping at the page's
// last cell (rows of width w); cells before the page's first are skipped.
void putcells(long first, const char* text, std::size_t n, std::uint8_t attr, int w) {
    std::uint8_t* page = pc::textpage();
    const long last = static_cast<long>(pc::rows) * w;
    for (std::size_t i = 0; i < n; ++i) {
        long cell = first + static_cast<long>(i);
        if (cell >= last) break;
        if (cell < 0) continue;
        page[cell * 2] = static_cast<std::uint8_t>(text[i]);
        page[cell * 2 + 1] = attr;
    }
}

void writeat(int x, int y, int fg, int bg, const char* text, std::size_t n) {
    int w = rowwidth();
    long first = (static_cast<long>(y) - 1) * w + (static_cast<long>(x) - 1);
    putcells(first, text, n, attribute(fg, bg), w);
}

// The 0-based first column of a centred text of length n. The row width minus
// the length is taken as an unsigned 16-bit number, halved and kept in 8 bits,
// as the toolkit always has; a text wider than the row starts at column 0
// instead of being thrown onto the rows below.
int centrecolumn(std::size_t n) {
    int w = rowwidth();
    if (n > static_cast<std::size_t>(w)) return 0;
    auto diff = static_cast<std::uint16_t>(w - static_cast<int>(n));
    return (diff >> 1) & 0xFF;
}

// Formats into a buffer of 82 characters: the result is cut at 81.
int format(char (&buffer)[formatlimit + 1], const char* fmt, va_list args)
    __attribute__((format(printf, 2, 0)));
int format(char (&buffer)[formatlimit + 1], const char* fmt, va_list args) {
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n > formatlimit ? formatlimit : n;
}

} // namespace

void printat(int x, int y, int fg, int bg, const char* text) {
    writeat(x, y, fg, bg, text, std::strlen(text));
}

void printc(int y, int fg, int bg, const char* text) {
    std::size_t n = std::strlen(text);
    writeat(centrecolumn(n) + 1, y, fg, bg, text, n);
}

void vprintat(int x, int y, int fg, int bg, const char* fmt, ...) {
    char buffer[formatlimit + 1];
    va_list args;
    va_start(args, fmt);
    int n = format(buffer, fmt, args);
    va_end(args);
    writeat(x, y, fg, bg, buffer, static_cast<std::size_t>(n));
}

void vprintc(int y, int fg, int bg, const char* fmt, ...) {
    char buffer[formatlimit + 1];
    va_list args;
    va_start(args, fmt);
    int n = format(buffer, fmt, args);
    va_end(args);
    writeat(centrecolumn(n) + 1, y, fg, bg, buffer, static_cast<std::size_t>(n));
}

void cprintat(int x, int y, int fg, int bg, const char* fmt, ...) {
    char buffer[formatlimit + 1];
    va_list args;
    va_start(args, fmt);
    int n = format(buffer, fmt, args);
    va_end(args);
    writeat(x, y, fg, bg, buffer, static_cast<std::size_t>(n));
    pc::gotoxy(x + n, y);
}

void cprintc(int y, int fg, int bg, const char* fmt, ...) {
    char buffer[formatlimit + 1];
    va_list args;
    va_start(args, fmt);
    int n = format(buffer, fmt, args);
    va_end(args);
    int first = centrecolumn(n) + 1;
    writeat(first, y, fg, bg, buffer, static_cast<std::size_t>(n));
    pc::gotoxy(first + n, y);
}

void chsattr(int fg, int bg) {
    std::uint8_t* page = pc::textpage();
    std::uint8_t attr = attribute(fg, bg);
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell)
        page[cell * 2 + 1] = attr;
}

void chcattr(int x, int y, int n, int fg, int bg) {
    pc::text_info ti{};
    pc::gettextinfo(&ti);
    int w = (ti.winright == 40 || ti.winright == 80) ? ti.winright : 80;
    std::uint8_t* page = pc::textpage();
    std::uint8_t attr = attribute(fg, bg);
    long first = (static_cast<long>(y) - 1) * w + (static_cast<long>(x) - 1);
    for (long i = 0; i < n; ++i) {
        long cell = first + i;
        if (cell >= static_cast<long>(pc::columns) * pc::rows) break;
        if (cell >= 0) page[cell * 2 + 1] = attr;
    }
}

void clear(int c, int fg, int bg) {
    std::uint8_t* page = pc::textpage();
    std::uint8_t attr = attribute(fg, bg);
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell) {
        page[cell * 2] = static_cast<std::uint8_t>(c);
        page[cell * 2 + 1] = attr;
    }
}

void cursoroff() {
    pc::setcursorshape(0xFF, 0xFF);
}

void cursoron() {
    pc::setcursorshape(6, 7);
}

void settext(int fg, int bg) {
    pc::textcolor(fg);
    pc::textbackground(bg);
}

void dlay(int ticks) {
    // The stand-in sleeps until the count has moved on by ticks, and a wait
    // across midnight (where the count starts again at 0) ends as well.
    if (ticks > 0) pc::waitticks(static_cast<std::uint32_t>(ticks));
}

std::int32_t getticks() {
    return static_cast<std::int32_t>(pc::ticks());
}

int altkey() {
    return (pc::shiftstate() >> 3) & 1;
}

int ctrlkey() {
    return (pc::shiftstate() >> 2) & 1;
}

int lshiftkey() {
    return (pc::shiftstate() >> 1) & 1;
}

int rshiftkey() {
    return pc::shiftstate() & 1;
}

void flushkeys() {
    while (pc::kbhit())
        pc::getch();
}

int getvidmode() {
    return pc::videomode();
}

char* strdel(char* s, int p) {
    std::size_t n = std::strlen(s);
    // A position outside the text removes nothing.
    if (p < 1 || static_cast<std::size_t>(p) > n) return s;
    std::memmove(s + p - 1, s + p, n - static_cast<std::size_t>(p) + 1);
    return s;
}

char* strins(char* s, int p, char c) {
    std::size_t n = std::strlen(s);
    // A position past the end appends; a negative one inserts in front.
    std::size_t at = p < 0 ? 0 : static_cast<std::size_t>(p);
    if (at > n) at = n;
    std::memmove(s + at + 1, s + at, n - at + 1);
    s[at] = c;
    return s;
}

void beep() {
    pc::sound(440);
    pc::delay(100);
    pc::sound(880);
    pc::delay(100);
    pc::nosound();
}

int atoi(const char* text) {
    // The decimal conversion to a 32-bit long, then cut to 16 bits. Digits
    // beyond the range of a long wrap round (mod 2^32) as the old library's
    // did, instead of being undefined.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<std::uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

} // namespace tui
