// The presenter's output, fed to a real terminal emulator, shows the page: characters (CP437
// with the control-code glyphs) and colours (16 colours with bright backgrounds, or truecolor),
// after any sequence of changes; only what changed is sent.
#include "cp437.h"
#include "presenter.h"
#include "sgr.h"
#include "vtscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

struct Page {
    std::uint8_t b[pc::pagebytes];
    Page() {
        for (int i = 0; i < pc::pagebytes; i += 2) {
            b[i] = ' ';
            b[i + 1] = 0x07;
        }
    }
    void put(int x, int y, std::uint8_t ch, std::uint8_t a) {
        b[((y - 1) * 80 + x - 1) * 2] = ch;
        b[((y - 1) * 80 + x - 1) * 2 + 1] = a;
    }
};

// Compares every cell the emulator shows with the picture; returns the first difference.
std::string differences(const VtScreen& vt, const pc::Picture& p, pc::ColourDepth depth) {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            int cell = ((y - 1) * 80 + x - 1) * 2;
            std::uint8_t ch = p.page[cell], a = p.page[cell + 1];
            if (x == p.pointerx && y == p.pointery) a ^= 0x77;
            VTermScreenCell c = vt.cell(x, y);
            std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + ": ";
            if (vt.character(x, y) != text::glyph(ch))
                return where + "character " + std::to_string(vt.character(x, y)) + " for byte " +
                       std::to_string(ch);
            if (c.width != 1) return where + "width " + std::to_string(c.width);
            if (depth == pc::ColourDepth::sixteen) {
                if (VtScreen::indexed(c.fg) != (a & 15) || VtScreen::indexed(c.bg) != (a >> 4))
                    return where + "colours " + std::to_string(VtScreen::indexed(c.fg)) + "/" +
                           std::to_string(VtScreen::indexed(c.bg)) + " for attribute " +
                           std::to_string(a);
            } else if (VtScreen::rgb(c.fg) != text::vgargb(a & 15) ||
                       VtScreen::rgb(c.bg) != text::vgargb(a >> 4)) {
                return where + "truecolor for attribute " + std::to_string(a);
            }
            if (c.attrs.bold || c.attrs.blink || c.attrs.reverse || c.attrs.underline)
                return where + "extra attributes";
        }
    if (vt.cursorvisible != p.cursorshown) return "cursor visibility";
    if (p.cursorshown && (vt.cursorx() != p.cursorx || vt.cursory() != p.cursory))
        return "cursor at " + std::to_string(vt.cursorx()) + "," + std::to_string(vt.cursory());
    return "";
}

class Differential : public ::testing::TestWithParam<pc::ColourDepth> {};

