#include "vtscreen.h"

#include "cp437.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// The C0 bytes a BBS client shows as glyphs: all but NUL and those it acts
// on.
bool shownascontrolglyph(unsigned char b) {
    return b != 0x00 && b < 0x20 && !text::clientacts(b);
}

// The PC colour of an indexed ANSI colour: the red and blue bits swap.
int pccolour(int ansi) {
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8);
}

// For a PC attribute: the indexed colour, or dflt for the terminal's
// default colour (and for any colour not indexed).
int pcattrcolour(const VTermColor& c, int dflt) {
    if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&c)) return dflt;
    return c.indexed.idx;
}

} // namespace

VtScreen::VtScreen(int cols, int lines, Bytes bytes)
    : vt(vterm_new(lines, cols)), cols(cols), lines(lines), bytes(bytes) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<VtScreen*>(user)->cursorvisible = val->boolean;
            return 1;
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
}

VtScreen::~VtScreen() {
    vterm_free(vt);
}

void VtScreen::feed(std::string_view in) {
    std::string utf8;
    if (bytes == Bytes::utf8 && !formfeedclears) {
        utf8.assign(in);
    } else {
        for (char ch : in) {
            const unsigned char b = static_cast<unsigned char>(ch);
            if (insequence) {
                utf8 += ch;
                if (b != '[' && b >= 0x40 && b <= 0x7E) insequence = false;
            } else if (b == 0x1B) {
                utf8 += ch;
                insequence = true;
            } else if (b == 0x0C && formfeedclears) {
                utf8 += "\x1b[2J\x1b[H";
            } else if (bytes == Bytes::cp437 && (b >= 0x7F || shownascontrolglyph(b))) {
                // As a BBS client: the bytes above 0x7E and the control
                // bytes it does not act on show as their glyphs.
                text::appendglyph(utf8, b);
            } else {
                utf8 += ch;
            }
        }
    }
    vterm_input_write(vt, utf8.data(), utf8.size());
    vterm_screen_flush_damage(screen);
}

bool VtScreen::readuntil(int fd, const std::string& text, std::string& seen,
                         std::chrono::milliseconds quiet) {
    for (;;) {
        if (contains(text)) return true;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(quiet.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
}

VTermScreenCell VtScreen::cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &c);
    return c;
}

char32_t VtScreen::character(int x, int y) const {
    const char32_t ch = cell(x, y).chars[0];
    return ch ? ch : U' ';
}

VtScreen::PcCell VtScreen::pccell(int x, int y) const {
    const VTermScreenCell c = cell(x, y);
    const char32_t u = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    const std::optional<unsigned char> b = text::glyphbyte(u);
    int fg = pcattrcolour(c.fg, 7), bg = pcattrcolour(c.bg, 0);
    if (c.attrs.bold && fg < 8) fg += 8;
    if (c.attrs.blink && bg < 8) bg += 8;
    return PcCell{b.value_or(static_cast<unsigned char>('?')),
                  static_cast<std::uint8_t>(pccolour(bg) << 4 | pccolour(fg))};
}

std::string VtScreen::rowtext(int y) const {
    std::string row;
    for (int x = 1; x <= cols; ++x)
        text::appendutf8(row, character(x, y));
    return row.erase(row.find_last_not_of(' ') + 1);
}

std::string VtScreen::rowbytes(int y) const {
    std::string row;
    for (int x = 1; x <= cols; ++x)
        row += static_cast<char>(pccell(x, y).ch);
    return row.erase(row.find_last_not_of(' ') + 1);
}

bool VtScreen::contains(const std::string& text) const {
    for (int y = 1; y <= lines; ++y)
        if (rowbytes(y).find(text) != std::string::npos) return true;
    return false;
}

int VtScreen::cursorx() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.col + 1;
}

int VtScreen::cursory() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.row + 1;
}

int VtScreen::indexed(const VTermColor& c) {
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -1;
    return pccolour(c.indexed.idx);
}

std::uint32_t VtScreen::rgb(const VTermColor& c) {
    if (!VTERM_COLOR_IS_RGB(&c)) return 0xFF000000u;
    return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

void VtScreen::resize(int columns, int rows) {
    vterm_set_size(vt, rows, columns);
    cols = columns;
    lines = rows;
}
