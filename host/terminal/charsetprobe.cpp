#include "charsetprobe.h"

namespace host {

namespace {
// More digits than this in a number: no cursor report.
constexpr int longest = 5;
} // namespace

void CharsetProbe::feed(std::string_view bytes) {
    for (char ch : bytes)
        feed(ch);
}

void CharsetProbe::keep(std::string_view bytes) {
    const std::size_t room = keptlimit - kept_.size();
    kept_.append(bytes.substr(0, room));
}

void CharsetProbe::giveup(char ch) {
    // Not the answer after all: what was held is the caller's, and ch
    // starts afresh (it may be the ESC of the answer).
    keep(held_);
    held_.clear();
    state_ = State::Ground;
    feed(ch);
}

void CharsetProbe::feed(char ch) {
    if (answered()) return keep(std::string_view(&ch, 1));
    const bool digit = ch >= '0' && ch <= '9';
    switch (state_) {
    case State::Ground:
        if (ch == '\x1b') {
            held_ = ch;
            state_ = State::Escape;
        } else {
            keep(std::string_view(&ch, 1));
        }
        return;
    case State::Escape:
        if (ch != '[') return giveup(ch);
        held_ += ch;
        state_ = State::Row;
        digits_ = 0;
        return;
    case State::Row:
        if (digit && digits_ < longest) {
            held_ += ch;
            ++digits_;
        } else if (ch == ';' && digits_ > 0) {
            held_ += ch;
            state_ = State::Column;
            digits_ = 0;
            number_ = 0;
        } else {
            giveup(ch);
        }
        return;
    case State::Column:
        if (digit && digits_ < longest) {
            held_ += ch;
            ++digits_;
            number_ = number_ * 10 + (ch - '0');
        } else if (ch == 'R' && digits_ > 0 && number_ > 0) {
            held_.clear();
            state_ = State::Ground;
            column_ = number_;
        } else {
            giveup(ch);
        }
        return;
    }
}

void CharsetProbe::expire() {
    keep(held_);
    held_.clear();
    state_ = State::Ground;
}

Charset CharsetProbe::verdict() const {
    return column_ == 2 ? Charset::utf8 : Charset::cp437;
}

std::string CharsetProbe::cleanup() const {
    return column_ == 2 ? "\r \r" : "\r  \r";
}

} // namespace host
