#include "ncursesreference.h"

#include "cp437.h"
#include "sgr.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <wchar.h>

namespace screenbytes {

namespace {

// The code point ncurses gets for a cell's byte.
wchar_t codepoint(host::Charset charset, unsigned char ch) {
    if (charset == host::Charset::utf8) return static_cast<wchar_t>(text::glyph(ch));
    if (ch >= 0x20 && ch < 0x7F) return static_cast<wchar_t>(ch);
    return static_cast<wchar_t>(0x100 + ch);
}

// UTF-8 output back to CP437 bytes: ASCII as it is, U+0100 + b as b.
std::string cp437bytes(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // Only U+0100 to U+01FF are ever drawn: a lead byte 0xC4 to 0xC7
        // and one continuation byte.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (b < 0xC4 || b > 0xC7 || (next & 0xC0) != 0x80)
            unsound("ncurses sent a character no CP437 cell stands for");
        out += static_cast<char>(((b & 0x1F) << 6 | (next & 0x3F)) - 0x100);
        ++i;
    }
    return out;
}

} // namespace

struct NcursesReference::Curses {
    host::Charset charset;
    FILE* out = nullptr;
    FILE* in = nullptr;
    SCREEN* screen = nullptr;
    off_t sent = 0;
    std::map<std::pair<short, short>, short> pairs;
    std::string locale; // the character locale before, given back at the end

    // The colour pair and attributes of a PC attribute, as the terminal
    // shows it: on ansi.sys a bright foreground is bold and a bright
    // background blink, on xterm-16color both are colours 8-15.
    std::pair<short, attr_t> look(std::uint8_t attr) {
        short fg, bg;
        attr_t attrs = A_NORMAL;
        if (charset == host::Charset::cp437) {
            fg = static_cast<short>(text::ansicolour(attr & 0x07));
            bg = static_cast<short>(text::ansicolour((attr >> 4) & 0x07));
            if (attr & 0x08) attrs |= A_BOLD;
            if (attr & 0x80) attrs |= A_BLINK;
        } else {
            fg = static_cast<short>(text::ansicolour(attr & 0x0F));
            bg = static_cast<short>(text::ansicolour(attr >> 4));
        }
        // Pair 0: the terminal's own colours.
        if (fg == COLOR_WHITE && bg == COLOR_BLACK) return {0, attrs};
        const auto [at, added] = pairs.try_emplace({fg, bg}, static_cast<short>(pairs.size() + 1));
        if (added) {
            if (at->second >= COLOR_PAIRS) unsound("ncurses has too few colour pairs");
            init_pair(at->second, fg, bg);
        }
        return {at->second, attrs};
    }
};

const char* NcursesReference::terminal(host::Charset charset) {
    return charset == host::Charset::cp437 ? "ansi.sys" : "xterm-16color";
}

NcursesReference::NcursesReference(host::Charset charset) : curses_(std::make_unique<Curses>()) {
    Curses& c = *curses_;
    c.charset = charset;
    c.locale = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) unsound("no C.UTF-8 locale for ncurses");
    // Not a terminal: the size comes from here.
    ::setenv("LINES", "25", 1);
    ::setenv("COLUMNS", "80", 1);
    c.out = std::tmpfile();
    c.in = std::fopen("/dev/null", "r");
    if (c.out == nullptr || c.in == nullptr) unsound("no files for ncurses");
    c.screen = newterm(terminal(charset), c.out, c.in);
    if (c.screen == nullptr)
        unsound(std::string("no terminfo entry ") + terminal(charset) + " (ncurses-term)");
    set_term(c.screen);
    if (LINES != Still::rows || COLS != Still::columns) unsound("ncurses's screen is not 80 x 25");
    start_color();
    // The terminal's own colours, to which SGR 0 returns, are light grey on
    // black, the PC's 0x07: ncurses draws them as pair 0, the terminal's
    // own, without a colour.
    use_default_colors();
    noecho();
    nonl();
    // The input is /dev/null, always readable: a refresh must not stop for
    // typeahead there.
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    for (int b = 0; b < 256; ++b) {
        const wchar_t u = codepoint(charset, static_cast<unsigned char>(b));
        if (wcwidth(u) != 1) unsound("a glyph ncurses would not take as one column");
    }
}

NcursesReference::~NcursesReference() {
    set_term(curses_->screen);
    endwin();
    delscreen(curses_->screen);
    std::fclose(curses_->out);
    std::fclose(curses_->in);
    std::setlocale(LC_CTYPE, curses_->locale.c_str());
}

std::string NcursesReference::draw(const Still& screen) {
    Curses& c = *curses_;
    set_term(c.screen);
    for (int r = 1; r <= Still::rows; ++r)
        for (int col = 1; col <= Still::columns; ++col) {
            const Cell& cell = screen.at(col, r);
            const auto [pair, attrs] = c.look(cell.attr);
            const wchar_t text[2] = {codepoint(c.charset, cell.ch), 0};
            cchar_t cc;
            setcchar(&cc, text, attrs, pair, nullptr);
            // (The bottom right cell is kept though the cursor cannot go
            // on from it.)
            mvwadd_wch(stdscr, r - 1, col - 1, &cc);
        }
    wmove(stdscr, screen.cursorrow - 1, screen.cursorcolumn - 1);
    wrefresh(stdscr);
    std::fflush(c.out);
    struct stat st {};
    if (::fstat(::fileno(c.out), &st) != 0) unsound("cannot read ncurses's output");
    std::string bytes(static_cast<std::size_t>(st.st_size - c.sent), '\0');
    if (::pread(::fileno(c.out), bytes.data(), bytes.size(), c.sent) !=
        static_cast<ssize_t>(bytes.size()))
        unsound("cannot read ncurses's output");
    c.sent = st.st_size;
    return c.charset == host::Charset::cp437 ? cp437bytes(bytes) : bytes;
}

} // namespace screenbytes
