#include "inputdecoder.h"

#include "cp437.h"

namespace host {

namespace {
// A sequence longer than this is not a key: it is dropped as one refusal.
constexpr int longest = 64;
} // namespace

void InputDecoder::endsequence(std::vector<Key>& out) {
    state_ = State::Ground;
    length_ = 0;
    out.push_back(Key{Key::Refused});
}

void InputDecoder::endreport() {
    state_ = State::Ground;
    length_ = 0;
}

bool InputDecoder::csireport(unsigned char final) const {
    if (csi_.marked) return true; // mouse, device attributes, mode reports
    switch (final) {
    case 'R': return true;        // cursor position (also the xterm form of F3 with a modifier)
    case 'n': return true;        // device status
    case 'c': return true;        // device attributes
    case 't': return true;        // window size and state
    case 'y': return csi_.dollar; // mode report
    case 'I':
    case 'O': return !csi_.params; // focus in and out
    default: return false;
    }
}

void InputDecoder::expire(std::vector<Key>& out) {
    if (state_ != State::Ground) endsequence(out);
}

void InputDecoder::ground(unsigned char b, std::vector<Key>& out) {
    const bool aftercr = aftercr_;
    aftercr_ = b == '\r';
    if (b == '\r') return out.push_back(Key{Key::Enter});
    // CR LF and CR NUL are one Enter; a lone LF is Enter too.
    if (b == '\n' || b == 0) {
        if (!aftercr) out.push_back(Key{b == '\n' ? Key::Enter : Key::Refused});
        return;
    }
    if (b == 0x08 || b == 0x7F) return out.push_back(Key{Key::Backspace});
    if (b == 0x15 || b == 0x18) return out.push_back(Key{Key::KillLine}); // Ctrl-U, Ctrl-X
    if (b == 0x1B) {
        state_ = State::Escape;
        length_ = 1;
        return;
    }
    // The byte goes with the refusal: the session acts on a few (Ctrl-L).
    if (b < 0x20) return out.push_back(Key{Key::Refused, b});
    if (b < 0x80 || charset_ == Charset::cp437) return out.push_back(Key{Key::Char, b});
    // A UTF-8 lead byte. The range allowed for the next byte keeps out
    // overlong forms, surrogates and code points above U+10FFFF.
    const std::optional<text::Utf8Lead> lead = text::utf8lead(b);
    if (!lead) return out.push_back(Key{Key::Refused});
    need_ = lead->need;
    code_ = lead->code;
    lo_ = lead->lo;
    hi_ = lead->hi;
    state_ = State::Utf8;
    length_ = 1;
}

void InputDecoder::feed(unsigned char b, std::vector<Key>& out) {
    switch (state_) {
    case State::Ground: return ground(b, out);
    case State::Escape:
        aftercr_ = false;
        ++length_;
        if (b == '[') {
            state_ = State::Csi;
            csi_ = Csi{};
        } else if (b == 'O') {
            state_ = State::Ss3;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
            state_ = State::String;
        } else if (b >= 0x20 && b < 0x7F) {
            endsequence(out); // Alt and a key
        } else {
            // A control byte or a non-ASCII byte cuts the escape short and
            // counts on its own.
            endsequence(out);
            ground(b, out);
        }
        return;
    case State::Csi:
        if (b >= 0x20 && b <= 0x3F && ++length_ < longest) {
            if (b >= 0x30) {
                // A marker before the parameters (< = > ?): private, as in
                // mouse and device reports.
                if (!csi_.params && b >= 0x3C) csi_.marked = true;
                csi_.params = true;
            } else if (b == '$') {
                csi_.dollar = true;
            }
            return;
        }
        // A report is the terminal speaking, not the caller: no key.
        if (b >= 0x40 && b <= 0x7E && length_ < longest && csireport(b)) return endreport();
        endsequence(out);
        // A byte that cannot be part of the sequence is a key of its own.
        if (b < 0x20 || b > 0x7E) ground(b, out);
        return;
    case State::Ss3:
        endsequence(out);
        if (b < 0x20 || b > 0x7E) ground(b, out);
        return;
    case State::String:
        // A terminal report ends with BEL or ESC backslash, and is no key.
        if (b == 0x07) return endreport();
        if (b == 0x1B) {
            state_ = State::StringEscape;
            return;
        }
        if (++length_ >= longest) endsequence(out);
        return;
    case State::StringEscape:
        if (b == '\\') return endreport();
        return endsequence(out);
    case State::Utf8:
        if (b < lo_ || b > hi_) {
            // A cut-off character is refused, and the byte starts afresh.
            endsequence(out);
            ground(b, out);
            return;
        }
        code_ = (code_ << 6) | (b & 0x3F);
        lo_ = 0x80;
        hi_ = 0xBF;
        if (--need_ > 0) return;
        state_ = State::Ground;
        length_ = 0;
        if (auto c = text::typedbyte(code_))
            out.push_back(Key{Key::Char, *c});
        else
            out.push_back(Key{Key::Refused});
        return;
    }
}

} // namespace host
