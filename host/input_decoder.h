// The caller's typing as keys.
//
// A pure state machine fed one byte at a time: printable characters (CP437
// bytes as typed, or UTF-8 turned into CP437), Enter, Backspace and the line
// kill; every control byte, every escape sequence (cursor keys, function
// keys, Alt combinations, terminal reports) and every character without a
// CP437 form comes out as one refused key, so nothing typed can put a
// control byte into an answer.
#pragma once

#include "ansi_encoder.h"

#include <vector>

struct Key {
    enum Kind { Char, Enter, Backspace, KillLine, Refused } kind;
    unsigned char ch = 0; // Char: the CP437 byte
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

    void ground(unsigned char b, std::vector<Key>& out);
    void endsequence(std::vector<Key>& out);
};
