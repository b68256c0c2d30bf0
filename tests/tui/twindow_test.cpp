// Windows on the headless PC: frame, title, shadow (with its cells carried
// into neighbouring rows), interior, the saved screen area, the sideways
// opening, dividers and text written inside.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t marked = 0x70;

// A page of dots in 0x70 so that every write shows.
void markpage() {
    std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell) {
        page[cell * 2] = '.';
        page[cell * 2 + 1] = marked;
    }
}

std::vector<std::uint8_t> snapshot() {
    const std::uint8_t* page = pc::textpage();
    return {page, page + pc::pagebytes};
}

class TwindowTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    void SetUp() override {
        tui::the_mouse = tui::Mcursor{};
        markpage();
    }
    std::uint8_t ch(int x, int y) const { return h.charat(x, y); }
    std::uint8_t at(int x, int y) const { return h.attrat(x, y); }
};

TEST_F(TwindowTest, SizeOfTheSaveArea) {
    struct Case {
        int x, y, x1, y1, shad, size;
    };
    for (Case c : {Case{2, 2, 79, 7, 1, 1120}, Case{2, 2, 79, 7, 0, 936},
                   Case{20, 10, 42, 18, 1, 10 * 25 * 2}, Case{1, 2, 79, 24, 1, 24 * 81 * 2},
                   Case{5, 5, 5, 5, 0, 2}}) {
        tui::Twindow w;
        w.init(c.x, c.y, c.x1, c.y1, 15, 1, c.shad, 8);
        EXPECT_EQ(w.issize(), c.size) << c.x << "," << c.y << "-" << c.x1 << "," << c.y1;
        EXPECT_EQ(w.isshown(), 0);
        EXPECT_EQ(w.istitle(), 0);
        EXPECT_EQ(w.getborder(), 0);
        EXPECT_EQ(w.savearea(), nullptr);
    }
}

