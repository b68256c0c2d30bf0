// orvbbs check: what earlier versions or crashes left in a BBS directory is
// reported without a change, and mended with --repair.
#include "callsteps.h"
#include "checksteps.h"
#include "field.h"
#include "fileio.h"
#include "filemode.h"
#include "functies.h"
#include "orvbbs.h"
#include "otheruser.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <tuple>

using namespace host;

using namespace orvbbs;

namespace {

namespace fs = std::filesystem;

// Serves as the expected content in the comparisons below. The explicit length matters: the fields
// are padded with NUL bytes, and a string built from the bare pointer would end at the first one.
std::string defaults() {
    Language l(nullptr);
    l.setToDefaults();
    return std::string(l.data, Language::datasize);
}

// The defaults with some fields edited, as a sysop's file would be.
std::string edited() {
    Language l(nullptr);
    l.setToDefaults();
    // The field is cleared before the copy so that no tail of the default text stays behind the
    // new terminator; the tests compare byte for byte. The three edits sit at both ends of the
    // file: zin0 fills bytes 0 to 34, upgradelevel bytes 2415 to 2419, and the message flag is
    // byte 2420. A cut anywhere between them shows which side was kept.
    std::memset(l.zin0, 0, sizeof l.zin0);
    std::strcpy(l.zin0, "Where do you live?");
    std::memset(l.upgradelevel, 0, sizeof l.upgradelevel);
    std::strcpy(l.upgradelevel, "50");
    l.message[0] = 'N';
    return std::string(l.data, Language::datasize);
}

// Every file and directory under root: its bytes (files) and mode.
std::map<std::string, std::pair<std::string, unsigned>> snapshot(const TempDir& t,
                                                                 const std::string& root) {
    // Sorted by relative path, so two snapshots compare equal whatever order the directory is
    // walked in. The walk does not yield root itself, so a change to root's own mode does not show
    // here.
    std::map<std::string, std::pair<std::string, unsigned>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // The read goes through the TempDir with a "bbs/" prefix, so root has to be its bbs
        // directory. Directories carry an empty string and are told apart by mode alone.
        const std::string bytes = e.is_regular_file() ? t.read("bbs/" + rel) : "";
        out[rel] = {bytes, modeof(e.path().string())};
    }
    return out;
}

// Counts newline characters, so a last line without one would not be counted.
std::size_t linecount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A BBS directory made by orvbbs init (under umask 022), with two messages
// in area 1.
struct BbsDir {
    // The order of these members matters: they are constructed from top to bottom, so the mask is
    // constructed before the directory, and t exists before dir and base ask it for their paths.
    Umask mask{022};
    TempDir t;
    std::string dir = t.path("bbs");
    std::string base = t.path("bbs/msgbase/area1");

    ::testing::AssertionResult make() {
        ::testing::internal::CaptureStdout();
        // The status is kept and judged only after the capture has ended; returning in between
        // would leave stdout captured for the tests that follow.
        const int status = init(dir);
        ::testing::internal::GetCapturedStdout();
        if (status != 0) return ::testing::AssertionFailure() << "orvbbs init failed";
        for (const char* subject : {"One", "Two"}) {
            jam::Post p;
            p.from = "Orvanel";
            p.to = "Sysop";
            p.subject = subject;
            p.text = "Text\n";
            // A return of 0 from post means that nothing was stored. The two posts give the
            // numbers the cases below rely on: ActiveMsgs 2 and an index of 16 bytes, 8 for each
            // message.
            if (jam::post(base, p) == 0) return ::testing::AssertionFailure() << "no post";
        }
        return ::testing::AssertionSuccess();
    }
    // Every call starts with an empty report, so findings of an earlier run cannot satisfy a later
    // search. With repair set the directory itself may change, so the order of calls within a test
    // matters. The status is 0 when nothing is left wrong, which includes a run that mended
    // everything it found, and 1 otherwise.
    std::pair<int, std::string> run(bool repair) {
        std::string report;
        const int status = check(dir, repair, report, Glyphs::shown);
        return {status, report};
    }
};

// BbsDir is kept apart from the gtest fixture so that the table test can make a new one for each
// case. A failed assertion in SetUp keeps the test body from running on a half-made directory.
struct CheckDir : ::testing::Test, BbsDir {
    void SetUp() override { ASSERT_TRUE(make()); }
};

} // namespace

// The baseline for the exact counts in the other tests: a directory fresh from make() adds no
// finding of its own, and asking for a repair of it is no error.
TEST_F(CheckDir, ACleanDirectoryReportsNothing) {
    auto [status, report] = run(false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, "nothing wrong\n");
    std::tie(status, report) = run(true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, "nothing wrong\n");
}

// A plain TEST, since each case needs an undamaged directory of its own. Each one goes through the
// same steps: damage, look, compare, repair, verify, look again.
TEST(CheckDirs, WhatIsWrongIsReportedUnchangedThenRepaired) {
    struct Case {
        const char* name;
        std::function<void(BbsDir&)> damage;
        std::vector<std::string> lines;      // the findings, without the repair
        std::function<void(BbsDir&)> verify; // after --repair
    };
    const std::string lng = "bbs/orvanel.lng";
    const Case cases[] = {
        {"empty language file",
         [&](BbsDir& f) { f.t.write(lng, ""); },
         {"orvanel.lng: empty"},
         [&](BbsDir& f) { EXPECT_EQ(f.t.read(lng), defaults()); }},
        {"missing language file",
         [&](BbsDir& f) { fs::remove(f.t.path(lng)); },
         {"orvanel.lng: missing"},
         [&](BbsDir& f) { EXPECT_EQ(f.t.read(lng), defaults()); }},
        {"language file of zero bytes",
         [&](BbsDir& f) { f.t.write(lng, std::string(Language::datasize, '\0')); },
         {"orvanel.lng: all zero bytes"},
         [&](BbsDir& f) { EXPECT_EQ(f.t.read(lng), defaults()); }},
        {"short language file",
         [&](BbsDir& f) { f.t.write(lng, edited().substr(0, 1000)); },
         {"orvanel.lng: short (1000 of 2459 bytes)"},
         [&](BbsDir& f) {
             // zin24 (990-1054) is cut in its text: it and all after it are
             // the defaults; the sysop's edits before it stay.
             EXPECT_EQ(f.t.read(lng), edited().substr(0, 990) + defaults().substr(990));
         }},
        {"count off",
         [&](BbsDir& f) {
             // The header keeps ActiveMsgs as a little-endian number at offset 12, after the
             // signature, the creation date and the modification counter. Setting its low byte
             // turns 2 into 9 and leaves the two messages as they are.
             std::string jhr = f.t.read("bbs/msgbase/area1.jhr");
             jhr[12] = 9;
             f.t.write("bbs/msgbase/area1.jhr", jhr);
         },
         {"area 1 (msgbase/area1): ActiveMsgs is 9, but 2 messages are indexed and not "
          "deleted"},
         [&](BbsDir& f) {
             // The base is read back through jam::read, which shows that the repair corrected the
             // counter and did not drop messages to fit it. A failed ASSERT here leaves just this
             // lambda; the loop over the cases goes on.
             jam::BaseHeader hdr;
             std::vector<jam::Message> msgs;
             ASSERT_TRUE(jam::read(f.base, hdr, msgs));
             EXPECT_EQ(hdr.activemsgs, 2u);
             EXPECT_EQ(msgs.size(), 2u);
         }},
        {"torn index record",
         [&](BbsDir& f) {
             // 16 bytes grow to 19: two whole records of 8 and a rest of 3. The repair has to cut
             // the rest and keep both records, hence the 16 in the check below.
             f.t.write("bbs/msgbase/area1.jdx", f.t.read("bbs/msgbase/area1.jdx") + "\x01\x02\x03");
         },
         {"area 1 (msgbase/area1): a torn record of 3 bytes at the end of the index"},
         [&](BbsDir& f) { EXPECT_EQ(f.t.read("bbs/msgbase/area1.jdx").size(), 16u); }},
        {"loose modes",
         [&](BbsDir& f) {
             // Eight paths are loosened for eight expected findings. The modes are set after the
             // writes, so they don't depend on the umask. The mode 0604 on area1.jlr shows that a
             // single bit for others is enough, and 0640 on users.dat does the same for the group.
             fs::create_directory(f.t.path("bbs/node1"));
             f.t.write("bbs/node1/msgtmp", "report");
             f.t.write("bbs/ORVANEL.NEW", "answers");
             f.t.write("bbs/orvanel.log", "log");
             ::chmod(f.t.path("bbs/node1").c_str(), 0755);
             ::chmod(f.t.path("bbs/node1/msgtmp").c_str(), 0644);
             ::chmod(f.t.path("bbs/ORVANEL.NEW").c_str(), 0644);
             ::chmod(f.t.path("bbs/orvanel.log").c_str(), 0666);
             ::chmod(f.t.path("bbs/users.dat").c_str(), 0640);
             ::chmod(f.t.path("bbs/msgbase").c_str(), 0755);
             ::chmod(f.t.path("bbs/msgbase/area1.jhr").c_str(), 0644);
             ::chmod(f.t.path("bbs/msgbase/area1.jlr").c_str(), 0604);
         },
         {"users.dat: mode 0640 is looser than 0600", "ORVANEL.NEW: mode 0644 is looser than 0600",
          "orvanel.log: mode 0666 is looser than 0600", "node1/: mode 0755 is looser than 0700",
          "node1/msgtmp: mode 0644 is looser than 0600", "msgbase/: mode 0755 is looser than 0700",
          "msgbase/area1.jhr: mode 0644 is looser than 0600",
          "msgbase/area1.jlr: mode 0604 is looser than 0600"},
         [&](BbsDir& f) {
             for (const char* file : {"users.dat", "ORVANEL.NEW", "orvanel.log", "node1/msgtmp",
                                      "msgbase/area1.jhr", "msgbase/area1.jlr"})
                 EXPECT_EQ(modeof(f.t.path(std::string("bbs/") + file)), 0600u) << file;
             // Directories end at 0700 where files end at 0600: without the search bit the owner
             // could not reach what is inside.
             EXPECT_EQ(modeof(f.t.path("bbs/node1")), 0700u);
             EXPECT_EQ(modeof(f.t.path("bbs/msgbase")), 0700u);
         }},
    };
    for (const Case& c : cases) {
        BbsDir f;
        ASSERT_TRUE(f.make()) << c.name;
        c.damage(f);
        // Taken after the damage, so it is the damaged state that the run without repair must
        // leave untouched.
        const auto before = snapshot(f.t, f.dir);

        auto [status, report] = f.run(false);
        EXPECT_EQ(status, 1) << c.name << ":\n" << report;
        // The newline in the search pins the end of the finding: without --repair nothing may be
        // appended to it.
        for (const auto& line : c.lines)
            EXPECT_NE(report.find(line + "\n"), std::string::npos) << c.name << ":\n" << report;
        // One line for each finding and one for the summary, so the loose modes must give 8 + 1 =
        // 9. This catches findings that the case does not list, which the searches above would
        // miss.
        EXPECT_EQ(linecount(report), c.lines.size() + 1) << c.name << ":\n" << report;
        const std::string summary = std::to_string(c.lines.size()) +
                                    (c.lines.size() == 1 ? " problem" : " problems") +
                                    "; orvbbs check --repair mends what it can\n";
        EXPECT_NE(report.find(summary), std::string::npos) << c.name << ":\n" << report;
        EXPECT_EQ(snapshot(f.t, f.dir), before) << c.name << ": looking changed something";

        std::tie(status, report) = f.run(true);
        EXPECT_EQ(status, 0) << c.name << ":\n" << report;
        // The same finding now goes on with "; repaired: " in place of the newline. What was done
        // is left open, since it differs from case to case.
        for (const auto& line : c.lines)
            EXPECT_NE(report.find(line + "; repaired: "), std::string::npos) << c.name << ":\n"
                                                                             << report;
        EXPECT_NE(report.find(std::to_string(c.lines.size()) +
                              (c.lines.size() == 1 ? " problem, " : " problems, ") +
                              std::to_string(c.lines.size()) + " repaired\n"),
                  std::string::npos)
            << c.name << ":\n"
            << report;
        c.verify(f);

        // A second look proves that the repair left a state the check itself accepts, and that it
        // brought no new finding with it.
        std::tie(status, report) = f.run(false);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(report, "nothing wrong\n") << c.name;
    }
}

