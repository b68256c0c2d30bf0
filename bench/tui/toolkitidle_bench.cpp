// CPU used by the toolkit's own key loops while they wait for a key on the
// terminal form (a pseudo-terminal): a text field's form loop (which polls and
// rests a display frame between polls), a number field's form loop (which also
// redraws its number on every step), the menu and the date field (which block
// in getch). Each wait lasts the given number of seconds (5 unless told), then
// Enter ends it. Goal: under 1 % of one core.
#include "TUI.h"
#include "terminal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

double cpuseconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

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
    std::thread typist([master, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (::write(master, "\r", 1) != 1) std::abort();
    });
    double cpu0 = cpuseconds();
    auto t0 = std::chrono::steady_clock::now();
    wait();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    typist.join();
    double cpu = cpuseconds() - cpu0;
    double share = 100 * cpu / wall;
    std::printf("%-34s %6.2f s waited, %7.4f s CPU, %6.3f %% of one core (%s)\n", what, wall, cpu,
                share, share < 1 ? "goal met" : "goal NOT met");
    return share < 1;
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
