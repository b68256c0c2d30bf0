#include "charsetprobe.h"

#include "casetable.h"

#include <gtest/gtest.h>

using namespace host;

namespace {
struct Found {
    int column;
    std::string kept;
    bool operator==(const Found&) const = default;
};
void PrintTo(const Found& f, std::ostream* os) {
    *os << "column " << f.column << ", kept " << ::testing::PrintToString(f.kept);
}
} // namespace

TEST(CharsetProbe, PicksTheAnswerOutOfWhatComesAndKeepsTheRest) {
    const TestCase<std::string, Found> cases[] = {
        {"\x1b[12;2R", {2, ""}},
        {"\x1b[1;3R", {3, ""}},
        {"ab\x1b[1;3Rcd", {3, "abcd"}}, // typed around the answer
        // Only the first answer counts; what follows is the caller's.
        {"\x1b[1;2R\x1b[1;3R", {2, "\x1b[1;3R"}},
        // Keys and other reports are no answer, and are kept whole.
        {"\x1b[A", {0, "\x1b[A"}},
        {"\x1b[1;5C", {0, "\x1b[1;5C"}},
        {"\x1b[?1;2c", {0, "\x1b[?1;2c"}},
        {"\x1b[?1;2R", {0, "\x1b[?1;2R"}},
        {"\x1bOP", {0, "\x1bOP"}},
        {"\x1b\x1b[5;2R", {2, "\x1b"}}, // a lone ESC before the answer
        {"\x1b[5\x1b[5;2R", {2, "\x1b[5"}},
        // Not a report of a column.
        {"\x1b[;2R", {0, "\x1b[;2R"}},
        {"\x1b[5;R", {0, "\x1b[5;R"}},
        {"\x1b[5;0R", {0, "\x1b[5;0R"}},
        {"\x1b[123456;2R", {0, "\x1b[123456;2R"}},
        // Cut off at the deadline: the caller's.
        {"x\x1b[5;2", {0, "x\x1b[5;2"}},
    };
    for (const auto& c : cases) {
        // Every way of splitting it over two reads gives the same.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            CharsetProbe p;
            p.feed(c.input.substr(0, cut));
            p.feed(c.input.substr(cut));
            p.expire();
            expectcase(Found{p.column(), p.kept()}, c);
        }
    }
}

TEST(CharsetProbe, TheVerdictAndWhatBlanksTheProbe) {
    struct Case {
        std::string answer;
        Charset charset;
        std::string cleanup;
    } cases[] = {
        {"\x1b[3;2R", Charset::utf8, "\r \r"},   // one cell written
        {"\x1b[3;3R", Charset::cp437, "\r  \r"}, // two glyphs
        {"\x1b[3;1R", Charset::cp437, "\r  \r"}, // a terminal that showed nothing
        {"", Charset::cp437, "\r  \r"},          // no answer: an old BBS client
    };
    for (const auto& c : cases) {
        CharsetProbe p;
        p.feed(c.answer);
        p.expire();
        EXPECT_EQ(p.answered(), !c.answer.empty()) << c.answer;
        EXPECT_EQ(p.verdict(), c.charset) << c.answer;
        EXPECT_EQ(p.cleanup(), c.cleanup) << c.answer;
    }
    // The request: CR, U+00E9 in UTF-8, the cursor position request.
    EXPECT_EQ(CharsetProbe::request, "\r\xC3\xA9\x1b[6n");
}

TEST(CharsetProbe, AFloodKeepsOnlyTheFirstBytesAndTheAnswerIsStillFound) {
    // More than the cap before the answer, and more after it: the first
    // keptlimit bytes are kept in order, the answer is still picked out.
    std::string flood;
    for (std::size_t i = 0; flood.size() < 3 * CharsetProbe::keptlimit; ++i)
        flood += static_cast<char>('a' + i % 26);
    for (const std::string& after : {std::string(), flood}) {
        CharsetProbe p;
        p.feed(flood);
        p.feed("\x1b[7;2R" + after);
        p.expire();
        EXPECT_EQ(p.column(), 2);
        EXPECT_EQ(p.kept(), flood.substr(0, CharsetProbe::keptlimit));
    }
    // A sequence that turns out no answer is kept as far as it fits; the
    // answer after it still counts.
    CharsetProbe p;
    p.feed(std::string(CharsetProbe::keptlimit - 2, 'x'));
    p.feed("\x1b[5\x1b[5;3R");
    EXPECT_EQ(p.column(), 3);
    EXPECT_EQ(p.kept(), std::string(CharsetProbe::keptlimit - 2, 'x') + "\x1b[");
}
