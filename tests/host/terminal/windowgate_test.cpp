// The caller's window on plain numbers: too small for the door, below the
// screen model, and what each change asks of the session.
#include "casetable.h"
#include "windowgate.h"

#include <gtest/gtest.h>

#include <vector>

using host::WindowGate;
using host::WindowSize;

TEST(WindowGate, TooSmallAndBelowTheModel) {
    struct Want {
        bool toosmall, belowmodel;
        bool operator==(const Want&) const = default;
    };
    const TestCase<WindowSize, Want> cases[] = {
        {{0, 0}, {false, false}}, // not known: taken to hold both
        {{80, 25}, {false, false}}, {{132, 50}, {false, false}}, {{80, 24}, {false, true}},
        {{80, 23}, {false, true}},  {{80, 22}, {true, true}},    {{79, 25}, {true, true}},
        {{70, 40}, {true, true}},
    };
    for (const auto& c : cases) {
        const Want got{WindowGate::toosmall(c.input), WindowGate::belowmodel(c.input)};
        EXPECT_EQ(got, c.expected) << c.input.columns << " x " << c.input.rows;
    }
}

TEST(WindowGate, AWindowBackToTheWholeScreenAsksForARepaint) {
    using C = WindowGate::Change;
    struct Run {
        WindowSize start;
        std::vector<WindowSize> changes;
    };
    const TestCase<Run, std::vector<C>> cases[] = {
        // Shrunk to 70 columns and back: the model ends, then the repaint.
        {{{80, 25}, {{70, 25}, {80, 25}}}, {C::EndModel, C::Repaint}},
        // Several small sizes, then a large one: one repaint, at the end.
        {{{80, 25}, {{70, 25}, {60, 20}, {100, 30}}}, {C::EndModel, C::EndModel, C::Repaint}},
        // Changes between windows that hold the screen ask for nothing.
        {{{80, 25}, {{100, 30}, {80, 25}}}, {C::None, C::None}},
        // A run begun on 80 x 24 gets the whole screen when it reaches 80 x 25.
        {{{80, 24}, {{80, 25}}}, {C::Repaint}},
        // A telnet size not known at the start, then told.
        {{{0, 0}, {{80, 25}, {80, 24}, {80, 25}}}, {C::None, C::EndModel, C::Repaint}},
    };
    for (const auto& c : cases) {
        WindowGate gate;
        gate.start(c.input.start);
        std::vector<C> got;
        for (WindowSize w : c.input.changes)
            got.push_back(gate.resized(w));
        expectcase(got, c);
    }
}
