// door::main: the language file check, the command line and the order of the
// flows in both run modes.
#include "field.h"
#include "runfixture.h"
#include "session.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace host;

using namespace door;
using Ask = TestSession::Ask;

namespace {

// A caller whose record lacks nothing.
void complete(User& u) {
    text::setfield(u.address, "Dorpsstraat 12");
    text::setfield(u.zipcode, "1234AB");
    text::setfield(u.city, "Utrecht");
    text::setfield(u.country, "Netherlands");
    text::setfield(u.password, "hidden");
    text::setfield(u.voicephone, "030-1234567");
    text::setfield(u.bbsdetails, "User has no BBS");
    text::setfield(u.extraanswers, "Files | A friend");
    u.sex = 1;
    u.birthdate = Date{5, 3, 67};
}

const std::vector<std::uint32_t> progressbar(20, 150);

class EntryTest : public RunTest {};

TEST_F(EntryTest, MissingLanguageFileIsReportedWhateverTheCommandLine) {
    for (auto args : std::vector<std::vector<std::string>>{{}, {"N"}, {"I"}, {"x", "y"}}) {
        caller.flags = userflag_ansi;
        install();
        s.output.clear();
        s.asks.clear();
        s.enter();
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(s.output, "File ORVANEL.LNG not found in ProBoard directory! Press ENTER. \t");
        ASSERT_EQ(s.asks.size(), 1u);
        EXPECT_EQ(s.asks[0].kind, Ask::Enter);
        EXPECT_EQ(curuser->flags, userflag_ansi); // nothing else happened
        EXPECT_TRUE(s.waits.empty());
    }
}

TEST_F(EntryTest, ALanguageFileThatIsNotARegularFileIsReportedAsMissing) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        const auto p = bbs / "orvanel.lng";
        std::filesystem::remove_all(p);
        if (fifo)
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(p);
        install();
        s.output.clear();
        s.asks.clear();
        s.enter();
        // On a thread of its own: a door that waited to read the FIFO would
        // fail the test, and gets a writer so that the thread ends.
        auto door = std::async(std::launch::async, [&] { return run({"N"}); });
        if (door.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the door waits on the language file";
            const int w = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        EXPECT_EQ(door.get(), 0);
        EXPECT_EQ(s.output, "File ORVANEL.LNG not found in ProBoard directory! Press ENTER. \t");
        ASSERT_EQ(s.asks.size(), 1u);
        EXPECT_EQ(curuser->flags, userflag_ansi);
        EXPECT_EQ(std::filesystem::is_fifo(p), fifo);
        EXPECT_EQ(std::filesystem::is_directory(p), !fifo);
    }
}

TEST_F(EntryTest, TheRunNeverWritesALanguageFile) {
    // Longer files than the record, which any write would cut: one in the
    // work directory, loaded when the door is loaded, one in the BBS's.
    language([](Language& l) { std::strcpy(l.zin36, "All there."); });
    const std::string bbsfile = readfile(bbs / "orvanel.lng") + std::string(500, 'b');
    std::ofstream(bbs / "orvanel.lng", std::ios::binary) << bbsfile;
    const std::string workfile = std::string(Language::datasize, 'w') + std::string(500, 'w');
    std::ofstream(dir / "orvanel.lng", std::ios::binary) << workfile;
    ASSERT_EQ(door::lng.init(""), True);

    complete(caller);
    install();
    EXPECT_EQ(run({"N"}), 0);
    EXPECT_TRUE(s.contains("All there.")) << "the BBS's file was the one read";
    EXPECT_EQ(readfile(dir / "orvanel.lng"), workfile);
    EXPECT_EQ(readfile(bbs / "orvanel.lng"), bbsfile);

    // The sysop saves a new file while the caller is still on; the door's
    // end (the record's destruction writes what write() writes) keeps it.
    const std::string saved(Language::datasize, 's');
    std::ofstream(bbs / "orvanel.lng", std::ios::binary) << saved;
    door::lng.write();
    EXPECT_EQ(door::lng.save(), True);
    EXPECT_EQ(readfile(bbs / "orvanel.lng"), saved);
    EXPECT_EQ(readfile(dir / "orvanel.lng"), workfile);
}

