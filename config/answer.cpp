#include "answer.h"

#include "pc.h"

namespace orvcfg {

namespace {

// Shows the button pressed for as long as Alt is held, then released again.
void pressbutton(tui::Tbutton& button, int bg) {
    button.press(bg);
    while (tui::altkey())
        tui::dlay(1);
    button.show(bg);
}

} // namespace

int readkey() {
    while (pc::kbhit() == 0) {
    }
    return pc::getch();
}

int askyesno(tui::Tbutton& yes, tui::Tbutton& no, int bg, char& key) {
    for (;;) {
        key = static_cast<char>(readkey());
        if (!tui::altkey()) {
            tui::flushkeys();
            continue;
        }
        // With Alt held the byte just read was the 0 of the combination;
        // the next one is its scan code.
        key = static_cast<char>(pc::getch());
        if (key == scan_y) {
            pressbutton(yes, bg);
            return scan_y;
        }
        if (key == scan_n) {
            pressbutton(no, bg);
            return scan_n;
        }
    }
}

} // namespace orvcfg