TEST_F(TwindowTest, SingleFrameInteriorAndRestore) {
    const auto before = snapshot();
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    w.show();
    EXPECT_EQ(w.isshown(), 1);
    ASSERT_NE(w.savearea(), nullptr);
    EXPECT_EQ(ch(10, 5), 0xDA);
    EXPECT_EQ(ch(30, 5), 0xBF);
    EXPECT_EQ(ch(10, 10), 0xC0);
    EXPECT_EQ(ch(30, 10), 0xD9);
    for (int col = 11; col <= 29; ++col) {
        EXPECT_EQ(ch(col, 5), 0xC4) << col;
        EXPECT_EQ(ch(col, 10), 0xC4) << col;
    }
    for (int row = 6; row <= 9; ++row) {
        EXPECT_EQ(ch(10, row), 0xB3);
        EXPECT_EQ(ch(30, row), 0xB3);
        EXPECT_EQ(h.textat(11, row, 19), std::string(19, ' '));
        EXPECT_EQ(at(11, row) >> 4, 1);
    }
    EXPECT_EQ(at(10, 5), 0x1F);
    EXPECT_EQ(at(30, 10), 0x1F);
    // Nothing outside the frame, no shadow.
    EXPECT_EQ(ch(9, 6), '.');
    EXPECT_EQ(at(8, 6), marked);
    EXPECT_EQ(ch(31, 5), '.');
    EXPECT_EQ(ch(10, 11), '.');
    // The console is left as it was, but for its background colour.
    EXPECT_EQ(h.console().left, 1);
    EXPECT_EQ(h.console().right, 80);
    EXPECT_EQ(h.console().bottom, 25);
    EXPECT_EQ(h.console().attr >> 4, 1);

    w.hide();
    EXPECT_EQ(w.isshown(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_NE(w.savearea(), nullptr); // still held: a second hide writes it again
    tui::printat(12, 7, 7, 0, "scribble");
    w.hide();
    EXPECT_EQ(snapshot(), before);
    w.elim();
    EXPECT_EQ(w.savearea(), nullptr);
    tui::printat(12, 7, 7, 0, "scribble");
    w.hide(); // no area: the screen stays
    EXPECT_EQ(h.textat(12, 7, 8), "scribble");
}

TEST_F(TwindowTest, DoubleFrameOnlyForBorderTypeOne) {
    struct Case {
        int type;
        unsigned char ul, hz, ur, vt, ll, lr;
    };
    for (Case c :
         {Case{0, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9}, Case{1, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
          Case{2, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9}}) {
        tui::Twindow w;
        w.init(10, 5, 20, 8, 15, 1, 0, 8);
        w.setborder(c.type);
        EXPECT_EQ(w.getstyle(), c.type);
        w.show();
        EXPECT_EQ(ch(10, 5), c.ul) << c.type;
        EXPECT_EQ(ch(15, 5), c.hz) << c.type;
        EXPECT_EQ(ch(20, 5), c.ur) << c.type;
        EXPECT_EQ(ch(10, 6), c.vt) << c.type;
        EXPECT_EQ(ch(20, 7), c.vt) << c.type;
        EXPECT_EQ(ch(10, 8), c.ll) << c.type;
        EXPECT_EQ(ch(20, 8), c.lr) << c.type;
        EXPECT_EQ(tui::upperleft, c.ul);
        w.elim();
    }
}

TEST_F(TwindowTest, TitleLetIntoTheTopLine) {
    tui::Twindow w;
    w.init(20, 10, 42, 18, 15, 1, 0, 8);
    w.title("Main Menu");
    EXPECT_EQ(w.istitle(), 1);
    EXPECT_EQ(ch(21, 10), '.'); // no redraw until the next paint
    w.show();
    EXPECT_EQ(ch(20, 10), 0xDA);
    for (int col = 21; col <= 23; ++col)
        EXPECT_EQ(ch(col, 10), 0xC4);
    EXPECT_EQ(ch(24, 10), 0xB4);
    EXPECT_EQ(h.textat(25, 10, 9), "Main Menu");
    EXPECT_EQ(at(25, 10), 0x1F);
    EXPECT_EQ(ch(34, 10), 0xC3);
    for (int col = 35; col <= 41; ++col)
        EXPECT_EQ(ch(col, 10), 0xC4);
    EXPECT_EQ(ch(42, 10), 0xBF);

    w.setborder(1);
    w.border();
    EXPECT_EQ(ch(24, 10), 0xB5);
    EXPECT_EQ(ch(34, 10), 0xC6);

    w.title("");
    EXPECT_EQ(w.istitle(), 0);
    w.border();
    for (int col = 21; col <= 41; ++col)
        EXPECT_EQ(ch(col, 10), 0xCD) << col;
}

TEST_F(TwindowTest, LongTitlesAreKeptWholeAndRunOverTheFrame) {
    tui::Twindow w;
    w.init(10, 5, 20, 8, 15, 1, 0, 8);
    w.setborder(1);
    w.title("Orvanel Internal.");
    EXPECT_STREQ(w.gettitle(), "Orvanel Internal.");
    EXPECT_EQ(w.getborder(), 1);
    EXPECT_EQ(w.issize(), 4 * 11 * 2);
    w.show();
    // The whole title from column 15, over the right frame line: only the
    // corner, painted after it, stands in its column 20.
    EXPECT_EQ(ch(14, 5), 0xB5);
    EXPECT_EQ(h.textat(15, 5, 5), "Orvan");
    EXPECT_EQ(ch(20, 5), 0xBB);
    EXPECT_EQ(h.textat(21, 5, 11), "l Internal.");
    EXPECT_EQ(at(21, 5), 0x1F);
    EXPECT_EQ(ch(32, 5), 0xC6);
    EXPECT_EQ(ch(33, 5), '.');
    EXPECT_EQ(at(33, 5), marked);
    // The rows below keep their frame.
    EXPECT_EQ(ch(20, 6), 0xBA);
    EXPECT_EQ(ch(21, 6), '.');

    // A title longer than the page is wide is cut there, and nothing else of
    // the window changes.
    std::string huge(200, 'T');
    w.title(huge.c_str());
    EXPECT_EQ(std::strlen(w.gettitle()), static_cast<std::size_t>(tui::Twindow::titlecapacity));
    EXPECT_EQ(w.istitle(), 1);
    EXPECT_EQ(w.getborder(), 1);
    EXPECT_EQ(w.isshown(), 1);
    EXPECT_EQ(w.issize(), 4 * 11 * 2);
    EXPECT_EQ(w.isx1(), 20);
}

TEST_F(TwindowTest, ATitleRunsOverTheFrameButNeverPastThePage) {
    // The top line from the window's left column to column 80, as
    // '[' upper left, '-' line, '<' and '>' the title's marks, ']' upper
    // right, '.' a cell left alone, letters the title ("abc..." as set).
    struct Case {
        const char* name;
        int x, x1;
        int length; // of the title set
        std::string line;
    } cases[] = {
        {"as wide as the editor's window, longer than 31", 1, 79, 60,
         "[---<abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh>------------]."},
        {"the widest a window of the page holds", 1, 80, 80,
         "[---<abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv]"},
        {"exactly room for it", 20, 35, 9, "[---<abcdefghi>]" + std::string(45, '.')},
        {"one character short of room: the corner takes its mark's place", 20, 34, 9,
         "[---<abcdefghi]" + std::string(46, '.')},
        {"over the right frame line: the corner stands in the title", 10, 15, 9,
         "[---<]bcdefghi>" + std::string(56, '.')},
        {"over the frame as far as the page", 60, 65, 40, "[---<]bcdefghijklmno>"},
        {"a frame past the page: cut by the page", 70, 95, 40, "[---<abcde>"},
        {"not one character fits on the page", 76, 90, 9, "[----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markpage();
        tui::Twindow w;
        w.init(c.x, 3, c.x1, 8, 15, 1, 0, 8);
        std::string text;
        for (int i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        w.title(text.c_str());
        EXPECT_STREQ(w.gettitle(), text.c_str()) << "stored whole";
        w.border();
        std::string line;
        for (int col = c.x; col <= 80; ++col) {
            const std::uint8_t got = ch(col, 3);
            switch (got) {
            case 0xDA: line += '['; break;
            case 0xC4: line += '-'; break;
            case 0xB4: line += '<'; break;
            case 0xC3: line += '>'; break;
            case 0xBF: line += ']'; break;
            default: line += static_cast<char>(got); break;
            }
        }
        EXPECT_EQ(line, c.line);
        for (int col = c.x + 5; col <= 80; ++col)
            if (ch(col, 3) >= 'a' && ch(col, 3) <= 'z') {
                EXPECT_EQ(at(col, 3), 0x1F) << col;
            }
        // Nothing of the title on the next row.
        for (int col = 1; col <= 80; ++col)
            EXPECT_TRUE(ch(col, 4) < 'a' || ch(col, 4) > 'z') << "row 4, column " << col;
    }
}

TEST_F(TwindowTest, ShadowCarriedIntoTheRowsAbove) {
    // (2, 2)-(79, 7): the shadow's column 0 is the last column of the row above.
    tui::Twindow w;
    w.init(2, 2, 79, 7, 15, 1, 1, 8);
    EXPECT_EQ(w.issize(), 1120);
    w.show();
    for (int row = 3; row <= 7; ++row) {
        EXPECT_EQ(at(1, row), 8) << row;
        EXPECT_EQ(ch(1, row), '.') << row; // the character stays visible
    }
    EXPECT_EQ(at(1, 2), marked);
    for (int row = 2; row <= 6; ++row)
        EXPECT_EQ(at(80, row), 8) << row;
    EXPECT_EQ(at(80, 7), 8); // the bottom shadow's column 0
    EXPECT_EQ(at(80, 8), marked);
    for (int col = 1; col <= 77; ++col)
        EXPECT_EQ(at(col, 8), 8) << col;
    EXPECT_EQ(at(78, 8), marked);
    EXPECT_EQ(ch(40, 8), '.');

    // The saved rectangle starts at column 0: nothing was saved, and hiding
    // leaves the window on the screen.
    const auto shown = snapshot();
    w.hide();
    EXPECT_EQ(w.isshown(), 0);
    EXPECT_EQ(snapshot(), shown);
}

TEST_F(TwindowTest, FullHeightShadowFallsOnColumnsSeventyNineAndEighty) {
    tui::Twindow w;
    w.init(1, 2, 79, 24, 15, 1, 1, 8);
    w.show();
    for (int row = 2; row <= 24; ++row) {
        EXPECT_EQ(at(79, row), 8) << row;
        EXPECT_EQ(at(80, row), 8) << row;
    }
    EXPECT_EQ(ch(79, 10), 0xB3); // the right frame line, now dark grey on black
    for (int col = 1; col <= 77; ++col)
        EXPECT_EQ(at(col, 25), 8) << col;
    EXPECT_EQ(at(78, 25), marked);
    EXPECT_EQ(at(80, 25), marked);
    EXPECT_EQ(at(79, 1), marked);
}

TEST_F(TwindowTest, NothingPastTheLastCell) {
    // A shadowed frame whose bottom line is row 25: its shadow row would be
    // row 26; a frame partly below the screen likewise.
    tui::Twindow w;
    w.init(10, 20, 30, 25, 15, 1, 1, 8);
    w.show();
    EXPECT_EQ(ch(10, 25), 0xC0);
    EXPECT_EQ(ch(30, 25), 0xD9);
    EXPECT_EQ(at(8, 25), 8);
    for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(at(col, 1), marked) << col;

    tui::Twindow low;
    low.init(40, 23, 60, 30, 15, 1, 1, 8);
    low.show();
    EXPECT_EQ(ch(40, 23), 0xDA);
    EXPECT_EQ(ch(40, 25), 0xB3);
    for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(at(col, 1), marked) << col;
    const auto shown = snapshot();
    low.hide(); // off the screen: not saved, not restored
    EXPECT_EQ(snapshot(), shown);
}

TEST_F(TwindowTest, AnAreaNotTakenIsNeverWrittenBack) {
    // Saved off the screen (the shadow row below row 25), then set up again on
    // the screen with a rectangle of the same size: the area holds no copy of
    // the screen, so hiding must not paint it.
    tui::Twindow w;
    w.init(10, 20, 30, 25, 15, 1, 1, 8);
    w.show();
    w.init(10, 19, 30, 24, 15, 1, 1, 8);
    const auto before = snapshot();
    w.hide();
    EXPECT_EQ(snapshot(), before);

    // A rectangle turned inside out gets no area at all.
    tui::Twindow inside;
    inside.init(30, 5, 20, 10, 15, 1, 1, 8);
    inside.show();
    EXPECT_EQ(inside.savearea(), nullptr);
    const auto painted = snapshot();
    inside.hide();
    EXPECT_EQ(snapshot(), painted);
}

TEST_F(TwindowTest, ShowingAgainTakesAFreshArea) {
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    const auto before = snapshot();
    w.show();
    w.show(); // saves the window itself now
    w.hide();
    EXPECT_EQ(ch(10, 5), 0xDA);
    w.elim();
    // A window shown again after hiding restores what is under it then.
    w.show();
    w.hide();
    EXPECT_EQ(ch(10, 5), 0xDA);
    markpage();
    w.show();
    w.hide();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TwindowTest, ZoomOpensFromTheMiddleOneFrameAStep) {
    struct Case {
        int x, y, x1, y1, steps;
    };
    for (Case c : {Case{2, 2, 79, 7, 37}, Case{2, 21, 79, 24, 37}, Case{10, 5, 13, 8, 1},
                   Case{10, 5, 11, 8, 1}, Case{10, 5, 20, 8, 4}, Case{10, 5, 19, 8, 3}}) {
        markpage();
        tui::Twindow shown;
        shown.init(c.x, c.y, c.x1, c.y1, 15, 1, 1, 8);
        shown.show();
        const auto full = snapshot();

        markpage();
        tui::Twindow w;
        w.init(c.x, c.y, c.x1, c.y1, 15, 1, 1, 8);
        long frames = h.frames();
        w.zoom();
        EXPECT_EQ(h.frames() - frames, c.steps) << c.x << "-" << c.x1;
        EXPECT_EQ(w.isshown(), 1);
        EXPECT_EQ(w.isx(), c.x);
        EXPECT_EQ(w.isx1(), c.x1);
        // The last step is the window at full size.
        EXPECT_EQ(snapshot(), full) << c.x << "-" << c.x1;
    }
}

TEST_F(TwindowTest, ZoomSavesTheScreenBeforeItsFirstStep) {
    tui::Twindow w;
    w.init(10, 5, 40, 12, 15, 1, 0, 8);
    const auto before = snapshot();
    w.zoom();
    w.hide();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TwindowTest, ColourChanges) {
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    w.show();
    w.wprintat(1, 1, 14, 1, "text");
    EXPECT_EQ(h.textat(11, 6, 4), "text");
    w.cfgd(12);
    EXPECT_EQ(w.getfgd(), 12);
    EXPECT_EQ(at(10, 5), 0x1C);
    EXPECT_EQ(h.textat(11, 6, 4), "text"); // the interior stays
    w.cbgd(4);
    EXPECT_EQ(w.getbgd(), 4);
    EXPECT_EQ(h.textat(11, 6, 4), "    "); // cleared again
    EXPECT_EQ(at(11, 6) >> 4, 4);
    EXPECT_EQ(at(10, 5), 0x1C); // the frame keeps its colours until painted
}

TEST_F(TwindowTest, DividersAndTheirJunctions) {
    struct Case {
        int orientation, style, bordertype;
        unsigned char line, first, last;
    };
    for (Case c : {Case{0, 0, 0, 0xC4, 0xC3, 0xB4}, Case{0, 0, 1, 0xC4, 0xC7, 0xB6},
                   Case{0, 1, 0, 0xCD, 0xC6, 0xB5}, Case{0, 1, 1, 0xCD, 0xCC, 0xB9},
                   Case{1, 0, 0, 0xB3, 0xC2, 0xC1}, Case{1, 0, 1, 0xB3, 0xD1, 0xCF},
                   Case{1, 2, 0, 0xBA, 0xD2, 0xD0}, Case{1, 1, 2, 0xBA, 0xCB, 0xCA},
                   Case{0, 0, 2, 0xC4, 0xC7, 0xB6}}) {
        markpage();
        tui::Twindow w;
        w.init(2, 2, 79, 7, 15, 1, 0, 8);
        w.setborder(c.bordertype);
        w.show();
        w.divider(c.orientation, c.style, 2);
        std::string what = std::to_string(c.orientation) + "/" + std::to_string(c.style) + "/" +
                           std::to_string(c.bordertype);
        if (c.orientation == 0) {
            EXPECT_EQ(ch(2, 4), c.first) << what;
            for (int col = 3; col <= 78; ++col)
                ASSERT_EQ(ch(col, 4), c.line) << what << col;
            EXPECT_EQ(ch(79, 4), c.last) << what;
            EXPECT_EQ(at(40, 4), 0x1F);
        } else {
            EXPECT_EQ(ch(4, 2), c.first) << what;
            for (int row = 3; row <= 6; ++row)
                ASSERT_EQ(ch(4, row), c.line) << what << row;
            EXPECT_EQ(ch(4, 7), c.last) << what;
        }
    }
}

TEST_F(TwindowTest, DividerOnTheTopLineAndUnknownOrientations) {
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    w.show();
    const auto shown = snapshot();
    w.divider(2, 0, 1);
    w.divider(-1, 0, 1);
    EXPECT_EQ(snapshot(), shown);
    w.divider(0, 0, 0);
    EXPECT_EQ(ch(10, 5), 0xC3);
    EXPECT_EQ(ch(30, 5), 0xB4);
}

TEST_F(TwindowTest, TextInsideTheWindow) {
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    w.show();
    w.wprintat(1, 1, 14, 1, "first");
    EXPECT_EQ(h.textat(11, 6, 5), "first");
    EXPECT_EQ(at(11, 6), 0x1E);
    // Centred: x + (x1 - x) / 2 - length / 2.
    struct Case {
        const char* text;
        int column;
    };
    for (Case c : {Case{"abcd", 18}, Case{"abc", 19}, Case{"", 20}, Case{"x", 20}}) {
        w.wprintc(3, 14, 1, "                   ");
        w.wprintc(3, 14, 1, c.text);
        EXPECT_EQ(h.textat(c.column, 8, static_cast<int>(std::strlen(c.text))), c.text);
    }
    tui::Twindow odd;
    odd.init(10, 5, 31, 10, 15, 1, 0, 8);
    odd.show();
    odd.wprintc(2, 14, 1, "ab");
    EXPECT_EQ(h.textat(19, 7, 2), "ab"); // (31 - 10) / 2 = 10, less 1
}

TEST_F(TwindowTest, PointerHiddenAroundEveryPaint) {
    tui::the_mouse.show();
    ASSERT_EQ(tui::the_mouse.visible, 1);
    tui::Twindow w;
    w.init(10, 5, 30, 10, 15, 1, 0, 8);
    std::size_t calls = h.mousecalls().size();
    w.show();
    w.wprintat(1, 1, 7, 1, "x");
    w.divider(0, 0, 2);
    w.hide();
    std::vector<int> got(h.mousecalls().begin() + static_cast<long>(calls), h.mousecalls().end());
    EXPECT_EQ(got, (std::vector<int>{2, 1, 2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(tui::the_mouse.visible, 1);
    // border() alone leaves the pointer alone.
    calls = h.mousecalls().size();
    w.border();
    EXPECT_EQ(h.mousecalls().size(), calls);
}

} // namespace

// The frame painter's globals are the toolkit's, declared in TUI.h: a
// program can see the page the last paint wrote to, where the painter's
// counter stopped and the console window kept while the interior was cleared.
TEST_F(TwindowTest, ThePaintersGlobalsAreDeclaredAndSet) {
    tui::screen = nullptr;
    tui::count = 0;
    pc::window(3, 4, 60, 20);
    tui::Twindow w;
    w.init(10, 5, 30, 12, 15, 1, 0, 8);
    w.show();
    EXPECT_EQ(tui::screen, pc::textpage());
    // The last loop of a frame without a shadow is the bottom line's,
    // which stops one column past the last horizontal cell.
    EXPECT_EQ(tui::count, 30);
    EXPECT_EQ(tui::ti.winleft, 3);
    EXPECT_EQ(tui::ti.wintop, 4);
    EXPECT_EQ(tui::ti.winright, 60);
    EXPECT_EQ(tui::ti.winbottom, 20);
    w.elim();
    pc::window(1, 1, 80, 25);
}