TEST_F(EntryTest, NoArgumentAsksForOneAndLeaves) {
    language();
    install();
    s.enter();
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(s.output, "You have to use N or I on the commandline!\n\n"
                        "\x03Press \x06"
                        "ENTER\x03 to return to BBS.\t");
    EXPECT_EQ(picturecp437(s), R"(
You have to use N or I on the commandline!

Press ENTER to return to BBS.
)");
    EXPECT_EQ(attr(1, 3), 0x0B);
    EXPECT_EQ(attr(7, 3), 0x0F);
    EXPECT_EQ(attr(12, 3), 0x0B);
    ASSERT_EQ(s.asks.size(), 1u);
    EXPECT_EQ(s.asks[0].kind, Ask::Enter);
    EXPECT_FALSE(s.hungup);
    EXPECT_EQ(curuser->flags, userflag_ansi);
}

TEST_F(EntryTest, WrongCommandLinesDoNothing) {
    language();
    for (auto args : std::vector<std::vector<std::string>>{
             {"n"}, {"i"}, {""}, {"X"}, {"N", "N"}, {"I", "x"}, {"-N"}}) {
        install();
        s.output.clear();
        EXPECT_EQ(run(args), 0);
        EXPECT_TRUE(s.output.empty()) << args[0];
        EXPECT_TRUE(s.asks.empty()) << args[0];
        EXPECT_EQ(curuser->flags, userflag_ansi) << args[0];
    }
}

TEST_F(EntryTest, OnlyTheFirstLetterPicksTheRun) {
    language();
    complete(caller);
    install();
    EXPECT_EQ(run({"Nonsense"}), 0);
    EXPECT_TRUE(s.contains("No missing information found returning to BBS..."));
    EXPECT_EQ(curuser->flags, userflag_ansi | userflag_door);

    install();
    s.enter();
    EXPECT_EQ(run({"Info"}), 0);
    EXPECT_TRUE(s.contains("All the Answers:"));
    EXPECT_EQ(curuser->flags, userflag_ansi | userflag_door);
}

TEST_F(EntryTest, CompleteRecordAsksNothingAndReturns) {
    language();
    complete(caller);
    install();
    EXPECT_EQ(run({"N"}), 0);
    EXPECT_TRUE(s.asks.empty()) << s.scripterror;
    EXPECT_FALSE(s.hungup);
    EXPECT_EQ(s.text(2, 11, 48), "No missing information found returning to BBS...");
    EXPECT_EQ(attr(2, 11), 0x0C);
    EXPECT_EQ(s.waits, then(progressbar, {1500}));
    EXPECT_TRUE(s.posts.empty());
    EXPECT_FALSE(std::filesystem::exists(bbs / "ORVANEL.NEW"));
    User want = caller;
    want.flags |= userflag_door;
    EXPECT_EQ(std::memcmp(curuser, &want, sizeof want), 0);
}

TEST_F(EntryTest, CompleteRecordOfASwitchedCallerGetsTheOfferBeforeThePause) {
    language();
    complete(caller);
    caller.flags = 0;
    install();
    s.yes().no();
    EXPECT_EQ(run({"N"}), 0);
    ASSERT_EQ(s.asks.size(), 2u) << s.scripterror;
    EXPECT_EQ(s.asks[1].row, 15);
    EXPECT_EQ(s.text(2, 11, 48), "No missing information found returning to BBS...");
    EXPECT_EQ(s.text(3, 15, 38), "Let ORVANEL change your settings back?");
    EXPECT_EQ(s.waits, then(progressbar, {1500}));
    // The offer comes after the bar and before the last pause.
    ASSERT_EQ(s.snapclock.size(), 2u);
    EXPECT_EQ(s.snapclock[1], 20u * 150u);
    EXPECT_EQ(curuser->flags, userflag_ansi | userflag_door);
}

