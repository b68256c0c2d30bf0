// What the entry-field tests share: the key bytes and scan codes they type,
// a script of them, the beeps heard and a row marked so that any write shows.
#pragma once

#include "headless.h"
#include "pc.h"

#include <cstdint>
#include <vector>

namespace fieldscript {

// Key bytes.
constexpr int backspace = 8;
constexpr int tabkey = 9;
constexpr int enter = 13;
constexpr int esc = 27;
// Scan codes of extended keys.
constexpr int home = 71;
constexpr int up = 72;
constexpr int pgup = 73;
constexpr int left = 75;
constexpr int right = 77;
constexpr int endkey = 79;
constexpr int down = 80;
constexpr int del = 83;

// Each beep starts with a 440 Hz tone.
inline int beeps(const pc::Headless& h) {
    int n = 0;
    for (const auto& c : h.speakerlog())
        if (c.hz == 440) ++n;
    return n;
}

// Fills a row with dots in black on grey, so that any write shows.
inline void mark(int row) {
    std::uint8_t* page = pc::textpage();
    for (int col = 0; col < pc::columns; ++col) {
        page[((row - 1) * pc::columns + col) * 2] = '.';
        page[((row - 1) * pc::columns + col) * 2 + 1] = 0x70;
    }
}

// Types a script: a key byte, or an extended key given as -scan.
inline void play(pc::Headless& h, const std::vector<int>& keys) {
    for (int k : keys) {
        if (k < 0)
            h.extkey(-k);
        else
            h.key(k);
    }
}

} // namespace fieldscript
