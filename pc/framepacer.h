// When the terminal form's frames go out: one per retrace wait, at most 70 a second. The first
// frame goes out at once and starts the beat, so a program's first screen never waits for a
// retrace; each later one goes out at the next beat. A wait that comes more than a frame after
// the last beat (the program was busy) starts a fresh beat from then. Pure: it is given the time
// and answers with a time, so tests run it on a virtual clock.
#pragma once

#include <chrono>

namespace pc {

class FramePacer {
  public:
    using clock = std::chrono::steady_clock;
    static constexpr auto period = std::chrono::microseconds(1000000 / 70);

    // A retrace wait begins at now: the moment its frame is to go out (now itself for the first).
    clock::time_point next(clock::time_point now);

  private:
    bool started = false;
    clock::time_point beat{}; // when the last frame was due
};

} // namespace pc