TEST_F(EntryTest, BirthDateCheckComesBeforeTheMissingInformationCheck) {
    language();
    complete(caller);
    caller.dateformat = 2;
    caller.timescalled = 4; // due with the default period of 5
    install();
    s.line("05/03/67").yes().enter();
    EXPECT_EQ(run({"N"}), 0);
    EXPECT_TRUE(s.script.empty()) << s.scripterror;
    ASSERT_EQ(s.snaps.size(), 2u);
    EXPECT_NE(s.snaps[0][8].find("Date Of Birth Control:"), std::string::npos);
    EXPECT_EQ(s.snapclock[0], 0u); // before the start-up bar
    EXPECT_EQ(s.waits, then(progressbar, {1500}));
    EXPECT_EQ(s.text(2, 11, 48), "No missing information found returning to BBS...");
    EXPECT_EQ(curuser->level, 10);
}

TEST_F(EntryTest, OnlyExtraAnswersMissingAsksOnlyThem) {
    language();
    complete(caller);
    text::setfield(caller.extraanswers, "");
    install();
    s.line("Files").line("A friend");
    EXPECT_EQ(run({"N"}), 0);
    ASSERT_EQ(s.asks.size(), 2u) << s.scripterror;
    EXPECT_EQ(s.asks[0].row, 20);
    EXPECT_EQ(s.asks[1].row, 21);
    EXPECT_EQ(std::string(curuser->extraanswers), "Files | A friend");
    EXPECT_EQ(curuser->level, 10); // no upgrade
    EXPECT_TRUE(s.posts.empty());  // no report
    EXPECT_FALSE(std::filesystem::exists(bbs / "ORVANEL.NEW"));
    EXPECT_EQ(s.waits, then(progressbar, {1200}));
    EXPECT_EQ(s.text(2, 20, 47), "Thank you for answering! Back to the BBS now...");
    EXPECT_FALSE(s.hungup);
    // Cleared by the start-up screen, after the extra questions and by the
    // goodbye screen.
    EXPECT_EQ(s.clears, 3);
}

TEST_F(EntryTest, OnlyAStandardItemMissingAsksOnlyIt) {
    language();
    complete(caller);
    text::setfield(caller.city, "");
    install();
    s.line("amsterdam");
    EXPECT_EQ(run({"N"}), 0);
    ASSERT_EQ(s.asks.size(), 1u) << s.scripterror;
    EXPECT_EQ(s.asks[0].row, 4);
    EXPECT_EQ(std::string(curuser->city), "Amsterdam");
    EXPECT_EQ(curuser->level, 10);
    EXPECT_TRUE(s.posts.empty());
    EXPECT_FALSE(std::filesystem::exists(bbs / "ORVANEL.NEW"));
    EXPECT_EQ(s.waits, then(progressbar, {1200}));
    // The standard questions screen, then a clear and the goodbye screen.
    ASSERT_EQ(s.snaps.size(), 1u);
    EXPECT_NE(s.snaps[0][1].find("Standard Questions:"), std::string::npos);
    EXPECT_EQ(s.rowtext(1), "");
    EXPECT_EQ(s.text(2, 20, 47), "Thank you for answering! Back to the BBS now...");
    // Cleared by the start-up screen, the standard questions, after them and
    // by the goodbye screen.
    EXPECT_EQ(s.clears, 4);
}

TEST_F(EntryTest, AsciiCallerWhoDeclinesChangesNothingButTheDoorBit) {
    language();
    caller.flags = 0;
    install();
    s.no();
    EXPECT_EQ(run({"N"}), 0);
    ASSERT_EQ(s.asks.size(), 1u);
    EXPECT_EQ(s.asks[0].kind, Ask::YesNo);
    EXPECT_FALSE(s.hungup);
    User want = caller;
    want.flags = userflag_door;
    EXPECT_EQ(std::memcmp(curuser, &want, sizeof want), 0);
    EXPECT_TRUE(s.posts.empty());
    EXPECT_TRUE(s.waits.empty());
}

TEST_F(EntryTest, InformationRunShowsTheScreenAndLeavesOnEnter) {
    language();
    complete(caller);
    install();
    s.enter();
    EXPECT_EQ(run({"I"}), 0);
    ASSERT_EQ(s.asks.size(), 1u) << s.scripterror;
    EXPECT_EQ(s.asks[0].kind, Ask::Pick);
    EXPECT_EQ(s.asks[0].keys, "1234567\r");
    EXPECT_EQ(s.text(3, 15, 47), "Thank you for answering! Back to the BBS now...");
    EXPECT_EQ(s.waits, std::vector<std::uint32_t>{900});
    EXPECT_FALSE(s.hungup);
    EXPECT_EQ(curuser->flags, userflag_ansi | userflag_door);
}

