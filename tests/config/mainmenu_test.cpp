// The program's start-up and main menu on the headless PC.
#include "configtest.h"
#include "filemode.h"
#include "startchecks.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace orvcfgtest {
namespace {

constexpr int enter = 13;
constexpr int esc = 27;
constexpr int up = 72;
constexpr int down = 80;

class MainMenuTest : public ConfigTest {
  protected:
    // The record as the program finds it at start-up in this directory.
    void startup() {
        lng.ok = False;
        std::memset(lng.data, 0, Language::datasize);
        lng.init("");
    }
    // Runs the program; its status, or -1 when the script ran dry.
    int program() {
        try {
            return orvcfg::run();
        } catch (const Left& left) {
            return 1000 + left.status;
        } catch (const pc::ScriptEnded&) {
            return -1;
        }
    }
    // The menu entry that is highlighted, 0 when none is.
    int highlighted() const {
        int found = 0;
        for (int entry = 1; entry <= 7; ++entry)
            if (coloured(21, 10 + entry, 21, attr(14, 5))) {
                if (found != 0) return -1;
                found = entry;
            }
        return found;
    }
    void choose(int entry) {
        for (int i = 1; i < entry; ++i)
            hl->extkey(down);
        hl->key(enter);
    }
    std::string file() const { return readfile("orvanel.lng"); }
    std::string defaults() const {
        Language d(nullptr);
        d.setToDefaults();
        std::string bytes(d.data, Language::datasize);
        d.ok = False;
        return bytes;
    }
};

const char* const question = "File ORVANEL.LNG not found in ProBoard directory!";

TEST_F(MainMenuTest, AMissingFileAndAnotherKeyEndWithoutAFile) {
    for (int key : std::initializer_list<int>{'n', enter, esc, 0}) {
        startup();
        hl = &pc::useheadless();
        hl->setidlelimit(60000);
        if (key == 0)
            hl->extkey(down);
        else
            hl->key(key);
        EXPECT_EQ(program(), orvcfg::declined) << "key " << key;
        EXPECT_EQ(at(1, 1, static_cast<int>(std::strlen(question))), question);
        EXPECT_EQ(at(1, 2, 52), "ORVANEL.LNG should be created in ProBoard directory.");
        EXPECT_EQ(at(1, 4, 51), "Press \"SPACEBAR\" to create, any other key to exit: ");
        EXPECT_EQ(hl->console().curx, 52);
        EXPECT_EQ(hl->console().cury, 4);
        EXPECT_EQ(!lng, 1);
        lng.write(); // what the program's end does
        EXPECT_FALSE(std::filesystem::exists("orvanel.lng"));
    }
}

TEST_F(MainMenuTest, SpaceCreatesTheDefaultsAndSaveAndExitLeavesCleanly) {
    startup();
    ASSERT_EQ(!lng, 1);
    hl->key(' ');
    choose(7);

    EXPECT_EQ(program(), 1000);
    EXPECT_EQ(!lng, 0);
    EXPECT_EQ(std::string(lng.data, Language::datasize), defaults());
    // Given back: grey on black, cleared, cursor on.
    EXPECT_EQ(hl->console().attr, attr(7, 0));
    EXPECT_TRUE(hl->cursorshown());
    EXPECT_EQ(at(1, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(coloured(1, 12, 80, attr(7, 0)));
    // Nothing is written before the program ends.
    EXPECT_FALSE(std::filesystem::exists("orvanel.lng"));
    lng.write();
    EXPECT_EQ(file(), defaults());
}

TEST_F(MainMenuTest, AnExistingFileIsLoadedWithoutTheQuestion) {
    std::string bytes = defaults();
    bytes.replace(0, 6, "Where?");
    bytes += "trailing bytes past the record";
    std::ofstream("orvanel.lng", std::ios::binary) << bytes;
    startup();
    choose(7);

    EXPECT_EQ(program(), 1000);
    lng.write();
    EXPECT_EQ(file(), bytes.substr(0, Language::datasize));
}

TEST_F(MainMenuTest, DrawsTheMainScreen) {
    startup();
    hl->key(' ');
    EXPECT_EQ(program(), -1);

    // Backdrop of full blocks, white on blue, where no window lies.
    EXPECT_EQ(hl->charat(10, 12), 219);
    EXPECT_EQ(hl->attrat(10, 12), attr(15, 1));
    EXPECT_EQ(hl->charat(79, 25), 219);
    // The banner: frame, divider on row 4, two centred lines.
    EXPECT_EQ(hl->charat(2, 2), 0xDA);
    EXPECT_EQ(hl->charat(79, 2), 0xBF);
    EXPECT_EQ(hl->charat(2, 4), 0xC3);
    EXPECT_EQ(hl->charat(40, 4), 0xC4);
    EXPECT_EQ(hl->charat(79, 4), 0xB4);
    EXPECT_EQ(hl->charat(2, 7), 0xC0);
    EXPECT_EQ(at(23, 3, 34), "ORVANEL: The Orvanel for ProBoard.");
    EXPECT_EQ(at(19, 6, 43), "Language-support and Configuration Program.");
    EXPECT_TRUE(coloured(23, 3, 34, attr(14, 1)));
    EXPECT_EQ(hl->attrat(10, 2), attr(14, 1));
    // The banner's shadow: column 1 of rows 3 to 7, and row 8.
    EXPECT_EQ(hl->attrat(1, 5), 8);
    EXPECT_EQ(hl->attrat(40, 8), 8);
    // The footer frame.
    EXPECT_EQ(hl->charat(2, 21), 0xDA);
    EXPECT_EQ(hl->charat(79, 24), 0xD9);
    EXPECT_EQ(hl->charat(40, 22), ' ');
    EXPECT_EQ(hl->attrat(40, 22) >> 4, 1);
    // The menu: framed from column 20 to 42 and row 10 to 18, titled.
    EXPECT_EQ(hl->charat(20, 10), 0xDA);
    EXPECT_EQ(hl->charat(42, 10), 0xBF);
    EXPECT_EQ(hl->charat(20, 18), 0xC0);
    EXPECT_EQ(hl->charat(42, 18), 0xD9);
    EXPECT_EQ(at(25, 10, 9), "Main Menu");
    const char* const items[] = {
        "Standard Questions ", "BBS Information    ", "Date-of-Birth Check", "User Information   ",
        "ORVANEL Internal   ", "Configuration      ", "Save and Exit      "};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(at(21, 11 + i, 21), std::string(items[i]) + "  ");
    EXPECT_EQ(highlighted(), 1);
    EXPECT_TRUE(coloured(21, 12, 19, attr(15, 1)));
    EXPECT_EQ(hl->attrat(40, 12) >> 4, 1);
    EXPECT_FALSE(hl->cursorshown());
}

TEST_F(MainMenuTest, TheMenuCastsItsShadow) {
    startup();
    hl->key(' ');
    EXPECT_EQ(program(), -1);
    // Two columns to the left of rows 11 to 18, and row 19 from column 18
    // to column 40, dark grey on black; the backdrop's blocks stay.
    for (int row = 11; row <= 18; ++row) {
        EXPECT_EQ(hl->attrat(18, row), 8) << "row " << row;
        EXPECT_EQ(hl->attrat(19, row), 8) << "row " << row;
    }
    EXPECT_TRUE(coloured(18, 19, 23, 8));
    EXPECT_EQ(hl->charat(30, 19), 219);
    EXPECT_EQ(hl->attrat(17, 12), attr(15, 1));
    EXPECT_EQ(hl->attrat(41, 19), attr(15, 1));
    EXPECT_EQ(hl->attrat(19, 10), attr(15, 1));
}

TEST_F(MainMenuTest, BothBannersOpenSidewaysFromTheMiddle) {
    startup();
    hl->key(' ');
    EXPECT_EQ(program(), -1);
    // Each banner grows from a narrow frame in 37 steps, one display frame
    // each; a window that were only shown would cost one.
    EXPECT_GE(hl->frames(), 2 * 37);
}

TEST_F(MainMenuTest, UpAndDownMoveTheHighlightRound) {
    startup();
    hl->key(' ');
    hl->extkey(up);
    EXPECT_EQ(program(), -1);
    EXPECT_EQ(highlighted(), 7);

    hl = &pc::useheadless();
    hl->setidlelimit(60000);
    hl->key(' ');
    for (int i = 0; i < 8; ++i)
        hl->extkey(down);
    EXPECT_EQ(program(), -1);
    EXPECT_EQ(highlighted(), 2);
}

TEST_F(MainMenuTest, EscDrawsTheMainScreenAgain) {
    startup();
    hl->key(' ');
    hl->extkey(down);
    hl->extkey(down);
    hl->key(esc);
    EXPECT_EQ(program(), -1);
    // A new pass: the menu starts on its first entry again.
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(x, 0);
}

// The footer window's two lines, screen rows 22 and 23, inside its frame.
std::string footerline(const pc::Headless& h, int row) {
    std::string line = h.textat(3, 21 + row, 76);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

TEST_F(MainMenuTest, AFileThatIsThereButCannotBeReadIsNeverReplaced) {
    const std::string bytes(Language::datasize, 'k');
    std::ofstream("orvanel.lng", std::ios::binary) << bytes;
    ::chmod("orvanel.lng", 0600);
    ::chmod(".", 0777);
    {
        AsPlainUser plain;
        startup();
        ASSERT_EQ(!lng, 1);
        hl->key(' '); // what would have created the defaults
        choose(7);
        EXPECT_EQ(program(), orvcfg::cannotread);
        EXPECT_EQ(hl->keyswaiting(), 14u) << "no key read";
        EXPECT_NE(at(1, 1, 80).substr(0, 4), "File") << "no offer to create it";

        testing::internal::CaptureStderr();
        EXPECT_EQ(orvcfg::refuseunreadable(), orvcfg::cannotread);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("orvcfg: orvanel.lng is in " +
                            std::filesystem::current_path().string() +
                            " but cannot be read: Permission denied\n"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("not replaced by the defaults"), std::string::npos) << told;
        lng.write(); // what the program's end does
    }
    EXPECT_EQ(file(), bytes);

    // A file that can be read, and none at all, are no reason to refuse.
    ::chmod("orvanel.lng", 0644);
    startup();
    testing::internal::CaptureStderr();
    EXPECT_EQ(orvcfg::refuseunreadable(), 0);
    std::filesystem::remove("orvanel.lng");
    startup();
    EXPECT_EQ(orvcfg::refuseunreadable(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MainMenuTest, ADirectoryASaveCannotBeWrittenInIsSaidAtOnceAndSaveAndExitStays) {
    std::ofstream("orvanel.lng", std::ios::binary) << defaults();
    ::chmod("orvanel.lng", 0666);
    ::chmod(".", 0755);
    const std::string here = std::filesystem::current_path().string();
    AsPlainUser plain;
    startup();
    ASSERT_EQ(!lng, 0);
    choose(7);
    hl->then([] { ::chmod(".", 0777); }); // fails: the plain user may not
    EXPECT_EQ(program(), -1) << "Save and Exit stays while nothing can be saved";
    EXPECT_EQ(footerline(*hl, 1), "Read-only: cannot save in " + here + " (Permission denied)");
    EXPECT_TRUE(
        coloured(3 + (76 - static_cast<int>(footerline(*hl, 1).size())) / 2, 22, 10, attr(12, 1)));
    EXPECT_EQ(footerline(*hl, 2), "Not saved: mend that and choose Save and Exit again.");
    EXPECT_EQ(highlighted(), 1);
}

TEST_F(MainMenuTest, SaveAndExitLeavesOnceTheDirectoryTakesASave) {
    std::ofstream("orvanel.lng", std::ios::binary) << defaults();
    ::chmod(".", 0755);
    AsPlainUser plain;
    startup();
    ASSERT_EQ(orvcfg::unwritable("orvanel.lng").why, "Permission denied");
    // Read-only at the start, mended by the directory's owner while the
    // program runs: the next Save and Exit leaves.
    choose(7);
    hl->then([&] { plain.asself([] { ::chmod(".", 0777); }); });
    hl->key(esc);
    choose(7);
    EXPECT_EQ(program(), 1000);
    EXPECT_EQ(hl->console().attr, attr(7, 0));
}

TEST_F(MainMenuTest, AWritableDirectoryLeavesTheFooterEmpty) {
    std::ofstream("orvanel.lng", std::ios::binary) << defaults();
    startup();
    EXPECT_EQ(program(), -1);
    EXPECT_EQ(footerline(*hl, 1), "");
    EXPECT_EQ(footerline(*hl, 2), "");
}

struct EntryCase {
    const char* name;
    int entry;
    const char* keys; // what the screen is given, ALT-Y follows
    std::size_t offset;
    const char* stored;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryTest : public MainMenuTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, RunsItsScreenOnceAndComesBackToTheFirstEntry) {
    const EntryCase& c = GetParam();
    startup();
    hl->key(' ');
    choose(c.entry);
    hl->text(c.keys);
    hl->altkey('y');
    hl->pause(300);
    choose(7);

    EXPECT_EQ(program(), 1000);
    EXPECT_EQ(std::string(lng.data + c.offset), c.stored);
    EXPECT_EQ(x, 0);
}

TEST_P(EntryTest, TheMenuIsBackOnItsFirstEntryAfterTheScreen) {
    const EntryCase& c = GetParam();
    startup();
    hl->key(' ');
    choose(c.entry);
    hl->text(c.keys);
    hl->altkey('y');

    EXPECT_EQ(program(), -1);
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(at(21, 11, 19), "Standard Questions ");
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(hl->cursorshown());
}

TEST_P(EntryTest, TheScreenRunsWithTheTextCursorOn) {
    const EntryCase& c = GetParam();
    startup();
    hl->key(' ');
    choose(c.entry);

    // The script runs dry in the screen's first field.
    EXPECT_EQ(program(), -1);
    EXPECT_TRUE(hl->cursorshown());
    EXPECT_EQ(highlighted(), 0);
}

const EntryCase entries[] = {
    {"standquest", 1, "Street?\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r", 0, "Street?"},
    {"bbsinfo", 2, "\r\r\rNode:\r", 825, "Node:"},
    {"dobchk", 3, "\r\r\r\r\rHit Enter\r", 1185, "Hit Enter"},
    {"userinfo", 4, "\r\r\rWho:\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r", 1937, "Who:"},
    {"orvintern", 5, "\r\r\r\r\r\rMale\r\r\r", 1835, "Male"},
    {"configureren", 6, "\r\r\r\r\r\rNobody\r\r\r\r\r", 2426, "Nobody"},
};

INSTANTIATE_TEST_SUITE_P(Entries, EntryTest, ::testing::ValuesIn(entries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvcfgtest
