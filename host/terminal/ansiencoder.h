// The caller's screen as ANSI-BBS output, or as plain text.
//
// The encoder keeps a model of the 80 x 25 screen's cursor and colour and of
// what the terminal itself is known to be at, and turns the door's screen
// operations into the fewest bytes: a colour change is sent only when a
// character or an erase needs it, a cursor move only when the cursor is not
// already there, and then in the shortest form that works.
//
// CP437 output goes to BBS clients and keeps to what every one of them since
// DOS renders (the ANSI.SYS set): CSI row;column H, CSI n A/B/C/D, CSI 2J,
// CSI K and SGR 0, 1, 5, 30-37 and 40-47. UTF-8 output goes to a modern
// terminal and also moves with CHA (CSI n G) and colours with 90-107.
//
// A caller without ANSI gets plain text (see setansi): no escape sequence at
// all. Colours are then nothing, a clear is a form feed, and moves are what
// plain text can do: CR LF down, spaces right, backspaces or CR left; a
// move up cannot be made, so the text goes on on the line the terminal is on.
// Plain text cannot position afresh either: after column 80 the terminal is
// taken to be on the next line, where a BBS client is.
//
// Writing column 80 moves the cursor to the next line at once (row 25
// scrolls), as on a BBS client. Terminals that hold the cursor at column 80
// until the next character agree with that, because after column 80 the
// encoder treats the terminal's cursor as unknown and positions it afresh.
//
// The screen model (setmodelled): the encoder then keeps the door's whole
// screen as cells (screenmodel.h) and what the terminal shows, and sends
// nothing for the door's drawing until take(), which sends only the cells
// that differ and the cursor, by the cheapest moves. A door that clears and
// redraws a screen to change one field then costs that field's bytes. The
// model holds only while the terminal is known to show what it was sent: it
// starts at a reset or a clear sent in ANSI, and ends with plain text, the
// hand-back, or setmodelled(false); without it the encoder sends as the door
// draws.
#pragma once

#include "charset.h"
#include "screenmodel.h"

#include <cstdint>
#include <string>

namespace host {

class AnsiEncoder {
  public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    explicit AnsiEncoder(Charset charset);

    // Escape sequences (on, the start) or plain text from now on. Going to
    // ANSI, the terminal's colour and cursor are taken as unknown: the next
    // output sets them afresh. Going to plain text, colours this encoder set
    // are reset first, since the terminal understood them.
    void setansi(bool on);
    bool ansi() const { return ansi_; }

    // Resets the terminal's colours, clears it and homes its cursor (in plain
    // text: a form feed); the terminal is then known. The model's cursor and
    // colour stay: text goes where the door last moved.
    void reset();

    // One character cell (CP437) at the cursor; the cursor moves on.
    void put(unsigned char c);
    // A blank in the current colour at the cursor; the cursor stays.
    void blank();
    // Column 1 of the next line; the screen scrolls at row 25.
    void newline();
    void carriagereturn() { column_ = 1; }
    // Column and row from 1, clamped to the screen.
    void moveto(int column, int row);
    void setattribute(std::uint8_t attribute) { attribute_ = attribute; }
    // Clears the screen to light grey on black and homes the cursor; the
    // colour for further text stays as it was. Nothing is sent when the
    // screen is known to be clear already. In plain text: a form feed, the
    // clear of BBS clients (a terminal that takes it as a line feed goes on
    // at the start of a new line).
    void clearscreen();
    // Blanks from the cursor to the end of the line in the current colour;
    // in plain text nothing.
    void clearline();
    void bell() { out_ += '\a'; }
    // Puts the terminal's cursor where the model's is, so the caller sees
    // where typing goes (with the screen model, at the next take()).
    void sync() {
        if (modelling())
            placewanted_ = true;
        else
            place();
    }
    // The terminal's cursor went where the model cannot follow (a telnet
    // client that echoes the caller's typing itself): the next output
    // places it afresh.
    void losecursor() { term_.placeknown = false; }

    // Clears the terminal and paints the door's whole screen on it, with the
    // cursor and colour where the door left them: for a terminal whose
    // screen was garbled (a window shrunk and grown again). The door's
    // screen is kept as cells in ANSI with or without the model; false (and
    // nothing sent) in plain text, or back in ANSI before the door's clear.
    // With the model on, it holds again from here.
    bool repaint();

    // The screen model on or off. Off, what the model holds is sent first;
    // the encoder then goes on from what the terminal shows.
    void setmodelled(bool on);
    bool modelled() const { return modelled_; }
    // The screen model is in use now.
    bool modelling() const { return modelled_ && trusted_ && ansi_; }

    // Hands the terminal back: default colours, the cursor at the start of
    // the line below everything the door drew (and below its cursor), so a
    // shell prompt that follows does not land on the door's last screen.
    // Nothing is known of the terminal after that.
    void release();

    int column() const { return column_; }
    int row() const { return row_; }
    std::uint8_t attribute() const { return attribute_; }
    Charset charset() const { return charset_; }

    // The bytes produced so far, handed over and forgotten; with the screen
    // model, the update of the terminal to the door's screen is made first.
    std::string take();
    const std::string& pending() const { return out_; }

  private:
    Charset charset_;
    bool ansi_ = true;
    std::string out_;
    // The model.
    int column_ = 1, row_ = 1;
    std::uint8_t attribute_ = 0x07;
    // What the terminal is known to be at.
    TerminalState term_;
    // The screen model: on, the terminal known to show shown_, the door's
    // screen, and how far it scrolled since shown_.
    bool modelled_ = false, trusted_ = false;
    // wanted_ is the door's screen, kept in ANSI as the door draws: what the
    // model updates the terminal to, and what a repaint paints while
    // mirrored_.
    ScreenGrid shown_, wanted_;
    bool mirrored_ = false;
    int scrolled_ = 0;
    bool placewanted_ = false; // the next update places the cursor
    // Nothing shown since the last reset or clear.
    bool clean_ = false;
    // The lowest row anything was drawn on since the last clear (0: none).
    int lowest_ = 0;

    void place();                     // the terminal's cursor to the model's
    void pen(std::uint8_t attribute); // the terminal's colour to attribute
    void emit(unsigned char c);
    void scrollup();
    // The screen model's update: the cells that differ, and the cursor.
    void update();
    // The door's screen scrolls a line in the model.
    void modelscroll();
    // The model's last update sent, the encoder goes on without it.
    void leavemodel();
    // The terminal was just cleared: the model (if on, in ANSI) holds from
    // here, with the door's screen kept or cleared too.
    void startmodel(bool keepwanted);
};

// The SGR sequence that takes a terminal from colour from (or from an unknown
// colour when fromknown is false) to colour to; empty when nothing changes.
std::string sgr(Charset charset, bool fromknown, std::uint8_t from, std::uint8_t to);

// The shortest bytes that move a cursor known to be at (fc, fr) to (tc, tr),
// or from anywhere when fromknown is false, in the sequences the charset's
// terminals render (CP437: the ANSI.SYS set).
std::string cursormove(Charset charset, bool fromknown, int fc, int fr, int tc, int tr);

// The plain text that takes a terminal's cursor from (fc, fr) to (tc, tr) as
// far as plain text can: CR LF for each row down, then spaces right, or
// backspaces left (CR to column 1); rows up are not made.
std::string plainmove(int fc, int fr, int tc, int tr);

} // namespace host