TEST_F(CheckDir, ARecordWithoutAPasswordIsReportedAndLeftToTheSysop) {
    {
        // The inner scope ends the UserBase before check looks at the same file. append returns
        // the record's number counted from 0, so the account without a password is record 1, the
        // number the report must give.
        UserBase users;
        ASSERT_TRUE(users.open(dir + "/users.dat"));
        User set = makeuser("Anna Smith");
        text::putfield(set.password, sizeof set.password, "secret");
        ASSERT_EQ(users.append(set), 0);
        ASSERT_EQ(users.append(makeuser("Open\x1b Door")), 1);
    }
    // Both passes expect the same result, as --repair cannot invent a password. The search for "1
    // problem" fits both summaries, whose wording differs after that point.
    for (bool repair : {false, true}) {
        auto [status, report] = run(repair);
        EXPECT_EQ(status, 1);
        // The doubled backslash means that the report must hold the four characters \x1b and not
        // the escape byte itself, which a terminal would act on.
        EXPECT_NE(report.find("users.dat: record 1 \"Open\\x1b Door\" has no password: it cannot "
                              "log on through orvbbs serve"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("Anna"), std::string::npos) << report;
        EXPECT_NE(report.find("1 problem"), std::string::npos) << report;
    }
}

TEST_F(CheckDir, WhatCannotBeRepairedLeavesStatusOne) {
    // A directory where the language file should be: reported, never
    // replaced.
    fs::remove(t.path("bbs/orvanel.lng"));
    fs::create_directory(t.path("bbs/orvanel.lng"));
    auto [status, report] = run(true);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find("orvanel.lng: cannot be read: not a regular file; not repaired: "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("1 problem, 0 repaired\n"), std::string::npos) << report;
    EXPECT_TRUE(fs::is_directory(t.path("bbs/orvanel.lng")));
}

TEST_F(CheckDir, AnOrvanelDobTheDoorCannotReadIsReportedAndRepairIsNotOffered) {
    // One the door can read, of the earlier appended kind and large: fine.
    std::string old;
    // About 1.4 MB in 80000 lines, each "due" followed by its "done". Neither the size nor the old
    // form may count as a finding.
    for (int i = 0; i < 40000; ++i)
        old += "due Caller " + std::to_string(i) + "\r\ndone Caller " + std::to_string(i) + "\r\n";
    t.write("bbs/ORVANEL.DOB", old);
    EXPECT_EQ(run(false), std::make_pair(0, std::string("nothing wrong\n")));

    fs::remove(t.path("bbs/ORVANEL.DOB"));
    fs::create_directory(t.path("bbs/ORVANEL.DOB"));
    const std::string line =
        "ORVANEL.DOB: cannot be read: not a regular file; callers who left the birth-date check "
        "are not checked again";
    auto [status, report] = run(false);
    EXPECT_EQ(status, 1);
    // Compared whole and not searched, so the summary must say that --repair cannot mend it, in
    // place of the usual offer.
    EXPECT_EQ(report, line + "; let the BBS's user read and write it, or remove it\n"
                             "1 problem; orvbbs check --repair cannot mend it\n");
    // With something --repair does mend, it is offered for that.
    t.write("bbs/orvanel.lng", "");
    // Two findings of which one can be mended: the summary has to count them separately. The
    // repair below then mends the language file and still ends with status 1 because of the
    // directory.
    std::tie(status, report) = run(false);
    EXPECT_NE(report.find("2 problems; orvbbs check --repair mends 1 of them\n"), std::string::npos)
        << report;
    std::tie(status, report) = run(true);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find(line + "; not repaired: "), std::string::npos) << report;
    EXPECT_NE(report.find("2 problems, 1 repaired\n"), std::string::npos) << report;
    EXPECT_TRUE(fs::is_directory(t.path("bbs/ORVANEL.DOB")));
}

