// The terminal form of the PC.
#include "terminal.h"
#include "toosmall.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pc {

namespace {

// What the signal handlers need, kept where they can reach it without locks.
int ttyfd = -1;
struct termios savedmode;
volatile std::sig_atomic_t active = 0;
int wakepipe[2] = {-1, -1};

// Alternate screen, no autowrap (the presenter places every cell itself), mouse button and drag
// reports in SGR form.
const char setupseq[] = "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char restoreseq[] =
    "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

void writeraw(const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(ttyfd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Both are async-signal-safe: only write and tcsetattr.
void enterraw() {
    struct termios raw = savedmode;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // ISIG stays on: Ctrl+C ends the program, as Ctrl+C did on the PC, and Ctrl+Z suspends it.
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(ttyfd, TCSANOW, &raw);
    writeraw(setupseq, sizeof setupseq - 1);
    active = 1;
}

void restoreterminal() {
    if (!active) return;
    active = 0;
    writeraw(restoreseq, sizeof restoreseq - 1);
    tcsetattr(ttyfd, TCSANOW, &savedmode);
}

void wake(char why) {
    if (wakepipe[1] >= 0) {
        ssize_t ignored = ::write(wakepipe[1], &why, 1);
        (void)ignored;
    }
}

void ondeath(int sig) {
    restoreterminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onstop(int sig) {
    bool wasactive = active;
    restoreterminal();
    std::signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // blocked while its handler runs
    std::raise(sig);                          // stops here until continued
    // Continued: take the terminal again and redraw it whole.
    std::signal(sig, onstop);
    if (!wasactive) return;
    enterraw();
    wake('c');
}

void onresize(int) {
    wake('w');
}

void installhandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = ondeath;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onstop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onresize;
    sigaction(SIGWINCH, &sa, nullptr);
}

constexpr std::int64_t dayus = 86400LL * 1000000;

} // namespace

std::vector<std::string> toosmalltext(int width, int height) {
    return text::toosmalltext(width, height, columns, rows, "This program needs a terminal",
                              "Please make it larger, or press a key to leave.");
}

std::vector<std::string> shortoffertext(int width, int height) {
    return text::toosmalltext(
        width, height, columns, rows, "This program needs a terminal",
        "It can run on this one with the page scrolled, one of its rows out of view, the row of "
        "the cursor always shown. Press Enter for that, or any other key to leave.");
}

std::unique_ptr<Machine> openterminal() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !isatty(fd)) {
        // The program's own name first: it may run where other output is.
        std::fprintf(stderr, "%s: needs a terminal, and cannot open /dev/tty: %s\n",
                     program_invocation_short_name, std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
    return std::make_unique<Terminal>(fd);
}

Terminal::Terminal(int fd)
    : fd(fd), presenter([] {
          const char* ct = std::getenv("COLORTERM");
          bool truecolor =
              ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
          return truecolor ? ColourDepth::truecolor : ColourDepth::sixteen;
      }()),
      start(clock::now()) {
    // The BIOS count runs from local midnight: take the time of day once, then the steady clock.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    time_t secs = now.tv_sec;
    localtime_r(&secs, &local);
    dayoffsetus =
        ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000 + now.tv_nsec / 1000;
    if (const char* e = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long ms = std::strtol(e, &end, 10);
        if (end != e && *end == 0 && ms >= 0 && ms <= 5000)
            escdelay = std::chrono::milliseconds(ms);
    }

    ttyfd = fd;
    tcgetattr(fd, &savedmode);
    if (pipe2(wakepipe, O_CLOEXEC | O_NONBLOCK) != 0) wakepipe[0] = wakepipe[1] = -1;
    installhandlers();
    static bool registered = false;
    if (!registered) std::atexit(restoreterminal);
    registered = true;
    enterraw();
    checksize();
    // Offer or notice: nothing of the program is shown until the sysop has answered the one or
    // the window has grown.
    while (showing != Showing::page)
        pump(clock::now() + std::chrono::hours(24));
    started = true;
}

Terminal::~Terminal() {
    removetimer();
    restoreterminal();
    if (wakepipe[0] >= 0) {
        ::close(wakepipe[0]);
        ::close(wakepipe[1]);
        wakepipe[0] = wakepipe[1] = -1;
    }
    ::close(fd);
    ttyfd = -1;
}

std::int64_t Terminal::nowms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
}

std::int64_t Terminal::absticks(clock::time_point t) const {
    std::int64_t us =
        dayoffsetus + std::chrono::duration_cast<std::chrono::microseconds>(t - start).count();
    return us / dayus * ticksperday + us % dayus * ticksperday / dayus;
}

Terminal::clock::time_point Terminal::momentoftick(std::int64_t tick) const {
    std::int64_t days = tick / ticksperday, rest = tick % ticksperday;
    std::int64_t us = days * dayus + (rest * dayus + ticksperday - 1) / ticksperday - dayoffsetus;
    return start + std::chrono::microseconds(us);
}

std::uint32_t Terminal::ticks() {
    return static_cast<std::uint32_t>(absticks(clock::now()) % ticksperday);
}

void Terminal::writeall(const std::string& s) {
    const char* p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pf {
                fd, POLLOUT, 0
            };
            ::poll(&pf, 1, 100);
            continue;
        }
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Terminal::checksize() {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        // Size unknown: assume it fits.
        width = height = 0;
        showing = Showing::page;
        viewrows = rows;
        presenter.invalidate();
        return;
    }
    width = ws.ws_col;
    height = ws.ws_row;
    const bool wide = width >= columns;
    if (wide && height >= rows) {
        showing = Showing::page;
        viewrows = rows;
    } else if (wide && height == rows - 1) {
        // At the start the sysop is asked first; once the program runs, a window one row short
        // of the page simply shows it scrolled.
        showing = started ? Showing::page : Showing::offer;
        viewrows = rows - 1;
    } else {
        showing = Showing::notice;
    }
    if (showing == Showing::offer) showlines(shortoffertext(width, height));
    if (showing == Showing::notice) showlines(toosmalltext(width, height));
    presenter.invalidate();
}

