// The session's deadlines.
#include "deadlines.h"

#include <algorithm>

namespace host {

Deadlines::Deadlines(std::uint32_t idlems, std::int64_t timeleftms, std::uint64_t start)
    : idlems_(idlems), timeleft_(timeleftms >= 0),
      over_(timeleftms >= 0 ? start + static_cast<std::uint64_t>(timeleftms) : never),
      lastkey_(start) {
    // A bell only for a time limit longer than twice its warning.
    if (timeleft_ && static_cast<std::uint64_t>(timeleftms) <= 2 * timewarning) timewarned_ = true;
}

bool Deadlines::idlebellpending() const {
    return idlems_ > 2 * idlewarning && idlewarned_ != lastkey_;
}

bool Deadlines::timebellpending() const {
    return timeleft_ && !timewarned_;
}

int Deadlines::bells(std::uint64_t now) {
    int n = 0;
    if (idlebellpending() && now >= lastkey_ + idlems_ - idlewarning) {
        idlewarned_ = lastkey_;
        ++n;
    }
    if (timebellpending() && now >= over_ - timewarning) {
        timewarned_ = true;
        ++n;
    }
    return n;
}

std::uint64_t Deadlines::next(bool warnings) const {
    std::uint64_t until = never;
    if (idlems_ > 0) {
        until = lastkey_ + idlems_;
        if (warnings && idlebellpending()) until = lastkey_ + idlems_ - idlewarning;
    }
    if (timeleft_) {
        until = std::min(until, over_);
        if (warnings && timebellpending()) until = std::min(until, over_ - timewarning);
    }
    return until;
}

} // namespace host
