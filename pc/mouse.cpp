// The mouse driver's requests (interrupt 0x33), over the pointer state the form keeps current.
#include "machine.h"

#include <algorithm>
#include <utility>

namespace pc {

void mouse(MouseRegs& r) {
    Machine& m = machine();
    m.mouserequest(r.ax);
    MouseDriver& d = m.mousedrv;
    if (!d.present) {
        // No driver: requests do nothing; the status reads as no buttons at 0, 0.
        if (r.ax == 0 || r.ax == 3) r.ax = r.bx = r.cx = r.dx = 0;
        return;
    }
    switch (r.ax) {
    case 0: // reset: pointer hidden, in the middle, full range
        d.cursorflag = -1;
        d.condoff = false;
        d.xmin = 0;
        d.xmax = m.width() * (m.mode == 1 ? 16 : 8) - 1;
        d.ymin = 0;
        d.ymax = rows * 8 - 1;
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 1: // show
        d.condoff = false;
        if (d.cursorflag < 0) ++d.cursorflag;
        break;
    case 2: // hide
        --d.cursorflag;
        break;
    case 3: // status
        r.bx = d.buttons & 7;
        r.cx = d.x;
        r.dx = d.y;
        break;
    case 4: // set position
        m.pointerevent(r.cx, r.dx, d.buttons);
        break;
    case 7:   // horizontal range
    case 8: { // vertical range
        int lo = std::min(r.cx, r.dx), hi = std::max(r.cx, r.dx);
        if (r.ax == 7) {
            d.xmin = lo;
            d.xmax = hi;
        } else {
            d.ymin = lo;
            d.ymax = hi;
        }
        m.pointerevent(d.x, d.y, d.buttons);
        break;
    }
    case 16: // conditional off: hidden while inside the rectangle, until shown again
        d.cleft = std::min(r.cx, r.si);
        d.cright = std::max(r.cx, r.si);
        d.ctop = std::min(r.dx, r.di);
        d.cbottom = std::max(r.dx, r.di);
        d.condoff = true;
        m.pointerevent(d.x, d.y, d.buttons);
        break;
    default: break;
    }
}

} // namespace pc
