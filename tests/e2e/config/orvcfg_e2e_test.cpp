// ORVCFG end to end: the real program in a tmux pane on a temporary
// directory, driven by keys, checked by what the pane shows and by the file
// it leaves behind.
#include "functies.h"
#include "shell.h"
#include "tempdir.h"
#include "tmux.h"

#include "casetable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORVCFG_BINARY
#error ORVCFG_BINARY names the program under test
#endif

namespace {

namespace fs = std::filesystem;
using e2e::Tmux;

const char* const question = "Press \"SPACEBAR\" to create, any other key to exit:";
const char* const asked = "Press ALT-Y or ALT-N";
// The exit status when the sysop declines to create the file, as --help
// tells it.
constexpr int declined = 3;
// The exit status when Save and Exit could not write the file.
constexpr int notsaved = 4;

std::string defaults() {
    Language d(nullptr);
    d.setToDefaults();
    std::string bytes(d.data, Language::datasize);
    d.ok = False;
    return bytes;
}

class OrvcfgE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::tmuxavailable()) GTEST_SKIP() << "tmux is not installed";
    }
    // The pane's shell has ended when the tmux server is gone: nothing
    // writes into the directory any more when it is removed.
    void TearDown() override { tmux.reset(); }

    // Starts the program in the directory. When it ends, its status and the
    // terminal's settings are written down and the pane stays open. The
    // pane's shell outlives a Ctrl+C that ends the program: a trapped signal
    // is back to its default in the program.
    // plain: the program runs as a plain user (nobody, when the tests run
    // as root), so that modes refuse it as they refuse a sysop's account.
    void start(int cols = 80, int rows = 25, bool plain = false) {
        tmux = std::make_unique<Tmux>();
        const std::string as =
            plain && ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        std::string command = "trap : INT; " + as + shquote(ORVCFG_BINARY) +
                              "; echo $? > status.txt; " +
                              "stty -a > stty.txt; echo ended; exec cat";
        ASSERT_TRUE(tmux->start(dir, command, cols, rows));
    }
    // The directory is the plain user's (start's plain), when the tests run
    // as root; a plain user running the tests owns it already.
    void ownedbyplainuser() {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        }
    }
    // The program's exit status once it has ended, -1 if it does not end.
    int status() {
        fs::path p = fs::path(dir) / "status.txt";
        if (!tmux->waitfor([&] { return fs::exists(p) && fs::file_size(p) > 0; })) return -1;
        std::ifstream in(p);
        int s = -1;
        in >> s;
        return s;
    }
    std::string file() { return readfile(fs::path(dir) / "orvanel.lng"); }
    void writefile(const std::string& bytes) {
        std::ofstream(fs::path(dir) / "orvanel.lng", std::ios::binary) << bytes;
    }
    // The main menu is up with its highlight on entry 1 and nowhere else.
    bool menuonfirstentry() {
        auto rows = tmux->screen(true);
        if (rows.size() < 18) return false;
        auto plain = tmux->screen();
        if (plain[10].find("Standard Questions") == std::string::npos) return false;
        return e2e::backgroundat(rows[10], 22) == 5 && e2e::backgroundat(rows[11], 22) == 4 &&
               e2e::backgroundat(rows[16], 22) == 4;
    }
    bool highlighted(int entry) {
        auto rows = tmux->screen(true);
        return rows.size() >= 18 && e2e::backgroundat(rows[9 + entry], 22) == 5;
    }
    void mainmenu() {
        ASSERT_TRUE(tmux->waitfor([&] { return menuonfirstentry(); })) << tmux->dump();
    }
    void saveandexit() {
        tmux->keys({"Down", "Down", "Down", "Down", "Down", "Down"});
        ASSERT_TRUE(tmux->waitfor([&] { return highlighted(7); })) << tmux->dump();
        tmux->keys({"Enter"});
    }
    // The terminal is back to normal: main screen, cursor on, cooked mode.
    void givenbackclean() {
        ASSERT_TRUE(tmux->waitfortext("ended")) << tmux->dump();
        EXPECT_EQ(tmux->display("#{alternate_on}"), "0");
        EXPECT_EQ(tmux->display("#{cursor_flag}"), "1");
        std::ifstream in(fs::path(dir) / "stty.txt");
        std::string stty((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
        EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
        EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
    }
    // Types a text into the field that has the cursor, then Enter.
    void field(const std::string& text) {
        tmux->type(text);
        tmux->keys({"Enter"});
    }
    void enters(int n) {
        for (int i = 0; i < n; ++i)
            tmux->keys({"Enter"});
    }

    TempDir tmp;
    std::string dir = tmp.root().string();
    std::unique_ptr<Tmux> tmux;
};

TEST_F(OrvcfgE2E, NoFileAndAnotherKeyLeavesNoFile) {
    start();
    ASSERT_TRUE(tmux->waitfortext(question)) << tmux->dump();
    EXPECT_NE(tmux->dump().find("File ORVANEL.LNG not found in ProBoard directory!"),
              std::string::npos);
    tmux->type("q");
    EXPECT_EQ(status(), declined);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "orvanel.lng"));
    givenbackclean();
}

