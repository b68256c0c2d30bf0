// Terminal input bytes to the PC's key bytes: a pure state machine, fed bytes as they arrive.
// Recognised: printable text in UTF-8 (turned into CP437), control keys, the cursor and editing
// keys and F1 to F12 in their usual xterm, VT220 and Linux console forms (with modifiers), Alt
// combinations sent as ESC followed by the key, a lone Esc, and xterm SGR mouse reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct KeyEvent {
    enum Kind { key, pointer } kind = key;
    // key: ch is the key byte, or 0 for an extended key whose scan code is in scan.
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    bool alt = false; // typed with Alt
    // pointer: the cell (1-based) and the buttons held (bit 0 left, bit 1 right, bit 2 middle).
    int column = 0, row = 0, buttons = 0;

    bool operator==(const KeyEvent&) const = default;
};

// The scan code the PC gave an Alt combination with this character (a letter of either case,
// a digit or a punctuation key), or -1.
int altscancode(char c);

class KeyDecoder {
  public:
    static constexpr std::size_t maxsequence = 64; // longer escape sequences are dropped

    void feed(std::string_view bytes, std::vector<KeyEvent>& out);
    void feed(std::uint8_t byte, std::vector<KeyEvent>& out);
    // Bytes are held that the next byte may still change (an Esc so far, or part of a
    // sequence): when no byte follows within the Esc delay, call timeout().
    bool pending() const { return state != ground; }
    void timeout(std::vector<KeyEvent>& out);

  private:
    enum State { ground, escape, csi, ss3, linuxfkey, utf8, discard };
    void plain(std::uint8_t b, std::vector<KeyEvent>& out);
    void escaped(std::uint8_t b, std::vector<KeyEvent>& out);
    void dispatchcsi(std::uint8_t final, std::vector<KeyEvent>& out);
    void dispatchss3(std::uint8_t final, std::vector<KeyEvent>& out);
    void emitkey(std::uint8_t ch, std::vector<KeyEvent>& out, bool alt = false);
    void emitext(std::uint8_t scan, std::vector<KeyEvent>& out, bool alt = false);

    State state = ground;
    bool metaprefix = false; // ESC ESC: the following sequence is an Alt combination
    std::string seq;         // parameter and intermediate bytes of the sequence so far
    char32_t codepoint = 0;
    int utf8left = 0;
    bool lastwascr = false;
    int mousebuttons = 0;
};

} // namespace pc
