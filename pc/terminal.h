// The terminal form of the PC: the text page shown on the controlling terminal (/dev/tty) in raw
// mode on the alternate screen, keys and mouse read from it, the bell for the speaker, a timer
// thread for the timer interrupt. The terminal is put back as it was on exit, on the usual
// termination signals and on a crash.
#pragma once

#include "framepacer.h"
#include "keydecoder.h"
#include "machine.h"
#include "presenter.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace pc {

// The message a terminal smaller than the page gets instead of the page, as the lines to show
// on a terminal of width x height cells: wrapped at blanks to the width, at most height lines.
// A size ("80 x 25", this terminal's) is kept on one line while it fits, so it is never shown
// cut; a word wider than the terminal is cut into lines, but a number never is: the message
// ends before it.
std::vector<std::string> toosmalltext(int width, int height);
// The offer a terminal one row short of the page (at least 80 x 24) gets when the program starts:
// the page can be shown scrolled, Enter takes that, any other key leaves. Wrapped as above.
std::vector<std::string> shortoffertext(int width, int height);

class Terminal : public Machine {
  public:
    using clock = std::chrono::steady_clock;
    // How long a lone Esc waits for a following byte; ESCDELAY (milliseconds, the curses
    // convention) changes it.
    static constexpr auto defaultescdelay = std::chrono::milliseconds(25);
    static constexpr auto pollsleep = std::chrono::milliseconds(10);

    explicit Terminal(int fd);
    ~Terminal() override;

    std::uint32_t ticks() override;
    std::uint8_t shiftstate() override;
    void waitretrace() override;
    void waitticks(std::uint32_t n) override;
    void delay(unsigned ms) override;
    int kbhit() override;
    int getch() override;
    void waitinput() override;
    void speaker(unsigned hz) override;
    void installtimer(void (*callback)(), double hz) override;
    void removetimer() override;

  private:
    // Reads what the terminal sent, waiting at most until the deadline (or not at all); returns
    // early once a key is in the buffer or the mouse reported something.
    void pump(clock::time_point deadline);
    // What came from the terminal: a key for the program (or the offer's or the notice's
    // answer), or a mouse report on the page, which sets moved.
    void take(const KeyEvent& e, bool& moved);
    void queue(const KeyEvent& e);               // into the keyboard buffer
    void sleepuntil(clock::time_point deadline); // gathering input on the way
    void present();
    // Looks at the terminal's size and shows the page, the offer or the notice accordingly.
    void checksize();
    void showlines(const std::vector<std::string>& lines);
    // A key while the offer or the notice is up: Enter on the offer shows the page scrolled;
    // anything else leaves.
    void answer(const KeyEvent& e);
    // Ends the program from the offer or the notice: the terminal is given back, stderr says
    // why, and the status is 1; nothing is saved (no exit handlers run).
    [[noreturn]] void leave();
    void writeall(const std::string& s);
    std::int64_t nowms() const;
    std::int64_t absticks(clock::time_point t) const;
    clock::time_point momentoftick(std::int64_t tick) const;
    bool headalt() const { return !keys.empty() && keys.front().alt; }

    int fd;
    Presenter presenter;
    KeyDecoder decoder;
    std::deque<KeyByte> keys;
    AltEmulation alt;
    clock::time_point start;
    std::int64_t dayoffsetus; // local time of day at start
    FramePacer pacer;
    std::uint64_t arrivals = 0; // keys queued and mouse reports, ever
    clock::time_point escdeadline{};
    std::chrono::milliseconds escdelay = defaultescdelay;
    // What the terminal shows: the page (scrolled when viewrows is short of the page), the offer
    // of a scrolled page, or the notice of a terminal too small.
    enum class Showing { page, offer, notice };
    Showing showing = Showing::page;
    int viewrows = rows;
    int width = 0, height = 0; // the terminal's size, 0 when not known
    bool started = false;      // the constructor is done: a short terminal now simply scrolls
    bool pointerseen = false;
    std::atomic<bool> speakeron{false};
    std::atomic<std::int64_t> lastbellms{-1000};
    std::thread timer;
    std::atomic<bool> timerstop{false};
};

} // namespace pc
