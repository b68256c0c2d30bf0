// The sound queue: notes played on the speaker by a timer handler running
// about 500 times a second while the program goes on working, and random
// background noise while the queue is idle.
#include "TUI.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tui {

SoundEntry background[soundqueuesize];
std::int16_t topindex = 0;
std::int16_t backindex = 0;
std::int16_t backduration = 0;
std::int16_t sound_in_queue = 0;
std::atomic<std::int16_t> back_sound{0};
std::atomic<std::int16_t> frequency{0};
std::int16_t insound = 0;
std::int16_t tickcount = 0;
void (*oldint8)() = nullptr;

namespace {

// Every 27th interrupt the handler that ran before is called, so that the
// system's own timer work goes on at about its normal rate.
constexpr int chainevery = 27;

// The handler held off while the queue is changed: the foreground's adding
// and dropping must not interleave with the handler's taking of an entry.
struct HandlerHeldOff {
    HandlerHeldOff() { pc::disableinterrupts(); }
    ~HandlerHeldOff() { pc::enableinterrupts(); }
    HandlerHeldOff(const HandlerHeldOff&) = delete;
    HandlerHeldOff& operator=(const HandlerHeldOff&) = delete;
};

// Adds an entry; the caller holds the handler off.
int append(int hz, int duration) {
    if (topindex >= soundqueuesize) return -1;
    if (duration < 0) duration = 0;
    background[topindex].duration = static_cast<std::uint16_t>(duration);
    background[topindex].frequency = static_cast<std::uint16_t>(hz);
    ++topindex;
    sound_in_queue = 1;
    return 0;
}

} // namespace

void init_sound() {
    backduration = 5;
    randomize();
    topindex = 0;
    backindex = 0;
    insound = 0;
    back_sound = 0;
    // There is no handler of the system's to chain to here: the stand-in's
    // clock runs on by itself.
    oldint8 = nullptr;
    // The stand-in swaps the handler and sets the rate with interrupts
    // masked, as the timer reprogramming needs.
    pc::installtimer(soundsystem, soundtimerhz);
}

void restore_sound() {
    // The handler is removed before the speaker goes off: the other way round, an interrupt in
    // between could start the next note and leave it sounding after the sound system is gone.
    pc::removetimer();
    pc::nosound();
}

void soundsystem() {
    if (insound == 0) {
        insound = 1;
        if (backduration != 0) {
            --backduration;
        } else if (sound_in_queue) {
            const SoundEntry& e = background[backindex];
            backduration = static_cast<std::int16_t>(e.duration);
            ++backindex;
            pc::sound(e.frequency);
            if (backindex == topindex) {
                sound_in_queue = 0;
                topindex = 0;
                backindex = 0;
            }
        } else if (back_sound) {
            int hz = random(frequency);
            pc::sound(hz > 0 ? static_cast<unsigned>(hz) : 0u);
        }
        insound = 0;
    }
    if (++tickcount >= chainevery) {
        tickcount = 0;
        if (oldint8) oldint8();
    }
}

int submit_sound(int hz, int duration) {
    HandlerHeldOff held;
    return append(hz, duration);
}

void empty_sound_queue() {
    HandlerHeldOff held;
    sound_in_queue = 0;
    std::memset(background, 0, sizeof background);
    topindex = 0;
    backindex = 0;
    append(40000, 1);
}

SoundQ::SoundQ() {
    init_sound();
    speed_factor = 1.0f;
}

SoundQ::~SoundQ() {
    restore_sound();
}

int SoundQ::play(int hz, int duration) {
    // Durations are 16-bit words; a product outside them (or not a number) is
    // kept to them rather than converted out of range.
    float product = static_cast<float>(duration) * speed_factor;
    if (!(product >= 0.0f)) product = 0.0f;
    if (product > 65535.0f) product = 65535.0f;
    return submit_sound(hz, static_cast<int>(product));
}

void randomize() {
    std::srand(static_cast<unsigned>(std::time(nullptr)) & 0xFFFFu);
}

int random(int n) {
    // The standard generator's next value brought to 0..32767.
    const long long r =
        static_cast<long long>(std::rand()) * 32768 / (static_cast<long long>(RAND_MAX) + 1);
    return static_cast<int>(static_cast<long long>(n) * r / 32768);
}

} // namespace tui
