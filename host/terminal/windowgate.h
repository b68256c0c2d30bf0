// What the caller's window size means to the terminal session. The door
// draws on rows 1 to 22 of 80 columns: a window known to be narrower or
// shorter than that is too small for it (the session shows a message and
// waits); the screen model needs the whole 80 x 25 screen. A window not
// known (0 x 0) is taken to hold both.
//
// Mid-run, each change is looked at: one below the model ends the model,
// as the terminal may no longer show what it was sent (a narrower window
// rewraps it); one that then comes back to at least 80 x 25 asks for the
// door's whole screen to be painted again. Pure: given sizes, it answers,
// so its tests run on plain numbers.
#pragma once

#include "link.h"

namespace host {

class WindowGate {
  public:
    static constexpr int needcolumns = 80, needrows = 23;
    static constexpr int modelcolumns = 80, modelrows = 25;

    static bool toosmall(WindowSize w) {
        return w.columns > 0 && w.rows > 0 && (w.columns < needcolumns || w.rows < needrows);
    }
    static bool belowmodel(WindowSize w) {
        return w.columns > 0 && w.rows > 0 && (w.columns < modelcolumns || w.rows < modelrows);
    }

    enum class Change { None, EndModel, Repaint };
    // The window at the start of the run (or as a repaint left it).
    void start(WindowSize w) { last_ = w; }
    // The window is now w.
    Change resized(WindowSize w);

  private:
    WindowSize last_;
};

} // namespace host
