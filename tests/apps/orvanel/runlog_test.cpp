// orvanel.log's line at the end of every run: each outcome as its exact
// line, and whole runs that end each way and leave that line.
#include "bbsdir.h"
#include "childwait.h"
#include "field.h"
#include "orvanelrun.h"
#include "runlog.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <unistd.h>

using namespace host;

namespace {

// Each row gives a RunEnd in member order: mode, how it ended, error text, note bits, changed
// fields, level before, level after and running time in milliseconds. The expected line is
// compared whole, so wording, separators and the order of the parts are all fixed here.
TEST(RunLine, EachOutcomeHasItsLine) {
    using How = RunEnd::How;
    const std::vector<std::string> asked{"address", "city", "voice phone"};
    struct Case {
        RunEnd end;
        const char* line;
    };
    // The time drops the part below a second and pads only the units after the first: 4900 gives
    // 4s, 61000 gives 1m01s, and 3723000 (3600 + 120 + 3 seconds) gives 1h02m03s. A level part
    // appears only where the two levels differ, as in 20 -> 5. The same field list reads "asked"
    // after a completed interview but "changed" on the information screen, a hangup or a fault.
    const Case cases[] = {
        {{"N", How::Ran, "", runnote_interviewed, asked, 10, 20, 125000},
         "mode N: interview completed, asked address, city, voice phone; level 10 -> 20; 2m05s"},
        {{"N", How::Ran, "", runnote_nothingmissing, {}, 10, 10, 4900},
         "mode N: nothing missing; 4s"},
        {{"N", How::Ran, "", runnote_dobpassed | runnote_nothingmissing, {}, 10, 10, 61000},
         "mode N: nothing missing; birth-date check passed; 1m01s"},
        {{"N", How::Ran, "", runnote_dobfailed | runnote_interviewed, {"city"}, 20, 5, 3000},
         "mode N: interview completed, asked city; level 20 -> 5; birth-date check failed; 3s"},
        {{"N", How::Hangup, "", runnote_dobleft, {}, 10, 10, 30000},
         "mode N: hung up; birth-date check left; 30s"},
        {{"I", How::Ran, "", runnote_infoscreen, {"zip code", "sex"}, 10, 10, 41000},
         "mode I: information screen, changed zip code, sex; 41s"},
        {{"I", How::Ran, "", runnote_infoscreen, {}, 10, 10, 3723000},
         "mode I: information screen, nothing changed; 1h02m03s"},
        {{"N", How::Hangup, "", 0, {}, 10, 10, 0}, "mode N: hung up; 0s"},
        {{"I", How::Hangup, "", 0, {"city"}, 10, 10, 0}, "mode I: hung up, changed city; 0s"},
        {{"N", How::Idle, "", 0, {}, 10, 10, 300000}, "mode N: idle limit; 5m00s"},
        {{"N", How::TimeUp, "", 0, {}, 10, 10, 600000}, "mode N: time up; 10m00s"},
        {{"N", How::Left, "", 0, {}, 10, 10, 2000},
         "mode N: left at the window-too-small notice; 2s"},
        {{"N", How::Ran, "", runnote_declinedansi, {}, 10, 10, 2000}, "mode N: declined ANSI; 2s"},
        {{"N", How::Ran, "", runnote_nolanguage, {}, 10, 10, 0},
         "mode N: could not start: orvanel.lng is missing or cannot be read; 0s"},
        {{"I", How::CouldNotStart, "no users.dat in /srv/bbs", 0, {}, 0, 0, 0},
         "mode I: could not start: no users.dat in /srv/bbs; 0s"},
        {{"N", How::Fault, "std::bad_alloc", runnote_interviewed, {"city"}, 10, 10, 1000},
         "mode N: fault: std::bad_alloc, changed city; 1s"},
        {{"-", How::Ran, "", 0, {}, 10, 10, 0}, "mode -: ended; 0s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runline(c.end), c.line);
}

// Only the first letter of a single argument counts, and its case matters: "Info" gives I, while
// "n", no argument or two arguments give the dash.
TEST(RunLine, TheModeIsTheDoorsRunLetter) {
    EXPECT_EQ(runmode({"N"}), "N");
    EXPECT_EQ(runmode({"Info"}), "I");
    EXPECT_EQ(runmode({}), "-");
    EXPECT_EQ(runmode({"n"}), "-");
    EXPECT_EQ(runmode({"N", "I"}), "-");
}

// The two records are compared field by field. The changes to b pile up, so the last check also
// proves that the counter, flag and level changed earlier stay out of a list that does have
// entries.
TEST(RunLine, TheFieldsChangedAreTheCallersOnes) {
    User a = makeuser("Jan Jansen");
    User b = a;
    EXPECT_TRUE(fieldschanged(a, b).empty());
    // The host's own counters and flags are no answers of the caller.
    b.timescalled = 7;
    // Flipping the bit makes the flags differ whatever makeuser set.
    b.flags ^= userflag_door;
    b.level = 99;
    EXPECT_TRUE(fieldschanged(a, b).empty());
    text::setfield(b.city, "Utrecht");
    b.birthdate = Date{1, 2, 70};
    b.sex = 2;
    text::setfield(b.extraanswers, "x | y");
    // The names come in a fixed order, not that of the assignments above: city was set first, yet
    // birth date leads.
    EXPECT_EQ(fieldschanged(a, b),
              (std::vector<std::string>{"birth date", "city", "sex", "extra answers"}));
}

// A link that breaks as no link should: the door's run ends by a fault.
class BreakingLink : public ScriptLink {
  public:
    Read read(std::string&, int) override { throw std::runtime_error("the link broke"); }
};

// A complete record: the interview finds nothing missing.
User complete(const std::string& name) {
    // Mode N must find every answer here, since the run that expects "nothing missing" has no
    // scripted keys to give one. A field the interview starts to ask for has to be filled in here
    // too.
    User u = makeuser(name);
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
    // A caller without this flag is first offered the switch to ANSI, which would need a key.
    u.flags = userflag_ansi;
    return u;
}

class RunLog : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs;

    void SetUp() override {
        bbs = t.path("bbs");
        ASSERT_TRUE(makebbsdir(t, complete("Jan Jansen")));
    }

    // What the parent learns of a run: its exit status, what the caller saw and the log's text.
    struct Ended {
        int status = -1;
        std::string screen, log;
    };
    // A run of the door for name on node 1, in a child (the run changes the
    // current directory and the signals), on link.
    template <class L = ScriptLink>
    Ended run(const std::string& name, const std::string& arg,
              const std::function<void(L&)>& script = {}) {
        // The child works on a copy of the memory, so nothing it sets reaches the test. The screen
        // and the log come back as files in the temporary directory, and _exit keeps the child
        // from running the fixture's destructors or the rest of the tests.
        const pid_t pid = ::fork();
        if (pid == 0) {
            Options opt;
            opt.bbsdir = bbs;
            opt.user = name;
            opt.node = 1;
            opt.charset = Options::CharsetChoice::Cp437;
            opt.telnet = Options::Telnet::Off;
            opt.doorargs = {arg};
            L link;
            // Calling an empty std::function throws, so a run without a script skips this and its
            // link has no keys to give.
            if (script) script(link);
            const int status = runorvanel(opt, &link);
            t.write("screen", link.output);
            ::_exit(status);
        }
        Ended e;
        // The files are complete only once the child has ended, so the wait comes before both
        // reads.
        e.status = childwait::waitexit(pid);
        e.screen = t.read("screen");
        e.log = t.read("bbs/orvanel.log");
        return e;
    }
};

// The log's only line, with its date, time, node and caller.
::testing::AssertionResult oneline(const std::string& log, const std::string& caller,
                                   const std::string& what) {
    // Caller and what go into the pattern as they are, so special characters in them must be
    // escaped beforehand. The time is matched as bare seconds: a run of a minute or more, such as
    // 1m00s, does not match.
    const std::regex shape(
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} node 1 caller \"" + caller +
        "\": " + what + "; [0-9]+s\n");
    // regex_match must cover the whole text, so a second line or a missing newline fails as well.
    if (std::regex_match(log, shape)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "log: " << log;
}

TEST_F(RunLog, WholeRunsEndEachWayWithTheirLine) {
    struct Case {
        const char* what;
        std::string name, arg;
        std::function<void(ScriptLink&)> script;
        // Changes the BBS directory just before the run.
        std::function<void(TempDir&)> bbsdir;
        std::string line; // a regular expression
    };
    auto nothing = [](TempDir&) {};
    // The cases share one directory that is not rebuilt between them. The case that removes
    // orvanel.lng therefore stays last, and the Amsterdam typed earlier remains for later runs.
    const Case cases[] = {
        {"nothing missing", "Jan Jansen", "N", {}, nothing, "mode N: nothing missing"},
        {"information screen", "Jan Jansen", "I", [](ScriptLink& l) { l.data("\r"); }, nothing,
         "mode I: information screen, nothing changed"},
        {"information screen, a field changed", "Jan Jansen", "I",
         [](ScriptLink& l) { l.data("3Amsterdam\r\r"); }, nothing,
         "mode I: information screen, changed city"},
        {"a new caller who hangs up", "New Caller", "N", {}, nothing, "mode N: hung up"},
        {"no key for the idle limit", "New Caller", "N",
         [](ScriptLink& l) { l.silence().silence(); }, nothing, "mode N: idle limit"},
        {"no language file",
         "Jan Jansen",
         "N",
         {},
         [](TempDir& d) { std::filesystem::remove(d.path("bbs/orvanel.lng")); },
         "mode N: could not start: orvanel.lng is missing or cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the line of the previous case, as oneline accepts just one. On the first pass
        // there is nothing to remove, which is no error.
        std::filesystem::remove(t.path("bbs/orvanel.log"));
        c.bbsdir(t);
        const Ended e = run(c.name, c.arg, c.script);
        // A missing language file also ends with status 0, unlike the missing users.dat tested
        // below, which gives 1.
        EXPECT_EQ(e.status, 0);
        EXPECT_TRUE(oneline(e.log, c.name, c.line));
    }
}

// The same two silences as in the idle case above, seen from the caller's side.
TEST_F(RunLog, ACallerLeftForTheIdleLimitIsToldWhy) {
    const Ended e =
        run("New Caller", "N",
            std::function<void(ScriptLink&)>([](ScriptLink& l) { l.silence().silence(); }));
    EXPECT_NE(e.screen.find("No key for too long: the door ends here.\r\n"), std::string::npos)
        << e.screen;
}

TEST_F(RunLog, AFaultIsLoggedAndEndsWithStatusOne) {
    // The information screen waits for a key: the link breaks there.
    const Ended e = run<BreakingLink>("Jan Jansen", "I");
    // The exception's own text ends up in the log line, after "fault: ".
    EXPECT_EQ(e.status, 1);
    EXPECT_TRUE(oneline(e.log, "Jan Jansen", "mode I: fault: the link broke"));
}

TEST_F(RunLog, ARunThatCannotStartUnderTheLocalCallerIsLoggedOnceTheDirectoryIsKnown) {
    // Without this file no user record can be read, so the name in the log has to come from the
    // options.
    std::filesystem::remove(t.path("bbs/users.dat"));
    const Ended e = run("Jan Jansen", "N");
    EXPECT_EQ(e.status, 1);
    // The log shows the resolved path, hence canonical. Dots and plus signs in it are escaped for
    // the pattern, so a directory a.b becomes a\.b.
    EXPECT_TRUE(oneline(e.log, "Jan Jansen",
                        "mode N: could not start: no users.dat in " +
                            std::regex_replace(std::filesystem::canonical(bbs).string(),
                                               std::regex("[.+]"), "\\$&")));
}

} // namespace
