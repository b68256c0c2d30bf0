// The headless PC: scripted keys, a virtual clock and a record of what the speaker did.
#include "headless.h"

#include "keydecoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pc {

namespace {
constexpr std::int64_t dayus = 86400LL * 1000000;

// The BIOS tick count that belongs to a moment given in microseconds since a midnight.
std::int64_t tickat(std::int64_t us) {
    return us / dayus * ticksperday + us % dayus * ticksperday / dayus;
}

// The first moment (microseconds since the same midnight) at which the tick count reaches t.
std::int64_t momentoftick(std::int64_t t) {
    std::int64_t days = t / ticksperday, rest = t % ticksperday;
    return days * dayus + (rest * dayus + ticksperday - 1) / ticksperday;
}

} // namespace

Headless::Headless() = default;

void Headless::append(const Scripted& s) {
    bool wasempty = script.empty();
    script.push_back(s);
    idlesince = -1;
    if (wasempty) alt.headchanged(headalt(), nowms());
}

void Headless::key(int ch) {
    append({{static_cast<std::uint8_t>(ch), false}});
}

void Headless::extkey(int scan) {
    append({{0, false}});
    append({{static_cast<std::uint8_t>(scan), false}});
}

void Headless::altkey(char letter) {
    int scan = altscancode(letter);
    if (scan < 0)
        throw std::invalid_argument("altkey takes a letter, a digit or a punctuation key");
    altscan(scan);
}

void Headless::altscan(int scan) {
    append({{0, true}});
    append({{static_cast<std::uint8_t>(scan), true}});
}

void Headless::text(std::string_view s) {
    for (char c : s)
        key(static_cast<std::uint8_t>(c));
}

void Headless::pause(unsigned ms) {
    Scripted s;
    s.pauseus = static_cast<std::int64_t>(ms) * 1000;
    append(s);
}

void Headless::then(std::function<void()> f) {
    Scripted s;
    s.pauseus = 0;
    s.action = std::move(f);
    append(s);
}

std::size_t Headless::keyswaiting() const {
    return static_cast<std::size_t>(std::count_if(script.begin(), script.end(),
                                                  [](const Scripted& s) { return s.pauseus < 0; }));
}

void Headless::setshift(std::uint8_t bits) {
    physicalshift = bits & 0x0F;
}

void Headless::settime(std::int64_t msofday) {
    dayoffsetus = ((msofday * 1000 - elapsedus) % dayus + dayus) % dayus;
}

void Headless::advance(std::int64_t ms) {
    pass(ms * 1000);
}

void Headless::pass(std::int64_t us) {
    if (us > 0) elapsedus += us;
}

void Headless::idle(std::int64_t us) {
    pass(us);
    if (!script.empty()) return;
    if (idlesince < 0) idlesince = elapsedus - us;
    if (elapsedus - idlesince >= idlelimitus) throw ScriptEnded();
}

bool Headless::headalt() const {
    return !script.empty() && script.front().pauseus < 0 && script.front().k.alt;
}

bool Headless::keyready() {
    while (!script.empty() && script.front().pauseus >= 0) {
        if (pauseuntil < 0) pauseuntil = elapsedus + script.front().pauseus;
        if (elapsedus < pauseuntil) return false;
        pauseuntil = -1;
        std::function<void()> action = std::move(script.front().action);
        script.pop_front();
        alt.headchanged(headalt(), nowms());
        if (action) action();
    }
    return !script.empty();
}

KeyByte Headless::take() {
    KeyByte k = script.front().k;
    script.pop_front();
    alt.read(k, nowms());
    alt.headchanged(headalt(), nowms());
    if (script.empty()) idlesince = elapsedus;
    return k;
}

std::int64_t Headless::absticks() const {
    return tickat(dayoffsetus + elapsedus);
}

std::uint32_t Headless::ticks() {
    return static_cast<std::uint32_t>(absticks() % ticksperday);
}

std::uint8_t Headless::shiftstate() {
    bool ready = keyready();
    bool held = alt.held(ready && headalt(), nowms());
    // A loop waiting for Alt to be let go, or polling with nothing left to read, moves time on.
    if (held)
        pass(shiftreadus);
    else if (script.empty())
        idle(shiftreadus);
    return static_cast<std::uint8_t>(physicalshift | (held ? 0x08 : 0));
}

void Headless::waitretrace() {
    ++framecount;
    tonextframe();
}

void Headless::tonextframe() {
    // The next retrace begins at the next whole frame of virtual time.
    std::int64_t next = (elapsedus / frameus + 1) * frameus;
    if (script.empty())
        idle(next - elapsedus);
    else
        pass(next - elapsedus);
}

void Headless::waitinput() {
    if (keyready() && !alt.held(headalt(), nowms())) return;
    // No events to sleep on: the loop that waits looks again at the next frame, as a loop that
    // rested a frame between looks did, so a script keeps its timing.
    tonextframe();
}

void Headless::waitticks(std::uint32_t n) {
    std::int64_t target = momentoftick(absticks() + n) - dayoffsetus;
    pass(target - elapsedus);
}

void Headless::delay(unsigned ms) {
    pass(static_cast<std::int64_t>(ms) * 1000);
}

int Headless::kbhit() {
    if (keyready()) return 1;
    idle(pollus);
    return keyready() ? 1 : 0;
}

int Headless::getch() {
    while (!keyready()) {
        if (script.empty()) {
            // Nothing can arrive any more: the wait would never end.
            if (idlesince < 0) idlesince = elapsedus;
            pass(idlesince + idlelimitus - elapsedus);
            throw ScriptEnded();
        } else {
            pass(
                std::max<std::int64_t>(pauseuntil - elapsedus, 1)); // sleep to the end of the pause
        }
    }
    return take().byte;
}

void Headless::speaker(unsigned hz) {
    speakerchanges.push_back({hz, ticks(), nowms()});
}

void Headless::installtimer(void (*callback)(), double hz) {
    MaskScope masked;
    timercallback = callback;
    timerhz = hz;
}

void Headless::removetimer() {
    MaskScope masked;
    timercallback = nullptr;
    timerhz = 0;
}

int Headless::firetimer(int n) {
    int ran = 0;
    for (int i = 0; i < n && timercallback && !interruptsmasked(); ++i) {
        runinterrupt(timercallback);
        ++ran;
    }
    return ran;
}

std::uint8_t Headless::charat(int x, int y) const {
    return page[((y - 1) * width() + x - 1) * 2];
}

std::uint8_t Headless::attrat(int x, int y) const {
    return page[((y - 1) * width() + x - 1) * 2 + 1];
}

std::string Headless::textat(int x, int y, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(charat(x + i, y));
    return s;
}

std::string Headless::rowtext(int y) const {
    return textat(1, y, width());
}

Headless& useheadless() {
    auto* h = new Headless();
    setmachine(h);
    return *h;
}

} // namespace pc
