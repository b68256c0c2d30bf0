// The caller's typing as keys.
//
// A pure state machine fed one byte at a time: printable characters (CP437
// bytes as typed, or UTF-8 turned into CP437), Enter, Backspace and the line
// kill; every control byte, every escape sequence of a key (cursor keys,
// function keys, Alt combinations) and every character without a CP437 form
// comes out as one refused key, so nothing typed can put a control byte into
// an answer.
//
// A terminal report is the terminal speaking, not the caller, and gives no
// key at all: the cursor position (CSI ... R), device status and attributes
// (CSI ... n, CSI ... c), window reports (CSI ... t), mode reports
// (CSI ... $ y), focus in and out (CSI I, CSI O), every CSI sequence marked
// private (< = > ? before its parameters: mouse and device reports), and
// OSC, DCS, APC, PM and SOS strings ended by BEL or ESC backslash. Nor does
// the NUL or LF after a CR, or a sequence still waiting for its rest; so
// feed() giving a key means the caller pressed one.
#pragma once

#include "charset.h"

#include <vector>

namespace host {

struct Key {
    enum Kind { Char, Enter, Backspace, KillLine, Refused } kind;
    // Char: the CP437 byte; Refused: the control byte typed (Ctrl-C is
    // 0x03), 0 for a refused sequence or character.
    unsigned char ch = 0;
    bool operator==(const Key&) const = default;
};

class InputDecoder {
  public:
    explicit InputDecoder(Charset charset) : charset_(charset) {}

    // Feeds one byte; appends the keys it completes (none, one, or two when
    // it cuts a sequence short and is a key itself).
    void feed(unsigned char b, std::vector<Key>& out);
    // True while an escape or UTF-8 sequence waits for more bytes.
    bool pending() const { return state_ != State::Ground; }
    // The wait for the rest of a sequence ran out: a lone ESC or a cut-off
    // character is refused.
    void expire(std::vector<Key>& out);

    // How long to wait for the rest of a pending sequence, in milliseconds.
    static constexpr int sequencewait = 50;

  private:
    enum class State { Ground, Escape, Csi, Ss3, String, StringEscape, Utf8 };
    Charset charset_;
    State state_ = State::Ground;
    bool aftercr_ = false;
    int length_ = 0;                      // bytes of the sequence so far
    char32_t code_ = 0;                   // UTF-8: the code point so far
    int need_ = 0;                        // UTF-8: continuation bytes still needed
    unsigned char lo_ = 0x80, hi_ = 0xBF; // UTF-8: range of the next byte
    struct Csi {
        bool params = false; // a parameter byte came
        bool marked = false; // the parameters begin with < = > or ?
        bool dollar = false; // the intermediate $ came
    } csi_;

    void ground(unsigned char b, std::vector<Key>& out);
    void endsequence(std::vector<Key>& out);
    void endreport();
    bool csireport(unsigned char final) const;
};

} // namespace host