TEST_P(Differential, AnySequenceOfChangesShowsThePage) {
    const pc::ColourDepth depth = GetParam();
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Page page;
    pc::Presenter presenter(depth);
    VtScreen vt;
    pc::Picture pic;
    pic.page = page.b;
    for (int frame = 0; frame < 400; ++frame) {
        switch (pick(0, 9)) {
        case 0: // a whole new page of anything
            for (auto& byte : page.b)
                byte = static_cast<std::uint8_t>(pick(0, 255));
            break;
        case 1: // a row of text in one colour
        {
            int y = pick(1, 25), x = pick(1, 80), n = pick(1, 80);
            auto a = static_cast<std::uint8_t>(pick(0, 255));
            for (int i = 0; i < n && x + i <= 80; ++i)
                page.put(x + i, y, static_cast<std::uint8_t>(pick(32, 126)), a);
            break;
        }
        case 2: // colours only, characters stay
            for (int i = 0, n = pick(1, 200); i < n; ++i)
                page.b[pick(0, 1999) * 2 + 1] = static_cast<std::uint8_t>(pick(0, 255));
            break;
        case 3: // control-code glyphs and the top half of the code page
            for (int i = 0, n = pick(1, 30); i < n; ++i)
                page.put(pick(1, 80), pick(1, 25),
                         static_cast<std::uint8_t>(pick(0, 1) ? pick(0, 31) : pick(127, 255)),
                         static_cast<std::uint8_t>(pick(0, 255)));
            break;
        case 4: // the mouse pointer moves, appears or goes
            pic.pointerx = pick(0, 80);
            pic.pointery = pic.pointerx ? pick(1, 25) : 0;
            break;
        case 5: // the cursor
            pic.cursorshown = pick(0, 1);
            pic.cursorx = pick(1, 80);
            pic.cursory = pick(1, 25);
            pic.blockcursor = pick(0, 3) == 0;
            break;
        case 6: // the terminal was resized or resumed
            presenter.invalidate();
            break;
        default: // a few cells here and there, often in the last column
            for (int i = 0, n = pick(1, 8); i < n; ++i)
                page.put(pick(0, 1) ? 80 : pick(1, 80), pick(1, 25),
                         static_cast<std::uint8_t>(pick(0, 255)),
                         static_cast<std::uint8_t>(pick(0, 255)));
        }
        vt.feed(presenter.frame(pic));
        std::string d = differences(vt, pic, depth);
        ASSERT_EQ(d, "") << "after frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Differential,
                         ::testing::Values(pc::ColourDepth::sixteen, pc::ColourDepth::truecolor),
                         [](const auto& info) {
                             return info.param == pc::ColourDepth::sixteen ? "sixteen"
                                                                           : "truecolor";
                         });

TEST(Presenter, SendsNothingWhenNothingChangedAndLittleForOneCell) {
    Page page;
    pc::Presenter presenter;
    VtScreen vt;
    pc::Picture pic;
    pic.page = page.b;
    vt.feed(presenter.frame(pic));
    EXPECT_EQ(presenter.frame(pic), "");
    page.put(40, 12, 'X', 0x1E);
    std::string out = presenter.frame(pic);
    EXPECT_LE(out.size(), 20u) << out;
    vt.feed(out);
    EXPECT_EQ(differences(vt, pic, pc::ColourDepth::sixteen), "");
    EXPECT_EQ(presenter.frame(pic), "");
}

TEST(Presenter, MovesTheShortestWay) {
    Page page;
    pc::Presenter presenter;
    pc::Picture pic;
    pic.page = page.b;
    presenter.frame(pic);
    struct Move {
        int x1, y1, x2, y2;
        const char* between; // what goes between the two characters
    } moves[] = {
        {10, 5, 12, 5, " "},        // one unchanged blank in the same colours: rewritten
        {10, 5, 30, 5, "\x1b[19C"}, // further along the row
        {30, 5, 1, 6, "\n\r"},      // the start of the next row
        {30, 5, 30, 6, "\n\b"},     // straight down (after the write the cursor is one right)
        {40, 5, 3, 9, "\x1b[9;3H"}, // elsewhere
    };
    for (const Move& m : moves) {
        page.put(m.x1, m.y1, 'P', 0x07);
        page.put(m.x2, m.y2, 'Q', 0x07);
        std::string out = presenter.frame(pic);
        std::size_t p = out.find('P'), q = out.find('Q');
        ASSERT_NE(p, std::string::npos);
        ASSERT_NE(q, std::string::npos);
        EXPECT_EQ(out.substr(p + 1, q - p - 1), m.between) << out;
        page.put(m.x1, m.y1, ' ', 0x07);
        page.put(m.x2, m.y2, ' ', 0x07);
        presenter.frame(pic);
    }
}

TEST(Presenter, ColoursAreSentOnlyWhenTheyChange) {
    Page page;
    for (int x = 1; x <= 80; ++x)
        page.put(x, 3, 'a', 0x1E);
    pc::Presenter presenter;
    pc::Picture pic;
    pic.page = page.b;
    presenter.frame(pic);
    for (int x = 1; x <= 80; ++x)
        page.put(x, 3, 'b', 0x1E);
    std::string out = presenter.frame(pic);
    EXPECT_EQ(out.find("m"), out.rfind("m")) << "one colour change for one row: " << out;
    EXPECT_NE(out.find(std::string(80, 'b')), std::string::npos) << out;
}

TEST(Presenter, BrightBackgroundsAndSwappedColourOrder) {
    Page page;
    page.put(1, 1, 'A', 0xC9); // light blue on light red
    page.put(2, 1, 'B', 0x14); // red on blue
    pc::Presenter presenter;
    VtScreen vt;
    pc::Picture pic;
    pic.page = page.b;
    std::string out = presenter.frame(pic);
    EXPECT_NE(out.find("94;101m"), std::string::npos) << out;
    EXPECT_NE(out.find("31;44m"), std::string::npos) << out;
    vt.feed(out);
    EXPECT_EQ(differences(vt, pic, pc::ColourDepth::sixteen), "");
}

TEST(Presenter, ControlCodesShowTheirGlyphs) {
    Page page;
    page.put(1, 1, 0x01, 0x07);
    page.put(2, 1, 0x03, 0x07);
    page.put(3, 1, 0x1B, 0x07);
    page.put(4, 1, 0x7F, 0x07);
    page.put(5, 1, 0xC9, 0x07);
    pc::Presenter presenter;
    VtScreen vt;
    pc::Picture pic;
    pic.page = page.b;
    vt.feed(presenter.frame(pic));
    EXPECT_EQ(vt.character(1, 1), U'\u263A');
    EXPECT_EQ(vt.character(2, 1), U'\u2665');
    EXPECT_EQ(vt.character(3, 1), U'\u2190');
    EXPECT_EQ(vt.character(4, 1), U'\u2302');
    EXPECT_EQ(vt.character(5, 1), U'\u2554');
}

TEST(Presenter, PointerIsTheCellWithItsColoursInverted) {
    Page page;
    page.put(10, 5, 'm', 0x1E);
    pc::Presenter presenter;
    VtScreen vt;
    pc::Picture pic;
    pic.page = page.b;
    pic.pointerx = 10;
    pic.pointery = 5;
    vt.feed(presenter.frame(pic));
    VTermScreenCell c = vt.cell(10, 5);
    EXPECT_EQ(VtScreen::indexed(c.fg), 0x9); // 0x1E ^ 0x77 = 0x69
    EXPECT_EQ(VtScreen::indexed(c.bg), 0x6);
    pic.pointerx = 11;
    vt.feed(presenter.frame(pic));
    EXPECT_EQ(VtScreen::indexed(vt.cell(10, 5).fg), 0xE) << "the old cell is put back";
}

// A window one row short of the page: 24 of its 25 rows, scrolled as little as shows the
// cursor's row, read back from a terminal emulator of 24 rows after each step.
TEST(Presenter, AWindowARowShortShowsThePageScrolledToTheCursorsRow) {
    Page page;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            page.put(x, y, static_cast<std::uint8_t>('A' + y - 1), static_cast<std::uint8_t>(y));
    struct Step {
        const char* name;
        bool cursorshown;
        int cursorx, cursory;
        int pointery; // 0: no pointer (at column 7)
        int top;      // the page's row on the emulator's first row
    } steps[] = {
        {"no cursor: from the top", false, 1, 1, 0, 1},
        {"the cursor on the last row brings it into view", true, 5, 25, 0, 2},
        {"a cursor in view moves nothing", true, 9, 10, 0, 2},
        {"a hidden cursor leaves the view where it is", false, 1, 1, 25, 2},
        {"the cursor on the first row", true, 1, 1, 0, 1},
        {"the pointer on a row out of view is not drawn", false, 1, 1, 25, 1},
        {"the pointer on the last row in view", true, 80, 24, 24, 1},
        {"and back down", true, 80, 25, 25, 2},
    };
    pc::Presenter presenter;
    VtScreen vt(80, 24);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        pc::Picture pic;
        pic.page = page.b;
        pic.windowrows = 24;
        pic.cursorshown = step.cursorshown;
        pic.cursorx = step.cursorx;
        pic.cursory = step.cursory;
        if (step.pointery != 0) {
            pic.pointerx = 7;
            pic.pointery = step.pointery;
        }
        const std::string out = presenter.frame(pic);
        vt.feed(out);
        EXPECT_EQ(presenter.viewtop(), step.top);
        for (int r = 1; r <= 24; ++r) {
            const int y = step.top + r - 1;
            EXPECT_EQ(vt.rowtext(r), std::string(80, static_cast<char>('A' + y - 1))) << r;
            for (int x = 1; x <= 80; ++x) {
                const int want = x == 7 && y == step.pointery ? y ^ 0x77 : y;
                const VTermScreenCell c = vt.cell(x, r);
                ASSERT_EQ(VtScreen::indexed(c.fg), want & 15) << x << "," << r;
                ASSERT_EQ(VtScreen::indexed(c.bg), want >> 4) << x << "," << r;
            }
        }
        EXPECT_EQ(vt.cursorvisible, step.cursorshown);
        if (step.cursorshown) {
            EXPECT_EQ(vt.cursorx(), step.cursorx);
            EXPECT_EQ(vt.cursory(), step.cursory - step.top + 1);
        }
    }
    // The whole page again in a window of 25 rows: from the top.
    pc::Picture pic;
    pic.page = page.b;
    presenter.invalidate();
    VtScreen whole;
    whole.feed(presenter.frame(pic));
    EXPECT_EQ(presenter.viewtop(), 1);
    EXPECT_EQ(whole.rowtext(25), std::string(80, 'Y'));
}

} // namespace