TEST_F(OrvcfgE2E, NoFileSpaceThenSaveAndExitCreatesTheDefaults) {
    start();
    ASSERT_TRUE(tmux->waitfortext(question)) << tmux->dump();
    tmux->keys({"Space"});
    mainmenu();
    saveandexit();
    EXPECT_EQ(status(), 0);
    std::string bytes = file();
    EXPECT_EQ(bytes.size(), Language::datasize);
    EXPECT_EQ(bytes, defaults());
    givenbackclean();
}

TEST_F(OrvcfgE2E, ALongerFileIsCutToTheRecord) {
    std::string bytes = defaults();
    bytes.replace(0, 5, "Where");
    writefile(bytes + std::string(300, 'z'));
    start();
    mainmenu();
    EXPECT_EQ(tmux->dump().find(question), std::string::npos);
    saveandexit();
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(file(), bytes);
}

TEST_F(OrvcfgE2E, ASymlinkedFileIsSavedWhereItPointsAndKeepsItsMode) {
    // The sysop keeps the real file elsewhere and links it into the BBS
    // directory; a longer file, so that the save shows.
    const fs::path real = fs::path(dir) / "shared";
    fs::create_directory(real);
    std::string bytes = defaults();
    bytes.replace(0, 5, "Where");
    std::ofstream(real / "orvanel.lng", std::ios::binary) << bytes + std::string(300, 'z');
    ASSERT_EQ(::chmod((real / "orvanel.lng").c_str(), 0640), 0);
    fs::create_symlink("shared/orvanel.lng", fs::path(dir) / "orvanel.lng");
    start();
    mainmenu();
    saveandexit();
    EXPECT_EQ(status(), 0);
    EXPECT_TRUE(fs::is_symlink(fs::path(dir) / "orvanel.lng"));
    EXPECT_EQ(fs::read_symlink(fs::path(dir) / "orvanel.lng"), "shared/orvanel.lng");
    EXPECT_EQ(file(), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((real / "orvanel.lng").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (const fs::path& d : {fs::path(dir), real})
        for (const auto& e : fs::directory_iterator(d))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A pane smaller than the page gets a message instead of the page: whole from
// 40 columns up, the start of it below that, always with the pane's true
// size; made large enough, the pane shows the program.
TEST_F(OrvcfgE2E, ATooSmallTerminalIsToldItsTrueSizeInWordsThatFit) {
    writefile(defaults());
    // The message's words, as read across the pane's rows.
    auto words = [&] {
        std::string all;
        for (std::string row : tmux->screen()) {
            row.erase(row.find_last_not_of(' ') + 1);
            if (!row.empty()) all += (all.empty() ? "" : " ") + row;
        }
        return all;
    };
    struct Case {
        int cols, rows;
        const char* shown;
    } cases[] = {
        {70, 24,
         "This program needs a terminal of at least 80 x 25; this one is 70 x 24. Please make "
         "it larger, or press a key to leave."},
        {40, 10,
         "This program needs a terminal of at least 80 x 25; this one is 40 x 10. Please make "
         "it larger, or press a key to leave."},
        {30, 3, "This program needs a terminal of at least 80 x 25; this one is 30 x 3."},
    };
    start(cases[0].cols, cases[0].rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        tmux->resize(c.cols, c.rows);
        EXPECT_TRUE(tmux->waitfor([&] { return words() == c.shown; })) << tmux->dump();
        for (const std::string& row : tmux->screen())
            EXPECT_LE(row.find_last_not_of(' ') + 1, static_cast<std::size_t>(c.cols)) << row;
    }
    tmux->resize(80, 25);
    mainmenu();
    saveandexit();
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(file(), defaults());
}

// The words of the pane, read across its rows.
std::string panewords(Tmux& tmux) {
    std::string all;
    for (std::string row : tmux.screen()) {
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty()) all += (all.empty() ? "" : " ") + row;
    }
    return all;
}

TEST_F(OrvcfgE2E, AnyKeyLeavesTheNoticeOrTheOfferAndNothingIsSaved) {
    struct Case {
        int cols, rows;
        const char* key;
        const char* shown;
    } cases[] = {
        {60, 20, "x",
         "This program needs a terminal of at least 80 x 25; this one is 60 x 20. Please make it "
         "larger, or press a key to leave."},
        {79, 25, "Enter", "Please make it larger, or press a key to leave."},
        {80, 24, "Escape", "Press Enter for that, or any other key to leave."},
        {80, 24, "n", "one of its rows out of view, the row of the cursor always shown."},
    };
    std::string bytes = defaults();
    bytes.replace(0, 4, "Kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) + ", " + c.key);
        fs::remove(fs::path(dir) / "status.txt");
        writefile(bytes);
        start(c.cols, c.rows);
        ASSERT_TRUE(tmux->waitfor([&] {
            return panewords(*tmux).find(c.shown) != std::string::npos;
        })) << tmux->dump();
        tmux->keys({c.key});
        EXPECT_EQ(status(), 1);
        givenbackclean();
        EXPECT_NE(panewords(*tmux).find("orvcfg: the terminal is " + std::to_string(c.cols) +
                                        " x " + std::to_string(c.rows) +
                                        "; the page needs 80 x 25 (or 80 x 24, scrolled)"),
                  std::string::npos)
            << tmux->dump();
        EXPECT_EQ(file(), bytes);
        tmux.reset();
    }
}

TEST_F(OrvcfgE2E, An80x24TerminalTakesTheOfferAndRunsWithThePageScrolled) {
    writefile(defaults());
    start(80, 24);
    ASSERT_TRUE(tmux->waitfortext("this one is 80 x 24.")) << tmux->dump();
    EXPECT_NE(panewords(*tmux).find("Press Enter for that, or any other key to leave."),
              std::string::npos)
        << tmux->dump();
    tmux->keys({"Enter"});
    mainmenu();
    // The page's rows 1 to 24: the banners and the whole menu.
    const auto rows = tmux->screen();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_NE(rows[2].find("ORVANEL: The Orvanel for ProBoard."), std::string::npos);
    EXPECT_NE(rows[16].find("Save and Exit"), std::string::npos);
    // An editing screen: the cursor's row is in view, in its field.
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->waitfortext("Stand.Questions")) << tmux->dump();
    field("Scrolled");
    const int cursorrow = std::stoi(tmux->display("#{cursor_y}"));
    EXPECT_GE(cursorrow, 0);
    EXPECT_LT(cursorrow, 24);
    enters(17);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    tmux->keys({"M-y"});
    mainmenu();
    saveandexit();
    EXPECT_EQ(status(), 0);
    givenbackclean();
    EXPECT_EQ(file().substr(0, 9), std::string("Scrolled\0", 9));
}

TEST_F(OrvcfgE2E, AFileThatCannotBeReadIsNeverReplacedByTheDefaults) {
    std::string bytes = defaults();
    bytes.replace(0, 6, "Secret");
    writefile(bytes);
    // The plain user's own directory (orvcfg refuses another user's), the
    // file one they cannot read.
    ownedbyplainuser();
    ::chmod(dir.c_str(), 0755);
    ::chmod((fs::path(dir) / "orvanel.lng").c_str(), 0600);
    if (::geteuid() != 0) ::chmod((fs::path(dir) / "orvanel.lng").c_str(), 0);
    start(200, 25, true);
    EXPECT_EQ(status(), 1);
    ASSERT_TRUE(tmux->waitfortext("ended")) << tmux->dump();
    const std::string pane = tmux->dump();
    EXPECT_NE(pane.find("orvcfg: orvanel.lng is in " + fs::canonical(dir).string() +
                        " but cannot be read: Permission denied"),
              std::string::npos)
        << pane;
    EXPECT_NE(pane.find("not replaced by the defaults"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("SPACEBAR"), std::string::npos) << "no offer to create it";
    ::chmod((fs::path(dir) / "orvanel.lng").c_str(), 0600);
    EXPECT_EQ(file(), bytes);
}

TEST_F(OrvcfgE2E, ADirectoryThatTakesNoSaveIsSaidAtOnceAndSaveAndExitWaitsForIt) {
    writefile(defaults());
    ::chmod((fs::path(dir) / "orvanel.lng").c_str(), 0644);
    // The plain user's own directory, which they cannot write in.
    ownedbyplainuser();
    ::chmod(dir.c_str(), 0555);
    const std::string where = fs::canonical(dir).string();
    start(80, 25, true);
    mainmenu();
    // Inside the footer's frame, on its first row (the page's row 22).
    const std::string said = "Read-only: cannot save in " + where + " (Permission denied)";
    const std::string row = tmux->screen()[21];
    EXPECT_NE(row.find("\u2502 "), std::string::npos) << row;
    EXPECT_NE(row.find(" " + said + " "), std::string::npos) << tmux->dump();
    saveandexit();
    ASSERT_TRUE(tmux->waitfortext("Not saved: mend that and choose Save and Exit again."))
        << tmux->dump();
    mainmenu();
    EXPECT_FALSE(fs::exists(fs::path(dir) / "status.txt")) << "still running";
    // Mended while it runs: the next Save and Exit saves and says where.
    ::chmod(dir.c_str(), 0755);
    saveandexit();
    EXPECT_EQ(status(), 0);
    givenbackclean();
    EXPECT_NE(tmux->dump().find("orvcfg: saved " + where + "/orvanel.lng"), std::string::npos)
        << tmux->dump();
    EXPECT_EQ(file(), defaults());
}

TEST_F(OrvcfgE2E, EscInTheMainMenuDrawsItAgain) {
    writefile(defaults());
    start();
    mainmenu();
    tmux->keys({"Down", "Down"});
    ASSERT_TRUE(tmux->waitfor([&] { return highlighted(3); })) << tmux->dump();
    tmux->keys({"Escape"});
    mainmenu();
    // Still running, and still the same file.
    EXPECT_FALSE(fs::exists(fs::path(dir) / "status.txt"));
    saveandexit();
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(file(), defaults());
}

TEST_F(OrvcfgE2E, EditsOnEachKindOfScreenLandInTheFile) {
    writefile(defaults());
    start();
    mainmenu();

    // A text screen: the first of its fields.
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->waitfortext("Stand.Questions")) << tmux->dump();
    field("Your street?");
    enters(17);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    tmux->keys({"M-y"});
    mainmenu();

    // The two-column text screen: a field of the right-hand column.
    tmux->keys({"Down", "Down", "Down"});
    ASSERT_TRUE(tmux->waitfor([&] { return highlighted(4); })) << tmux->dump();
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->waitfortext("User info.")) << tmux->dump();
    enters(12);
    field("Calls:");
    enters(6);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    // ALT-N first: the screen comes again with the new value, then ALT-Y.
    tmux->keys({"M-n"});
    ASSERT_TRUE(tmux->waitfor([&] { return tmux->dump().find(asked) == std::string::npos; }))
        << tmux->dump();
    EXPECT_TRUE(tmux->waitfortext("Calls:")) << tmux->dump();
    enters(19);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    tmux->keys({"M-y"});
    mainmenu();

    // The options screen: a check box, a text field and a number.
    tmux->keys({"Down", "Down", "Down", "Down", "Down"});
    ASSERT_TRUE(tmux->waitfor([&] { return highlighted(6); })) << tmux->dump();
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->waitfortext("Pasw.Message ON:")) << tmux->dump();
    tmux->keys({"Enter", "Space", "Enter", "Enter", "Enter"}); // DOB check off
    enters(2);
    field("Co-sysop");
    field("250");
    enters(3);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    tmux->keys({"Escape", "y"}); // ALT-Y as a terminal without Alt types it
    mainmenu();

    saveandexit();
    EXPECT_EQ(status(), 0);
    std::string expected = defaults();
    // A text and its terminator; what follows the terminator stays.
    auto put = [&](std::size_t offset, const std::string& text) {
        expected.replace(offset, text.size() + 1, text + '\0');
    };
    put(0, "Your street?");
    put(2171, "Calls:");
    put(2426, "Co-sysop");
    expected[2446] = 'N';
    expected.replace(2415, 3, "250");
    std::string bytes = file();
    ASSERT_EQ(bytes.size(), Language::datasize);
    for (std::size_t i = 0; i < Language::datasize; ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "offset " << i;
    givenbackclean();
}

TEST_F(OrvcfgE2E, CtrlCQuitsWithoutSavingAndGivesTheTerminalBack) {
    writefile(defaults());
    start();
    mainmenu();
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->waitfortext("Stand.Questions")) << tmux->dump();
    field("Not kept");
    enters(17);
    ASSERT_TRUE(tmux->waitfortext(asked)) << tmux->dump();
    tmux->keys({"M-y"});
    mainmenu();
    tmux->keys({"C-c"});
    EXPECT_EQ(status(), 128 + SIGINT);
    EXPECT_EQ(file(), defaults());
    givenbackclean();
}

TEST_F(OrvcfgE2E, AFileThatCannotBeWrittenStillGivesTheTerminalBack) {
    // A directory in the file's place counts as no file; the record made
    // from the defaults cannot be written over it. The sysop is told why on
    // the terminal given back, and the status says the save failed.
    fs::create_directory(fs::path(dir) / "orvanel.lng");
    start();
    ASSERT_TRUE(tmux->waitfortext(question)) << tmux->dump();
    tmux->keys({"Space"});
    mainmenu();
    saveandexit();
    EXPECT_EQ(status(), notsaved);
    givenbackclean();
    const std::string pane = tmux->dump();
    const std::size_t said = pane.find("orvcfg: cannot save orvanel.lng: ");
    ASSERT_NE(said, std::string::npos) << pane;
    EXPECT_NE(pane.find("not a regular file", said), std::string::npos) << pane;
    EXPECT_LT(said, pane.find("ended")) << "told before the program ended";
    EXPECT_TRUE(fs::is_directory(fs::path(dir) / "orvanel.lng"));
    EXPECT_TRUE(fs::is_empty(fs::path(dir) / "orvanel.lng"));
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(OrvcfgE2E, ADirectoryOrAFifoInTheFilesPlaceCountsAsNoFile) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        const fs::path p = fs::path(dir) / "orvanel.lng";
        fs::remove_all(p);
        fs::remove(fs::path(dir) / "status.txt");
        if (fifo)
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        else
            fs::create_directory(p);
        // Opening the FIFO to read it would wait for a writer for ever: the
        // question comes all the same.
        start();
        ASSERT_TRUE(tmux->waitfortext(question)) << tmux->dump();
        tmux->type("q");
        EXPECT_EQ(status(), declined);
        EXPECT_EQ(fs::is_fifo(p), fifo);
        EXPECT_EQ(fs::is_directory(p), !fifo);
        givenbackclean();
        tmux.reset();
    }
}

