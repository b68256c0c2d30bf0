// The terminal form's frame pacing, on a virtual clock: the first frame goes out at once, later
// ones at the 70-a-second beat that the first one started.
#include "casetable.h"
#include "framepacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using pc::FramePacer;
using us = std::chrono::microseconds;

// Virtual moments, in microseconds from a start that lies on no beat of any clock's own.
FramePacer::clock::time_point at(std::int64_t t) {
    return FramePacer::clock::time_point{} + std::chrono::hours(5) + us(4321) + us(t);
}

// The moments (same scale) at which the frames of retrace waits begun at the given moments go
// out, each wait made on one pacer in order.
std::vector<std::int64_t> dues(const std::vector<std::int64_t>& waits) {
    FramePacer pacer;
    std::vector<std::int64_t> got;
    for (std::int64_t t : waits)
        got.push_back(std::chrono::duration_cast<us>(pacer.next(at(t)) - at(0)).count());
    return got;
}

constexpr std::int64_t period = std::chrono::duration_cast<us>(FramePacer::period).count();

TEST(FramePacer, TheFirstFrameGoesOutAtOnceAndTheSecondWaitsForTheBeat) {
    static_assert(period == 14285, "70 frames a second");
    FramePacer pacer;
    // However long after the program started (or the terminal was opened) the first retrace
    // wait comes, its frame is not held back to a beat.
    EXPECT_EQ(pacer.next(at(0)), at(0)) << "the first frame waited";
    // A second wait 3 ms later, within the beat the first frame started, waits for that beat.
    EXPECT_EQ(pacer.next(at(3000)), at(period)) << "the second frame was not paced";
}

TEST(FramePacer, LaterFramesKeepTheBeatOrStartAFreshOneWhenBehind) {
    const std::int64_t p = period;
    const TestCase<std::vector<std::int64_t>, std::vector<std::int64_t>> cases[] = {
        // A second wait at once waits for the beat; one that comes at the very beat goes then.
        {{0, 0}, {0, p}},
        {{0, p}, {0, p}},
        // A loop drawing a little between waits keeps 70 a second, on the first frame's beat.
        {{0, 1000, p + 1000, 2 * p + 1000, 3 * p + 1000}, {0, p, 2 * p, 3 * p, 4 * p}},
        // Past the beat (busy for more than a frame): a fresh beat from the late wait, and the
        // frames after it paced on that one.
        {{0, p + 1}, {0, 2 * p + 1}},
        {{0, 2 * p + 5000, 2 * p + 6000}, {0, 3 * p + 5000, 4 * p + 5000}},
    };
    for (const auto& c : cases)
        expectcase(dues(c.input), c);
}

} // namespace
