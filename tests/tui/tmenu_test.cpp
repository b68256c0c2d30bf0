// Menus on the headless PC: layout of the items and the bar, Up and Down with
// wrap-around, Enter and Esc, keys that do nothing, and a second run.
#include "TUI.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int enter = 13;
constexpr int esc = 27;
constexpr int up = 72;
constexpr int down = 80;

void markpage() {
    std::uint8_t* page = pc::textpage();
    for (int cell = 0; cell < pc::columns * pc::rows; ++cell) {
        page[cell * 2] = '.';
        page[cell * 2 + 1] = 0x70;
    }
}

std::vector<std::uint8_t> snapshot() {
    const std::uint8_t* page = pc::textpage();
    return {page, page + pc::pagebytes};
}

// The main menu's seven items, read 1-based.
const char mainitems[8][80] = {
    "",         "Standard Questions", "Extra Questions", "BBS Information",
    "Messages", "Internal Texts",     "Options",         "Save and Exit"};

class TmenuTest : public ::testing::Test {
  protected:
    pc::Headless& h = pc::useheadless();
    tui::Tmenu menu;

    void SetUp() override {
        tui::the_mouse = tui::Mcursor{};
        markpage();
        menu.init(7, mainitems, 20, 10, 22, 15, 1, 14, 5, 1, 8);
    }
    // The row of the bar: the only item row in 14 on 5.
    int barrow() const {
        int found = 0;
        for (int row = 11; row <= 17; ++row)
            if (h.attrat(21, row) == 0x5E) {
                EXPECT_EQ(found, 0) << "two rows lit";
                found = row;
            }
        return found;
    }
};

TEST_F(TmenuTest, LayoutOfTheMainMenu) {
    h.key(esc);
    EXPECT_EQ(menu.show(), 0);
    EXPECT_EQ(h.charat(20, 10), 0xDA);
    EXPECT_EQ(h.charat(42, 10), 0xBF);
    EXPECT_EQ(h.charat(20, 18), 0xC0);
    EXPECT_EQ(h.charat(42, 18), 0xD9);
    EXPECT_EQ(h.charat(43, 10), '.');
    EXPECT_EQ(h.charat(20, 19), '.');
    for (int i = 1; i <= 7; ++i) {
        std::string item = mainitems[i];
        EXPECT_EQ(h.textat(21, 10 + i, static_cast<int>(item.size())), item) << i;
    }
    // The bar covers the 21 interior cells of the first item's row.
    for (int col = 21; col <= 41; ++col)
        EXPECT_EQ(h.attrat(col, 11), 0x5E) << col;
    EXPECT_EQ(h.attrat(20, 11), 0x1F);
    EXPECT_EQ(h.attrat(42, 11), 0x1F);
    EXPECT_EQ(h.attrat(21, 12), 0x1F);
    // The shadow, two columns to the left and one row below.
    EXPECT_EQ(h.attrat(18, 11), 8);
    EXPECT_EQ(h.attrat(19, 18), 8);
    EXPECT_EQ(h.attrat(40, 19), 8);
    EXPECT_EQ(h.attrat(41, 19), 0x70);
    EXPECT_EQ(menu.isshown(), 1);
}

TEST_F(TmenuTest, ArrowsMoveTheBarWithWrapAround) {
    struct Case {
        std::vector<int> scans;
        int choice;
    };
    for (Case c : {Case{{}, 1}, Case{{down, down}, 3}, Case{{up}, 7}, Case{{up, up}, 6},
                   Case{{down, down, down, down, down, down}, 7},
                   Case{{down, down, down, down, down, down, down}, 1}, Case{{up, down}, 1}}) {
        markpage();
        tui::Tmenu m;
        m.init(7, mainitems, 20, 10, 22, 15, 1, 14, 5, 1, 8);
        for (int s : c.scans)
            h.extkey(s);
        h.key(enter);
        EXPECT_EQ(m.show(), c.choice);
        EXPECT_EQ(barrow(), 10 + c.choice);
        // The rows left behind are back in the menu's colours.
        for (int row = 11; row <= 17; ++row)
            if (row != 10 + c.choice) {
                EXPECT_EQ(h.attrat(21, row), 0x1F) << row;
            }
    }
}

TEST_F(TmenuTest, EscLeavesWithNothingChosenAndTheBarStays) {
    h.extkey(down);
    h.extkey(down);
    h.key(esc);
    EXPECT_EQ(menu.show(), 0);
    EXPECT_EQ(menu.choice(), 3);
    EXPECT_EQ(barrow(), 13);
}

TEST_F(TmenuTest, OtherKeysDoNothing) {
    h.text("aZ 1");
    h.key(9);
    h.key(8);
    h.extkey(75); // Left
    h.extkey(77); // Right
    h.extkey(71); // Home
    h.extkey(73); // PgUp
    h.extkey(59); // F1
    h.key(enter);
    EXPECT_EQ(menu.show(), 1);
    EXPECT_EQ(barrow(), 11);
    EXPECT_EQ(h.keyswaiting(), 0u);
}

TEST_F(TmenuTest, AnExtendedKeyEndingInTwentySevenEndsLikeEsc) {
    h.extkey(down);
    h.altscan(27); // Alt with the right square bracket
    h.key(enter);  // not read
    EXPECT_EQ(menu.show(), 0);
    EXPECT_EQ(h.keyswaiting(), 1u);
}

TEST_F(TmenuTest, ASecondRunStartsOnTheLastChoiceWithoutRedrawing) {
    h.extkey(down);
    h.key(enter);
    EXPECT_EQ(menu.show(), 2);
    tui::printat(21, 15, 7, 0, "scribble");
    long frames = h.frames();
    h.key(enter);
    EXPECT_EQ(menu.show(), 2);
    EXPECT_EQ(h.textat(21, 15, 8), "scribble");
    EXPECT_EQ(h.frames(), frames); // no interior cleared
    EXPECT_EQ(barrow(), 12);

    // Hidden, it is drawn again at the next run.
    menu.hide();
    EXPECT_EQ(menu.isshown(), 0);
    h.key(enter);
    EXPECT_EQ(menu.show(), 2);
    EXPECT_EQ(h.textat(21, 15, 14), "Internal Texts");
}

TEST_F(TmenuTest, TheAreaTakenAtSetUpRestoresTheScreen) {
    EXPECT_NE(menu.savearea(), nullptr);
    EXPECT_EQ(menu.issize(), 10 * 25 * 2);
    const auto before = snapshot();
    h.key(enter);
    menu.show();
    menu.hide();
    EXPECT_EQ(snapshot(), before);
    EXPECT_NE(menu.savearea(), nullptr);
}

TEST_F(TmenuTest, TitleAndDoubleFrameSetAfterwards) {
    menu.title("Main Menu");
    menu.setborder(1);
    h.key(enter);
    menu.show();
    EXPECT_EQ(h.charat(20, 10), 0xC9);
    EXPECT_EQ(h.charat(24, 10), 0xB5);
    EXPECT_EQ(h.textat(25, 10, 9), "Main Menu");
}

TEST_F(TmenuTest, MoveKeepsTheFarCorner) {
    menu.move(22, 11);
    EXPECT_EQ(menu.isx(), 22);
    EXPECT_EQ(menu.isy(), 11);
    EXPECT_EQ(menu.isx1(), 42);
    EXPECT_EQ(menu.isy1(), 18);
}

TEST_F(TmenuTest, ItemsAreBoundedByTheTable) {
    // Rows of 80 characters with no terminator, and more rows than the table
    // holds: at most 79 characters of each and 23 items are taken.
    static char rows[30][80];
    std::memset(rows, 'i', sizeof rows);
    tui::Tmenu big;
    big.init(30, rows, 1, 1, 79, 15, 1, 14, 5, 0, 8);
    EXPECT_EQ(big.isy1(), 1 + 23 + 1);
    EXPECT_EQ(std::strlen(big.item(1)), 79u);
    EXPECT_EQ(std::strlen(big.item(23)), 79u);
    EXPECT_STREQ(big.item(0), "");
    h.extkey(up);
    h.key(enter);
    EXPECT_EQ(big.show(), 23);
}

TEST_F(TmenuTest, AMenuWithoutItemsHasNothingToChoose) {
    tui::Tmenu empty;
    empty.init(0, mainitems, 30, 5, 10, 15, 1, 14, 5, 0, 8);
    EXPECT_EQ(empty.isy1(), 6);
    const auto before = snapshot();
    h.extkey(up);
    h.extkey(down);
    h.key(enter);
    EXPECT_EQ(empty.show(), 0);
    // Only the frame was drawn: no bar on it or anywhere else.
    EXPECT_EQ(h.charat(30, 5), 0xDA);
    EXPECT_EQ(h.attrat(31, 5), 0x1F);
    EXPECT_EQ(h.attrat(31, 6), 0x1F);
    empty.hide();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TmenuTest, SettingUpAgainKeepsOneArea) {
    // A second init on the same menu: the first area is given back (the leak
    // checker of the sanitizer build sees any that is not), and the new one
    // fits the new rectangle.
    menu.init(3, mainitems, 5, 5, 30, 15, 1, 14, 5, 0, 8);
    EXPECT_EQ(menu.issize(), 5 * 31 * 2);
    const auto before = snapshot();
    h.key(enter);
    EXPECT_EQ(menu.show(), 1);
    EXPECT_EQ(h.textat(6, 8, 15), "BBS Information");
    menu.hide();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TmenuTest, TheMouseIsNotRead) {
    h.pressbuttons(1);
    std::size_t calls = h.mousecalls().size();
    h.key(enter);
    menu.show();
    std::vector<int> got(h.mousecalls().begin() + static_cast<long>(calls), h.mousecalls().end());
    EXPECT_EQ(std::count(got.begin(), got.end(), 3), 0);
}

} // namespace