// The command line, without a terminal: help and refusals leave the file
// exactly as it was.
class OrvcfgCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(fs::path(dir) / "orvanel.lng", std::ios::binary) << content;
    }
    // Runs the program with an argument, in a session of its own so that it
    // can never take over the terminal of whoever runs the tests, and ended
    // after a deadline should it wait all the same; its status (124 after
    // the deadline), its output in out.
    int run(const std::string& arg, std::string& out) {
        std::string command = "cd " + shquote(dir) + " && timeout -k 2 20 setsid -w " +
                              shquote(ORVCFG_BINARY) + " " + arg + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[512];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file() { return readfile(fs::path(dir) / "orvanel.lng"); }
    TempDir tmp;
    std::string dir = tmp.root().string();
    const std::string content = std::string(3000, 'k');
};

TEST_F(OrvcfgCommandLine, HelpTellsTheExitStatusAndLeavesTheFileAlone) {
    std::string out;
    EXPECT_EQ(run("--help", out), 0);
    EXPECT_NE(out.find("Usage: orvcfg"), std::string::npos) << out;
    EXPECT_NE(out.find("3 when the file was missing"), std::string::npos) << out;
    EXPECT_NE(out.find("4 when Save and Exit could not write"), std::string::npos) << out;
    EXPECT_EQ(file(), content);
}

TEST_F(OrvcfgCommandLine, AnUnknownArgumentIsRefusedAndLeavesTheFileAlone) {
    // A directory given is where the sysop means to be: the way there.
    fs::create_directory(fs::path(dir) / "demo");
    const TestCase<std::string, std::string> cases[] = {
        {"extra", "orvcfg: takes no arguments: extra\norvcfg edits orvanel.lng in the current "
                  "directory (try orvcfg --help)\n"},
        {"demo", "orvcfg: takes no arguments: demo\norvcfg edits orvanel.lng in the current "
                 "directory; cd there first: cd demo && orvcfg\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(run(c.input, out), 2) << c.input;
        expectcase(out, c);
        EXPECT_EQ(file(), content);
    }
}

TEST_F(OrvcfgCommandLine, WithoutATerminalItEndsAndLeavesTheFileAlone) {
    std::string out;
    // A new session has no controlling terminal.
    EXPECT_EQ(run("< /dev/null", out), 1);
    EXPECT_EQ(out.rfind("orvcfg: needs a terminal, and cannot open /dev/tty: ", 0), 0u) << out;
    EXPECT_EQ(file(), content);
}

// orvanel.lng sets what the door does for every caller: in a directory
// group or others may write, ORVCFG edits nothing, and creates nothing.
TEST_F(OrvcfgCommandLine, ADirectoryOthersMayWriteIsRefusedBeforeAnythingIsEdited) {
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::string out;
    EXPECT_EQ(run("< /dev/null", out), 1);
    EXPECT_NE(out.find("orvcfg: the BBS directory " + dir + " (owner "), std::string::npos) << out;
    EXPECT_NE(out.find(", mode 0777) is writable by group and others; to use it: chmod 700 " + dir +
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("terminal"), std::string::npos) << out;
    EXPECT_EQ(file(), content);
    fs::remove(fs::path(dir) / "orvanel.lng");
    out.clear();
    EXPECT_EQ(run("< /dev/null", out), 1);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "orvanel.lng")) << out;
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

} // namespace