void Terminal::showlines(const std::vector<std::string>& lines) {
    // Each line put in place: the terminal does not wrap (autowrap is off) and must not scroll
    // the start of the message away.
    std::string msg = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    for (std::size_t i = 0; i < lines.size(); ++i)
        msg += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
    writeall(msg);
}

void Terminal::answer(const KeyEvent& e) {
    // (The offer was made with viewrows one row short already: checksize.)
    if (showing == Showing::offer && e.ch == '\r') {
        showing = Showing::page;
        presenter.invalidate();
        return;
    }
    leave();
}

void Terminal::leave() {
    restoreterminal();
    std::fprintf(stderr,
                 "%s: the terminal is %d x %d; the page needs %d x %d (or %d x %d, scrolled)\n",
                 program_invocation_short_name, width, height, columns, rows, columns, rows - 1);
    std::_Exit(EXIT_FAILURE);
}

void Terminal::present() {
    if (showing != Showing::page) return;
    Picture p;
    p.page = page;
    int cx = con.left + con.curx - 1, cy = con.top + con.cury - 1;
    p.cursorshown = cursorshown() && cx >= 1 && cx <= columns && cy >= 1 && cy <= rows;
    p.cursorx = cx;
    p.cursory = cy;
    p.blockcursor = cursorend - cursorstart >= 3;
    if (pointerseen && pointershown()) {
        p.pointerx = pointercolumn();
        p.pointery = pointerrow();
    }
    p.windowrows = viewrows;
    std::string out = presenter.frame(p);
    if (!out.empty()) writeall(out);
}

void Terminal::queue(const KeyEvent& e) {
    bool wasempty = keys.empty();
    if (e.ch) {
        keys.push_back({e.ch, e.alt});
    } else {
        keys.push_back({0, e.alt});
        keys.push_back({e.scan, e.alt});
    }
    if (wasempty) alt.headchanged(headalt(), nowms());
    ++arrivals;
}

void Terminal::take(const KeyEvent& e, bool& moved) {
    if (e.kind == KeyEvent::pointer) {
        // The offer and the notice take no mouse; the page may be scrolled.
        if (showing != Showing::page) return;
        pointerseen = moved = true;
        ++arrivals;
        pointerevent((e.column - 1) * 8, (e.row - 1 + presenter.viewtop() - 1) * 8, e.buttons);
        return;
    }
    // While the offer or the notice is up a key answers it and is not the program's.
    if (showing != Showing::page) {
        answer(e);
        return;
    }
    queue(e);
}

void Terminal::pump(clock::time_point deadline) {
    const Showing before = showing;
    for (;;) {
        auto now = clock::now();
        auto until = deadline;
        if (decoder.pending()) {
            if (now >= escdeadline) {
                std::vector<KeyEvent> ev;
                decoder.timeout(ev);
                bool moved = false; // (a timeout gives keys only)
                for (const auto& e : ev)
                    take(e, moved);
                if (!keys.empty() || showing != before) return;
                continue;
            }
            until = std::min(until, escdeadline);
        }
        int timeout = 0;
        if (until > now)
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1);
        struct pollfd pf[2] = {{fd, POLLIN, 0}, {wakepipe[0], POLLIN, 0}};
        int n = ::poll(pf, wakepipe[0] >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR) return;
        if (n <= 0) {
            if (decoder.pending() && clock::now() >= escdeadline) continue;
            if (clock::now() >= deadline) return;
            continue;
        }
        if (wakepipe[0] >= 0 && (pf[1].revents & POLLIN)) {
            char why[64];
            ssize_t r;
            while ((r = ::read(wakepipe[0], why, sizeof why)) > 0)
                for (ssize_t i = 0; i < r; ++i) {
                    if (why[i] == 'w' || why[i] == 'c') {
                        checksize();
                        present();
                    }
                    if (why[i] == 'b') writeall("\a");
                }
        }
        if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t r = ::read(fd, buf, sizeof buf);
            if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal is gone: end as a hang-up ends a program.
                restoreterminal();
                std::signal(SIGHUP, SIG_DFL);
                std::raise(SIGHUP);
                std::_Exit(EXIT_FAILURE);
            }
            std::vector<KeyEvent> ev;
            for (ssize_t i = 0; i < r; ++i)
                decoder.feed(static_cast<std::uint8_t>(buf[i]), ev);
            if (decoder.pending()) escdeadline = clock::now() + escdelay;
            bool moved = false;
            for (const auto& e : ev)
                take(e, moved);
            if (moved) {
                present(); // the pointer follows the mouse even while nothing else runs
                return;
            }
        }
        if (!keys.empty() || showing != before || clock::now() >= deadline) return;
    }
}

void Terminal::sleepuntil(clock::time_point deadline) {
    while (clock::now() < deadline)
        pump(deadline);
}

std::uint8_t Terminal::shiftstate() {
    pump(clock::now());
    bool held = alt.held(headalt(), nowms());
    if (held) {
        // A loop that waits for Alt to be let go sleeps a little on every look.
        present();
        pump(clock::now() + std::chrono::milliseconds(1));
    }
    return held ? 0x08 : 0;
}

void Terminal::waitretrace() {
    const auto now = clock::now();
    const auto due = pacer.next(now);
    if (due <= now)
        pump(now); // at once: only the input already there is gathered
    else
        sleepuntil(due);
    present();
}

void Terminal::waitticks(std::uint32_t n) {
    present();
    sleepuntil(momentoftick(absticks(clock::now()) + n));
}

void Terminal::delay(unsigned ms) {
    present();
    sleepuntil(clock::now() + std::chrono::milliseconds(ms));
}

int Terminal::kbhit() {
    pump(clock::now());
    if (!keys.empty()) return 1;
    present();
    pump(clock::now() + pollsleep);
    return keys.empty() ? 0 : 1;
}

void Terminal::waitinput() {
    present();
    const std::uint64_t seen = arrivals;
    for (;;) {
        if (arrivals != seen) return;
        // Nothing to wait for but input, unless a key waits while Alt shows held: then until Alt
        // counts as let go. (A lone Esc's timeout is pump's.)
        auto until = clock::now() + std::chrono::hours(24);
        if (!keys.empty()) {
            if (!alt.held(headalt(), nowms())) return;
            until = start + std::chrono::milliseconds(alt.heldtill(headalt()));
        }
        pump(until);
    }
}

int Terminal::getch() {
    while (keys.empty())
        waitinput();
    KeyByte k = keys.front();
    keys.pop_front();
    alt.read(k, nowms());
    alt.headchanged(headalt(), nowms());
    return k.byte;
}

void Terminal::speaker(unsigned hz) {
    // A terminal has no speaker: each tone that starts rings the bell, at most a few a second.
    bool was = speakeron.exchange(hz != 0);
    if (!hz || was) return;
    std::int64_t now = nowms();
    if (now - lastbellms.load() < 150) return;
    lastbellms = now;
    wake('b'); // written by the thread that reads the terminal, between frames
}

void Terminal::installtimer(void (*callback)(), double hz) {
    removetimer();
    if (!callback || hz <= 0) return;
    timerstop = false;
    timer = std::thread([this, callback, hz] {
        auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / hz));
        auto next = clock::now();
        while (!timerstop) {
            next += period;
            auto now = clock::now();
            if (next < now - 10 * period) next = now; // suspended: do not catch up in a burst
            std::this_thread::sleep_until(next);
            if (timerstop) break;
            runinterrupt(callback, &timerstop);
        }
    });
}

void Terminal::removetimer() {
    if (!timer.joinable()) return;
    timerstop = true;
    timer.join();
}

} // namespace pc
