// The headless PC for tests: the same text page and BIOS data as the terminal, keys from a
// script, a virtual clock, a frame counter, a record of the speaker and a timer fired on demand.
// Everything is deterministic. Make it current with pc::useheadless().
#pragma once

#include "machine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// One change of the speaker: the new frequency (0 when switched off) and when it happened.
struct SpeakerChange {
    unsigned hz;
    std::uint32_t tick; // BIOS tick count at the change
    std::int64_t ms;    // virtual milliseconds since the machine was made
};

class Headless : public Machine {
  public:
    // Virtual time spent by a kbhit that finds nothing, by a read of the shift state while Alt
    // shows held or while the script is empty, and by one retrace wait.
    static constexpr std::int64_t pollus = 10000;
    static constexpr std::int64_t shiftreadus = 1000;
    static constexpr std::int64_t frameus = 1000000 / 70;

    Headless();

    // --- Key script, read by kbhit/getch in order.
    void key(int ch);              // one key byte (0..255)
    void extkey(int scan);         // an extended key: 0, then the scan code
    void altkey(char letter);      // Alt + letter or digit: 0 + its scan code, Alt shown held
    void altscan(int scan);        // Alt + any key given by its scan code (Alt shown held)
    void text(std::string_view s); // every byte as a key
    void pause(unsigned ms);       // the following keys arrive only after this virtual time
    // Runs f when the program first looks for a key after the keys before it were read: a test
    // changes the world (a file's mode, say) in the middle of a run.
    void then(std::function<void()> f);
    std::size_t keyswaiting() const;  // bytes still in the script
    void setshift(std::uint8_t bits); // physically held shift keys (bits 0-3 of 0040:0017)
    // After this much virtual time with the script used up, waiting for a key throws
    // ScriptEnded (10 virtual minutes unless changed).
    void setidlelimit(std::int64_t ms) { idlelimitus = ms * 1000; }

    // --- Clock.
    void settime(std::int64_t msofday); // local time of day now (starts at 10:00:00)
    void advance(std::int64_t ms);      // let virtual time pass
    std::int64_t nowms() const { return elapsedus / 1000; }
    std::int64_t nowus() const { return elapsedus; }
    long frames() const { return framecount; } // retrace waits so far

    // --- Speaker.
    const std::vector<SpeakerChange>& speakerlog() const { return speakerchanges; }
    void clearspeakerlog() { speakerchanges.clear(); }

    // --- Timer: runs the installed callback n times now (as n timer interrupts), each with the
    // interrupt lock held; none while the calling thread has interrupts masked. Returns how many
    // ran.
    int firetimer(int n);
    bool timerinstalled() const { return timercallback != nullptr; }
    double timerrate() const { return timerhz; }

    // --- Mouse: the driver's view of the hardware, in driver pixels.
    void setmousepresent(bool present) { mousedrv.present = present; }
    void movemouse(int x, int y) { pointerevent(x, y, mousedrv.buttons); }
    void pressbuttons(int buttons) { pointerevent(mousedrv.x, mousedrv.y, buttons); }
    const std::vector<int>& mousecalls() const { return mouselog; } // functions requested

    // --- Page and console.
    void setvideomode(std::uint8_t m) { mode = m; }
    std::uint8_t charat(int x, int y) const; // screen cell (1-based) in the current mode
    std::uint8_t attrat(int x, int y) const;
    std::string rowtext(int y) const; // the characters of row y, as bytes
    std::string textat(int x, int y, int n) const;
    const Console& console() const { return con; }

    // --- The form's part.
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
    void mouserequest(int function) override { mouselog.push_back(function); }

  private:
    struct Scripted {
        KeyByte k;
        std::int64_t pauseus = -1;      // >= 0: not a key but a pause
        std::function<void()> action{}; // run when the pause is over
    };
    void pass(std::int64_t us); // advance virtual time
    void idle(std::int64_t us); // time passing while waiting for keys
    void tonextframe();         // virtual time runs on to the next whole frame
    bool keyready(); // the head of the script is a key (pauses that are over are dropped)
    bool headalt() const;
    KeyByte take();
    void append(const Scripted& s);
    std::int64_t absticks() const;

    std::deque<Scripted> script;
    AltEmulation alt;
    std::uint8_t physicalshift = 0;
    std::int64_t elapsedus = 0;
    std::int64_t dayoffsetus = 10LL * 3600 * 1000000; // time of day when elapsed was 0
    std::int64_t pauseuntil = -1;
    std::int64_t idlesince = -1; // virtual time when the script was found used up
    std::int64_t idlelimitus = 10LL * 60 * 1000000;
    long framecount = 0;
    std::vector<SpeakerChange> speakerchanges;
    void (*timercallback)() = nullptr;
    double timerhz = 0;
    std::vector<int> mouselog;
};

// Makes a fresh headless machine current and returns it.
Headless& useheadless();

} // namespace pc
