// Which characters the caller's terminal shows, UTF-8 or CP437, asked of
// the terminal itself instead of guessed.
//
// The probe is CR, one two-byte UTF-8 character one cell wide (U+00E9) and a
// cursor position request (CSI 6n). A UTF-8 terminal shows one character and
// reports the cursor at column 2; a CP437 one shows each byte as a glyph of
// its own and reports column 3. A terminal that does not answer within
// waitms is an old BBS client, which shows CP437. Afterwards the cells the
// probe wrote are blanked and the cursor goes back to the start of the line,
// so the probe leaves nothing visible.
//
// CharsetProbe is the pure part: the bytes to send, a scanner that picks the
// answer (CSI row ; column R) out of whatever the caller's side sends while
// it is awaited, the verdict and the bytes that blank what the probe showed.
// Every byte that is not the answer is kept, in order, for the door: keys
// typed ahead are not lost, and are decoded only once the charset is known.
// Only the first answer counts; bytes after it are kept as they come (a
// late second report is then the input decoder's to drop, as every report).
// What is kept is capped at keptlimit bytes, as a terminal's type-ahead is:
// the bytes beyond it are dropped (the answer is still looked for in them),
// so a caller who floods the line while the probe waits costs no memory.
// The scanner is fed decoded telnet data, never raw telnet bytes.
#pragma once

#include "charset.h"

#include <string>
#include <string_view>

namespace host {

class CharsetProbe {
  public:
    static constexpr std::string_view request = "\r\xC3\xA9\x1b[6n";
    static constexpr int waitms = 500;
    // The most bytes kept for the door.
    static constexpr std::size_t keptlimit = 4096;

    // Bytes from the caller's side.
    void feed(std::string_view bytes);
    // The wait is over: a part of an answer still held is the caller's.
    void expire();

    bool answered() const { return column_ > 0; }
    // The column the terminal reported (0: no answer yet).
    int column() const { return column_; }
    // UTF-8 for column 2; CP437 for any other answer and for none.
    Charset verdict() const;
    // CR, a blank over each cell the probe wrote, CR: one for an answer of
    // column 2, two otherwise.
    std::string cleanup() const;

    // The bytes that were not the answer, in the order they came, up to
    // keptlimit of them.
    std::string& kept() { return kept_; }

  private:
    enum class State { Ground, Escape, Row, Column } state_ = State::Ground;
    std::string held_; // the start of what may be the answer
    int digits_ = 0;   // digits of the current number
    int number_ = 0;   // the column so far
    int column_ = 0;
    std::string kept_;

    void feed(char ch);
    void giveup(char ch);
    // Keeps what fits of bytes.
    void keep(std::string_view bytes);
};

} // namespace host
