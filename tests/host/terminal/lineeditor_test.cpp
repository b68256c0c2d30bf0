#include "lineeditor.h"

#include "host.h"

#include <gtest/gtest.h>

using namespace host;

namespace {
using Echo = LineEditor::Echo;

Key ch(unsigned char c) {
    return Key{Key::Char, c};
}

// Types text (Backspace as '\b', Ctrl-U as 0x15) and returns the echo.
std::vector<Echo> type(LineEditor& e, const std::string& text) {
    std::vector<Echo> echo;
    for (unsigned char c : text) {
        if (c == '\b')
            e.key(Key{Key::Backspace}, echo);
        else if (c == 0x15)
            e.key(Key{Key::KillLine}, echo);
        else
            e.key(ch(c), echo);
    }
    return echo;
}

std::string shown(const std::vector<Echo>& echo) {
    std::string s;
    for (auto& e : echo) {
        if (e.kind == Echo::Put) s += static_cast<char>(e.ch);
        if (e.kind == Echo::Erase && !s.empty()) s.pop_back();
    }
    return s;
}
} // namespace

TEST(LineEditor, ModesAreAppliedAsTypedAndStored) {
    struct Case {
        int maxlen, mode;
        std::string typed, stored, echoed;
    } cases[] = {
        {20, askmode_plain, "john smith", "john smith", "john smith"},
        {20, askmode_capitalise, "john van-der smith", "John Van-Der Smith", "John Van-Der Smith"},
        {20, askmode_upper, "abc \x81\x87", "ABC \x9A\x80", "ABC \x9A\x80"},
        {10, askmode_password, "secret", "secret", "******"},
        {10, askmode_password | askmode_upper, "secret", "SECRET", "******"},
        {5, askmode_plain, "abcdefgh", "abcde", "abcde"},   // at most maxlen
        {10, askmode_plain, "abx\bc", "abc", "abc"},        // Backspace
        {10, askmode_capitalise, "ab\b\b\bcd", "Cd", "Cd"}, // past the start
        {10, askmode_plain, "abc\x15xy", "xy", "xy"},       // line kill
        {0, askmode_plain, "abc", "", ""},
    };
    for (auto& c : cases) {
        LineEditor e(c.maxlen, c.mode);
        auto echo = type(e, c.typed);
        EXPECT_EQ(e.text(), c.stored) << c.typed;
        EXPECT_EQ(shown(echo), c.echoed) << c.typed;
        EXPECT_FALSE(e.done());
    }
}

TEST(LineEditor, RefusesWhatCannotGoIn) {
    LineEditor e(3, askmode_plain);
    std::vector<Echo> echo;
    e.key(Key{Key::Backspace}, echo); // nothing to erase
    e.key(Key{Key::Refused}, echo);
    e.key(ch(0x1B), echo); // a control byte never enters the line
    e.key(ch(0x07), echo);
    e.key(ch(0x7F), echo);
    for (unsigned char c : std::string("abcd"))
        e.key(ch(c), echo);
    ASSERT_EQ(echo.size(), 9u);
    for (int i : {0, 1, 2, 3, 4, 8})
        EXPECT_EQ(echo[static_cast<std::size_t>(i)].kind, Echo::Refuse) << i;
    EXPECT_EQ(e.text(), "abc");
}

TEST(LineEditor, AFloodKeepsTheLineAtItsMaximumAndTheLineStillEdits) {
    LineEditor e(20, askmode_plain);
    std::vector<Echo> echo;
    std::string flood;
    for (int i = 0; i < 100000; ++i)
        flood += static_cast<char>('a' + i % 26);
    for (unsigned char c : flood) {
        echo.clear();
        e.key(ch(c), echo);
    }
    EXPECT_EQ(e.text(), flood.substr(0, 20));
    // Past the maximum a key gives one refusal, nothing more.
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].kind, Echo::Refuse);
    type(e, "\b\bok");
    e.key(Key{Key::Enter}, echo);
    EXPECT_TRUE(e.done());
    EXPECT_EQ(e.text(), flood.substr(0, 18) + "ok");
}

TEST(LineEditor, EnterEndsTheLineAndLaterKeysAreIgnored) {
    LineEditor e(10, askmode_plain);
    std::vector<Echo> echo;
    type(e, "ok");
    e.key(Key{Key::Enter}, echo);
    EXPECT_TRUE(e.done());
    e.key(ch('x'), echo);
    EXPECT_TRUE(echo.empty());
    EXPECT_EQ(e.text(), "ok");
}
