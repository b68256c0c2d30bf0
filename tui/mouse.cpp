// Mcursor: the mouse driver's pointer service (interrupt 0x33) and the
// counting of left-button presses into double clicks.
#include "TUI.h"

namespace tui {

Mcursor the_mouse;

namespace {

// Ticks a click run lasts: more than this after its start a press begins a
// new run.
constexpr std::int32_t clickrun = 10;

// The operating system version the driver detection goes by; this platform
// answers as a DOS of version 3 or later, so the reset request is sent
// directly.
constexpr int dosmajor = 3;

} // namespace

void Mcursor::mouse_interrupt() {
    // The driver takes its registers as signed 16-bit words.
    pc::MouseRegs r{m1,
                    static_cast<std::int16_t>(m2),
                    static_cast<std::int16_t>(m3),
                    static_cast<std::int16_t>(m4),
                    0,
                    0};
    pc::mouse(r);
    m1 = static_cast<std::uint16_t>(r.ax);
    m2 = static_cast<std::uint16_t>(r.bx);
    m3 = static_cast<std::uint16_t>(r.cx);
    m4 = static_cast<std::uint16_t>(r.dx);
}

int Mcursor::init() {
    if (dosmajor < 2) return 0;
    m1 = m2 = m3 = m4 = 0;
    mouse_interrupt(); // function 0: reset and detect
    visible = 0;
    clicks = 0;
    lastclick = getticks();
    unarmed = 0;
    unarm();
    return static_cast<std::int16_t>(m1);
}

void Mcursor::unarm() {
    hide();
    unarmed = 1;
}

void Mcursor::arm() {
    unarmed = 0;
    show();
}

void Mcursor::show() {
    if (visible == 0 && unarmed == 0) {
        m1 = 1;
        mouse_interrupt();
        visible = 1;
    }
}

void Mcursor::hide() {
    if (visible == 1) {
        m1 = 2;
        mouse_interrupt();
        visible = 0;
    }
}

void Mcursor::get_status() {
    m1 = 3;
    mouse_interrupt();
    buttons = static_cast<std::int16_t>(m2);
    posx = static_cast<std::int16_t>(m3);
    posy = static_cast<std::int16_t>(m4);
}

int Mcursor::LBP() {
    const std::int32_t t = getticks();
    get_status();
    if (buttons != 1) return 0;
    // A run also ends when the tick count went back to 0 at midnight, so that
    // presses after midnight do not keep counting into a run begun before.
    if (lastclick + clickrun < t || t < lastclick) {
        clicks = 1;
        lastclick = getticks();
    } else {
        ++clicks;
    }
    return 1;
}

int Mcursor::RBP() {
    get_status();
    return buttons == 2 ? 1 : 0;
}

int Mcursor::mousex() {
    get_status();
    return posx;
}

int Mcursor::mousey() {
    get_status();
    return posy;
}

void Mcursor::conditional_off(int left, int top, int right, int bottom) {
    pc::MouseRegs r{16, 0, left, top, right, bottom};
    pc::mouse(r);
}

void Mcursor::position(int nx, int ny) {
    m1 = 4;
    m3 = static_cast<std::uint16_t>(nx);
    m4 = static_cast<std::uint16_t>(ny);
    mouse_interrupt();
}

void Mcursor::set_hor_bounds(int minimum, int maximum) {
    m1 = 7;
    m3 = static_cast<std::uint16_t>(minimum);
    m4 = static_cast<std::uint16_t>(maximum);
    mouse_interrupt();
}

void Mcursor::set_ver_bounds(int minimum, int maximum) {
    m1 = 8;
    m3 = static_cast<std::uint16_t>(minimum);
    m4 = static_cast<std::uint16_t>(maximum);
    mouse_interrupt();
}

int Mcursor::LBDCLK() {
    if (clicks == 2) {
        clicks = 0;
        lastclick = getticks();
        return 1;
    }
    return 0;
}

} // namespace tui