TEST_F(CheckDir, ModesAreJudgedByTheBbsSetting) {
    // The sysop reads through the group: bbs.ini says 0640.
    std::string ini = t.read("bbs/bbs.ini");
    const auto at = ini.find("mode = 0600");
    // Checked before the replace, which would throw on npos. The old and the new text are both 11
    // characters long, so the rest of the file keeps its place.
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 11, "mode = 0640");
    t.write("bbs/bbs.ini", ini);
    ::chmod(t.path("bbs/users.dat").c_str(), 0640);
    ::chmod(t.path("bbs/msgbase").c_str(), 0750);
    // Set exactly to the limit: files at 0640 and their directory at 0750 must pass. The 0660
    // further down goes one bit beyond it, and the repair returns to the configured 0640, not to
    // 0600.
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        ::chmod((base + ext).c_str(), 0640);
    auto [status, report] = run(false);
    EXPECT_EQ(report, "nothing wrong\n");
    ::chmod(t.path("bbs/users.dat").c_str(), 0660);
    std::tie(status, report) = run(true);
    EXPECT_EQ(status, 0);
    EXPECT_NE(report.find("users.dat: mode 0660 is looser than 0640; repaired: set to 0640\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(modeof(t.path("bbs/users.dat")), 0640u);
}

TEST(CheckLanguage, AShortFileKeepsTheFieldsItHoldsAndTakesTheRestFromTheDefaults) {
    const std::string d = defaults();
    const std::string e = edited();
    // Every cut of the default file comes back as the default file.
    for (std::size_t k = 1; k < Language::datasize; ++k)
        ASSERT_EQ(mendlanguage(d.substr(0, k)), d) << "cut at " << k;
    struct Case {
        // A field counts as held once its terminator is in the file. The text in zin0 has 18
        // characters, so a cut at 10 loses the field (keep 0), while a cut at 25 includes the
        // terminator at byte 18 and keeps all 35, the missing bytes being NUL anyway. Likewise
        // "50" at 2415 has its terminator at 2417: a cut at 2416 falls back to 2415, one at 2418
        // keeps up to 2420.
        std::size_t cut;
        std::size_t keep; // bytes of the edited file that stay
        const char* why;
    } cases[] = {
        {10, 0, "zin0 cut inside its text: the default"},
        {25, 35, "zin0 cut after its terminator: kept"},
        {35, 35, "cut at a field's end"},
        {2416, 2415, "upgradelevel cut before its terminator: the default"},
        {2418, 2420, "upgradelevel cut after its terminator: kept"},
        {2420, 2420, "the message flag not in the file: the default"},
        {2421, 2421, "the message flag in the file: kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mendlanguage(e.substr(0, c.cut)), e.substr(0, c.keep) + d.substr(c.keep))
            << c.why;
}

// What orvbbs init made under umask 0 in earlier versions: a BBS directory
// and orvanel.lng any local user could change (the upgrade level among it).
TEST_F(CheckDir, TheModesOfAUmaskZeroDirectoryAreReportedAndTightened) {
    t.makedir("bbs/node1");
    // The fixture works under umask 022, so the wide modes are set by hand here.
    for (const auto& [path, mode] : std::map<std::string, mode_t>{
             {"bbs", 0777}, {"bbs/orvanel.lng", 0666}, {"bbs/bbs.ini", 0666}, {"bbs/node1", 0777}})
        ASSERT_EQ(::chmod(t.path(path).c_str(), mode), 0) << path;
    // Two rules show in the wording. The BBS directory, bbs.ini and orvanel.lng are faulted for
    // being writable by others than the owner, while node1 is held to an exact limit.
    const std::vector<std::string> lines = {
        dir + "/: mode 0777 lets group and others change it",
        "bbs.ini: mode 0666 lets group and others change it",
        "orvanel.lng: mode 0666 lets group and others change it",
        "node1/: mode 0777 is looser than 0700"};
    auto [status, report] = run(false);
    EXPECT_EQ(status, 1);
    for (const auto& line : lines)
        EXPECT_NE(report.find(line + "\n"), std::string::npos) << line << " in\n" << report;
    EXPECT_EQ(linecount(report), lines.size() + 1) << report;
    // Asked for directly, since this is the mode of the top directory.
    EXPECT_EQ(modeof(dir), 0777u) << "looking changed nothing";

    std::tie(status, report) = run(true);
    EXPECT_EQ(status, 0) << report;
    // Ends at "set to 0" because the targets differ: 0700 for the directories, 0600 for the files.
    for (const auto& line : lines)
        EXPECT_NE(report.find(line + "; repaired: set to 0"), std::string::npos) << report;
    EXPECT_EQ(modeof(dir), 0700u);
    EXPECT_EQ(modeof(t.path("bbs/orvanel.lng")), 0600u);
    EXPECT_EQ(modeof(t.path("bbs/bbs.ini")), 0600u);
    EXPECT_EQ(modeof(t.path("bbs/node1")), 0700u);
    std::tie(status, report) = run(false);
    EXPECT_EQ(report, "nothing wrong\n");
}

TEST_F(CheckDir, WithTheGroupSettingTheSysopsFilesAreTightenedTo0640) {
    std::string ini = t.read("bbs/bbs.ini");
    const auto at = ini.find("mode = 0600");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 11, "mode = 0640");
    t.write("bbs/bbs.ini", ini);
    // In 0775 the write bit is there for the group but not for others, so the finding names the
    // group alone. The repair gives 0750, the directory form of the configured 0640.
    ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
    ASSERT_EQ(::chmod(t.path("bbs/orvanel.lng").c_str(), 0664), 0);
    ASSERT_EQ(::chmod(t.path("bbs/bbs.ini").c_str(), 0666), 0);
    auto [status, report] = run(true);
    EXPECT_NE(report.find(dir + "/: mode 0775 lets the group change it; repaired: set to 0750"),
              std::string::npos)
        << report;
    EXPECT_EQ(modeof(dir), 0750u);
    EXPECT_EQ(modeof(t.path("bbs/orvanel.lng")), 0640u);
    EXPECT_EQ(modeof(t.path("bbs/bbs.ini")), 0640u);
    // Readable by the group and others is no finding for the sysop's files.
    ASSERT_EQ(::chmod(t.path("bbs/orvanel.lng").c_str(), 0644), 0);
    // The file stays at 0644, looser than 0640, and is still no finding: for these files it is the
    // write bits that count.
    std::tie(status, report) = run(false);
    EXPECT_EQ(report, "nothing wrong\n");
}

// Root may keep another user's files, but --repair changes only its own;
// the symlinks the door does not follow are reported, never followed.
TEST_F(CheckDir, WhatAnotherUserOwnsIsReportedAndLeftAlone) {
    // Giving files to another user takes root's rights, so the test is skipped where that is not
    // possible.
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    const std::string node = t.makedir("bbs/node1");
    ASSERT_EQ(::chmod(node.c_str(), 0777), 0);
    ASSERT_EQ(::chown(node.c_str(), otheruser::nobody, otheruser::nogroup), 0);
    // The target lies outside the BBS directory. A repair that followed the link would change this
    // file, which the checks on its content and on the report below would help to show.
    t.write("victim", "precious\n");
    ASSERT_EQ(::chown(t.path("victim").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    fs::create_symlink(t.path("victim"), t.path("bbs/ORVANEL.NEW"));
    t.write("mine", "");
    // The reverse of the link before it: here the target is root's own and the link belongs to
    // nobody. lchown changes the owner of the link itself, where chown would go through to "mine".
    fs::create_symlink(t.path("mine"), t.path("bbs/orvanel.log"));
    ASSERT_EQ(::lchown(t.path("bbs/orvanel.log").c_str(), otheruser::nobody, otheruser::nogroup),
              0);
    auto [status, report] = run(true);
    EXPECT_EQ(status, 1);
    for (const char* line :
         {"node1/: mode 0777 is looser than 0700; not repaired: owned by another user (uid "
          "65534)\n",
          "ORVANEL.NEW: a symlink to a file owned by nobody, which the door does not follow; not "
          "repaired: link it to a file of root's\n",
          "orvanel.log: a symlink owned by nobody, which the door does not follow; not repaired: "
          "remove it (rm "})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
    EXPECT_EQ(modeof(node), 0777u);
    EXPECT_EQ(t.read("victim"), "precious\n");

    // Run by another user than the BBS's, every path of it is reported.
    fs::remove(t.path("bbs/ORVANEL.NEW"));
    // The damage of the first half is cleared away, so that the second half is about ownership of
    // the BBS's own paths.
    fs::remove(t.path("bbs/orvanel.log"));
    fs::remove_all(node);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    otheruser::letnobodyreach(dir, t.root().string());
    ::chmod(t.path("bbs/msgbase").c_str(), 0711);
    // check is called directly, as the lambda has to hand back a plain string, which arrives as
    // out.text.
    const auto out = otheruser::asnobody([&] {
        std::string r;
        check(dir, true, r, Glyphs::shown);
        return r;
    });
    for (const std::string& line : {dir +
                                        "/: owned by root, not by nobody who runs orvbbs; not "
                                        "repaired: chown nobody " +
                                        dir + " (as root)\n",
                                    std::string("users.dat: owned by root, not by nobody who runs "
                                                "orvbbs; not repaired: chown nobody ")})
        EXPECT_NE(out.text.find(line), std::string::npos) << line << " in\n" << out.text;
    // A repair was asked for, yet the mode is as it was set above: the finding is reported with
    // the chown command for root to run.
    EXPECT_EQ(modeof(dir), 0755u);
}
