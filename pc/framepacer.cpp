// The frame pacer.
#include "framepacer.h"

namespace pc {

FramePacer::clock::time_point FramePacer::next(clock::time_point now) {
    if (!started) {
        started = true;
        beat = now;
        return now;
    }
    if (beat + period < now) beat = now; // fell behind: a fresh beat
    beat += period;
    return beat;
}

} // namespace pc
