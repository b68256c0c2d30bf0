// CPU used by the toolkit's own key loops while they wait for a key on the
// terminal form (a pseudo-terminal): a text field's form loop (which polls and
// rests a display frame between polls), a number field's form loop (which also
// redraws its number on every step), the menu and the date field (which block
// in getch). Each wait lasts the given number of seconds (5 unless told), then
// Enter ends it. Goal: under 1 % of one core.
#include "TUI.h"
#include "terminal.h"

#include "idlecpu.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads what the program writes while it waits, so that it never blocks on a
// full terminal; the reading thread itself sleeps in poll.
void drain(int master, const std::atomic<bool>& stop) {
    char buf[4096];
    while (!stop) {
        struct pollfd pf {
            master, POLLIN, 0
        };
        if (::poll(&pf, 1, 50) > 0 && ::read(master, buf, sizeof buf) <= 0) return;
    }
}

template <class Wait> bool measure(const char* what, int master, double seconds, Wait wait) {
    return idlecpu::measure(
               what, seconds,
               [master] {
                   if (::write(master, "\r", 1) != 1) std::abort();
               },
               wait) < 1;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master, TIOCSWINSZ, &ws);
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return 1;
    std::atomic<bool> stop{false};
    std::thread reader(drain, master, std::cref(stop));
    pc::setmachine(new pc::Terminal(slave));
    tui::clear(219, 15, 1);

    bool ok = true;
    ok &= measure("text field, form loop", master, seconds, [] {
        tui::Tstring field;
        field.init(10, 5, 30, 0);
        field.preset("waiting");
        field.get_form_input();
    });
    ok &= measure("number field, form loop", master, seconds, [] {
        tui::Tnumeral field;
        field.init(10, 7, 4, 0);
        field.preset("1234");
        field.get_form_input();
    });
    ok &= measure("menu", master, seconds, [] {
        static const char items[3][tui::Tmenu::itemwidth] = {"", "First", "Second"};
        tui::Tmenu menu;
        menu.init(2, items, 20, 10, 22, 15, 1, 14, 5, 1, 8);
        menu.show();
    });
    ok &= measure("date field", master, seconds, [] {
        tui::Tdate field;
        field.init(10, 9);
        field.get_input();
    });

    pc::setmachine(nullptr);
    stop = true;
    reader.join();
    return ok ? 0 : 1;
}
