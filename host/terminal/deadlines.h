// The terminal session's deadlines: the idle limit (no key for idlems ends
// the run), the end of the caller's time (timeleftms from the start), and
// the bell that rings once shortly before either (idlewarning before the
// idle limit, again after every key; timewarning before the time ends;
// neither for a limit shorter than twice its warning). Pure: it is given
// the time in milliseconds and answers with moments, so its tests run on
// plain numbers and the session's reads wait exactly until the next one.
#pragma once

#include <cstdint>

namespace host {

class Deadlines {
  public:
    static constexpr std::uint64_t idlewarning = 30000, timewarning = 60000;
    // No moment is due.
    static constexpr std::uint64_t never = UINT64_MAX;

    // idlems 0: no idle limit; timeleftms negative: no time limit.
    Deadlines(std::uint32_t idlems, std::int64_t timeleftms, std::uint64_t start);

    // A key came (or a wait for one began) at now: the idle limit counts
    // from then.
    void restart(std::uint64_t now) { lastkey_ = now; }
    bool timeup(std::uint64_t now) const { return timeleft_ && now >= over_; }
    bool idle(std::uint64_t now) const { return idlems_ > 0 && now >= lastkey_ + idlems_; }
    // The bells due at now, each counted once: 0, 1 or 2.
    int bells(std::uint64_t now);
    // The nearest moment at which something is due: a limit or, with
    // warnings, a bell not yet rung; never when there is none.
    std::uint64_t next(bool warnings = true) const;

  private:
    std::uint32_t idlems_;
    bool timeleft_;
    std::uint64_t over_; // the end of the caller's time
    std::uint64_t lastkey_;
    std::uint64_t idlewarned_ = never; // lastkey_ when the idle bell rang
    bool timewarned_ = false;

    bool idlebellpending() const;
    bool timebellpending() const;
};

} // namespace host
