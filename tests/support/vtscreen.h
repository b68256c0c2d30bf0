// A real terminal emulator (libvterm) for tests, of 80 x 25 unless told
// otherwise: the bytes a program sends go in, and what a person would see
// comes out: characters, colours, the cursor. The bytes are UTF-8 (what a
// local terminal gets) or CP437 (what a BBS client gets); a cell reads back
// as its Unicode character and libvterm's colours, or as the PC would hold
// it: a CP437 byte and a PC attribute.
#pragma once

#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class VtScreen {
  public:
    // How the bytes fed are read.
    enum class Bytes { utf8, cp437 };

    explicit VtScreen(int cols = 80, int lines = 25, Bytes bytes = Bytes::utf8);
    explicit VtScreen(Bytes bytes) : VtScreen(80, 25, bytes) {}
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    int columns() const { return cols; }
    int rows() const { return lines; }
    // The window resized, as a terminal does it: libvterm keeps what fits
    // (a narrower window cuts the rows) and blanks what grows.
    void resize(int columns, int rows);

    // Bytes a program sent. CP437 bytes are translated to UTF-8 outside the
    // escape sequences (ESC [ ... final byte) before the emulator sees them:
    // as on a BBS client, the control bytes other than NUL, BEL, BS, HT, LF,
    // FF, CR and ESC, and 0x7F, show as their glyphs.
    void feed(std::string_view bytes);
    // A form feed clears the screen and homes the cursor, as on BBS clients;
    // otherwise it is a line feed, as libvterm and xterm take it.
    bool formfeedclears = false;

    // Reads what a program sends on fd into the screen, and into seen,
    // until text shows on a row; false when the program sends nothing for
    // quiet (a guard, not a pause: the read returns as soon as bytes come)
    // or ends its side first.
    bool readuntil(int fd, const std::string& text, std::string& seen,
                   std::chrono::milliseconds quiet = std::chrono::seconds(10));

    // Cell (x, y), 1-based, as libvterm holds it.
    VTermScreenCell cell(int x, int y) const;
    // Its character (a blank for an empty cell).
    char32_t character(int x, int y) const;

    // A cell as the PC's text page would hold it.
    struct PcCell {
        unsigned char ch;  // the CP437 byte of the glyph shown ('?' if none)
        std::uint8_t attr; // PC attribute: bold is a bright foreground, blink a bright background
    };
    PcCell pccell(int x, int y) const;

    // Row y without the blanks at its end: as UTF-8, or as CP437 bytes.
    std::string rowtext(int y) const;
    std::string rowbytes(int y) const;
    // True when text (CP437 bytes) is on some row.
    bool contains(const std::string& text) const;

    int cursorx() const;
    int cursory() const;
    bool cursorvisible = true;

    // A cell colour as a PC colour number (16-colour output) or -1 when it
    // is not one of the 16 indexed colours.
    static int indexed(const VTermColor& c);
    // A cell colour as 0xRRGGBB, or 0xFF000000 when it is not an RGB colour.
    static std::uint32_t rgb(const VTermColor& c);

  private:
    VTerm* vt;
    VTermScreen* screen;
    int cols, lines;
    Bytes bytes;
    bool insequence = false;
};
