// The caller's window, as the session looks at it.
#include "windowgate.h"

namespace host {

WindowGate::Change WindowGate::resized(WindowSize w) {
    const WindowSize before = last_;
    last_ = w;
    if (belowmodel(w)) return Change::EndModel;
    // Back to a window that holds the screen: what a smaller one showed may
    // be garbled (rewrapped, scrolled), so the whole screen goes again.
    if (belowmodel(before)) return Change::Repaint;
    return Change::None;
}

} // namespace host