TEST_F(EntryTest, InformationRunOfASwitchedCallerEndsWithTheOffer) {
    language();
    complete(caller);
    caller.flags = 0; // no graphics mode at all
    install();
    s.yes().enter().yes();
    EXPECT_EQ(run({"I"}), 0);
    ASSERT_EQ(s.asks.size(), 3u) << s.scripterror;
    EXPECT_EQ(s.asks[2].kind, Ask::YesNo);
    EXPECT_EQ(s.asks[2].row, 15);
    EXPECT_EQ(curuser->flags, userflag_door); // switched on, then back off
}

TEST_F(EntryTest, EveryRunStartsFromTheStartValues) {
    language();
    complete(caller);
    install();
    // Left-overs of an earlier run in the same process.
    record_complete = 0;
    need_extra = missing;
    mode_untouched = 0;
    phone_unique = 0;
    EXPECT_EQ(run({"N"}), 0);
    EXPECT_TRUE(s.asks.empty()) << s.scripterror;
    EXPECT_TRUE(s.contains("No missing information found returning to BBS..."));
}

TEST_F(EntryTest, HangingUpEndsTheRunWithZero) {
    language();
    install();
    // A new caller who hangs up during the first question.
    EXPECT_EQ(run({"N"}), 0);
    EXPECT_TRUE(s.hungup);
    EXPECT_EQ(curuser->address[0], 0);
    EXPECT_TRUE(s.posts.empty());
}

// What the door tells the host of each way a run goes, for the sysop log's
// line at its end.
TEST_F(EntryTest, TheDoorTellsTheHostWhatTheRunCameTo) {
    struct Case {
        const char* what;
        bool languagefile;
        std::function<void(User&)> record;
        std::function<void(SnapSession&)> script;
        std::vector<std::string> args;
        int notes;
    };
    auto keep = [](User&) {};
    auto dobdue = [](User& u) {
        complete(u);
        u.dateformat = 2;
        u.timescalled = 4;
    };
    const Case cases[] = {
        {"no language file",
         false,
         keep,
         [](SnapSession& s) { s.enter(); },
         {"N"},
         runnote_nolanguage},
        {"declined ANSI",
         true,
         [](User& u) { u.flags = 0; },
         [](SnapSession& s) { s.no(); },
         {"N"},
         runnote_declinedansi},
        {"nothing missing", true, complete, [](SnapSession&) {}, {"N"}, runnote_nothingmissing},
        {"extra answers asked",
         true,
         [](User& u) {
             complete(u);
             text::setfield(u.extraanswers, "");
         },
         [](SnapSession& s) { s.line("Files").line("A friend"); },
         {"N"},
         runnote_interviewed},
        {"information screen",
         true,
         complete,
         [](SnapSession& s) { s.enter(); },
         {"I"},
         runnote_infoscreen},
        {"birth date right",
         true,
         dobdue,
         [](SnapSession& s) { s.line("05/03/67").yes().enter(); },
         {"N"},
         runnote_dobpassed | runnote_nothingmissing},
        {"birth date wrong",
         true,
         dobdue,
         [](SnapSession& s) { s.line("06/03/67").yes().enter(); },
         {"N"},
         runnote_dobfailed | runnote_nothingmissing},
        {"left during the check", true, dobdue, [](SnapSession&) {}, {"N"}, runnote_dobleft},
        {"hung up in the interview", true, keep, [](SnapSession&) {}, {"N"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(bbs / "orvanel.lng");
        std::filesystem::remove(bbs / "ORVANEL.DOB");
        if (c.languagefile) language();
        caller = host::makeuser("New Caller");
        caller.flags = userflag_ansi;
        caller.dateformat = 2;
        caller.level = 10;
        c.record(caller);
        install();
        s.script.clear();
        c.script(s);
        clearrunnotes();
        EXPECT_EQ(run(c.args), 0);
        EXPECT_EQ(runnotes(), c.notes);
    }
}

} // namespace
