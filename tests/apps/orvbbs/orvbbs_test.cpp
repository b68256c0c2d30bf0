/*
 * Checks orvbbs's building blocks by calling them directly: the drop file and command line handed
 * to the door, the caller's record from logon to log-off, the text shown to a sysop, and the
 * commands that list mail and set up a directory. Texts and records built in memory are compared
 * with literal results. Tests that need files work in a TempDir, and MailDir prepares one with the
 * default bbs.ini and captures what the mail listing prints. Failures are provoked on purpose, by
 * overwriting bytes of a message base, planning a write fault or loosening a directory's mode, and
 * then both the status and the message are checked.
 */
#include "caller.h"
#include "callsteps.h"
#include "checksteps.h"
#include "dropseed.h"
#include "orvbbs.h"
#include "recordtext.h"

#include "casetable.h"
#include "childwait.h"
#include "field.h"
#include "fileio.h"
#include "filemode.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using namespace host;

using namespace orvbbs;

namespace {

// Splits text at sep. A piece after the last separator is kept if it holds anything, so "a\nb\n"
// and "a\nb" both give two lines, while an empty line in the middle stays as an empty string. sep
// must not be empty: the search would then find the same position for ever.
std::vector<std::string> lines(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + sep.size())
        out.push_back(text.substr(at, next - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

} // namespace

TEST(OrvbbsDropFile, ElevenCrLfLinesWithTheUserCountedFromOne) {
    DropInfo d;
    // Record numbers count from zero and the drop file's from one, so record 4 must appear as 5 in
    // the fifth line, l[4].
    d.usernumber = 4;
    d.name = "Anna Smith";
    d.level = 10;
    d.ansi = false;
    d.node = 3;
    std::string text = door32sys(d);
    // Checked apart from the line count, as lines() gives eleven pieces whether or not the last
    // one is ended.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    auto l = lines(text, "\r\n");
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "0");
    EXPECT_EQ(l[4], "5");
    EXPECT_EQ(l[5], "Anna Smith");
    EXPECT_EQ(l[6], "Anna Smith");
    EXPECT_EQ(l[7], "10");
    EXPECT_EQ(l[8], "60");
    EXPECT_EQ(l[9], "0");
    EXPECT_EQ(l[10], "3");
    // One field is changed and the text built again, which ties the tenth line to the ANSI
    // setting.
    d.ansi = true;
    EXPECT_EQ(lines(door32sys(d), "\r\n")[9], "1");
}

TEST(OrvbbsDoor, CommandLines) {
    using V = std::vector<std::string>;
    // A descriptor of -1 stands for no lock to hand over, and no --node-lock-fd appears. The "--"
    // comes before the door's own arguments, so that one such as "-x" is not taken for an option
    // of the door program.
    EXPECT_EQ(
        doorcommand("/bin/orvanel", "/bbs", "/bbs/node1/DOOR32.SYS", -1, {"N"}, DoorCharset::cp437),
        (V{"/bin/orvanel", "-d", "/bbs", "-D", "/bbs/node1/DOOR32.SYS", "--cp437", "--", "N"}));
    EXPECT_EQ(doorcommand("o", "d", "f", -1, {"-x", "I"}, DoorCharset::utf8),
              (V{"o", "-d", "d", "-D", "f", "--utf8", "--", "-x", "I"}));
    // serve's callers: the door asks each terminal.
    EXPECT_EQ(doorcommand("o", "d", "f", -1, {"N"}, DoorCharset::probe),
              (V{"o", "-d", "d", "-D", "f", "--charset", "auto", "--", "N"}));
    // The node's lock, handed over by its descriptor.
    EXPECT_EQ(doorcommand("o", "d", "f", 5, {"N"}, DoorCharset::utf8),
              (V{"o", "-d", "d", "-D", "f", "--node-lock-fd", "5", "--utf8", "--", "N"}));
}

TEST(OrvbbsCaller, NewCallerTakesTheDefaultsOfBbsIni) {
    BbsIni ini;
    ini.newlevel = 25;
    ini.newdateformat = 0;
    User u = newcaller("Anna Smith", ini, Date{22, 12, 26}, true);
    EXPECT_STREQ(u.name, "Anna Smith");
    EXPECT_EQ(u.level, 25u);
    EXPECT_EQ(u.dateformat, 0u);
    // Compared as a whole, not bit by bit: a new caller with ANSI has that flag and no other, and
    // one without it has no flags at all.
    EXPECT_EQ(u.flags, userflag_ansi);
    EXPECT_EQ(u.firstlogin.day, 22u);
    // The call under way is not counted in the new record; countcall adds it at log-off.
    EXPECT_EQ(u.timescalled, 0u);
    EXPECT_EQ(u.password[0], 0);
    EXPECT_EQ(newcaller("Bert", ini, Date{1, 1, 1}, false).flags, 0u);
}

TEST(OrvbbsCaller, LogonFindsTheCallerOrAddsThemOnce) {
    TempDir t;
    ASSERT_TRUE(UserBase::create(t.path("users.dat")));
    BbsIni ini;
    ini.newlevel = 15;
    {
        UserBase ub;
        ASSERT_TRUE(ub.open(t.path("users.dat")));
        ASSERT_EQ(ub.append(makeuser("Sysop")), 0);
        // The name is found whatever its case, and the result is the record's number from zero.
        // Nothing is added, or Anna would not get record 1 below.
        EXPECT_EQ(logon(ub, "SYSOP", ini, Date{1, 1, 1}, true), 0);
    }
    // Ten nodes log the same first-time caller on at once: one record.
    childwait::StartGate gate;
    // The gate holds the children back until all ten exist. Without it the first could finish its
    // logon before the last was forked, and the race for the new record would hardly be tried.
    ASSERT_TRUE(gate.ok());
    std::vector<pid_t> pids;
    for (int node = 0; node < 10; ++node) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child opens users.dat for itself and leaves through _exit, so that the parent's
        // TempDir is not destroyed in the child and the remaining tests do not run twice. Its
        // status tells what went wrong: 2 for a base that did not open, 3 for a logon that gave
        // another record than 1.
        if (pid == 0) {
            gate.wait();
            UserBase ub;
            if (!ub.open(t.path("users.dat"))) ::_exit(2);
            ::_exit(logon(ub, "Anna Smith", ini, Date{2, 2, 2}, true) == 1 ? 0 : 3);
        }
        pids.push_back(pid);
    }
    gate.open();
    for (pid_t pid : pids)
        EXPECT_EQ(childwait::waitexit(pid), 0);
    UserBase ub;
    ASSERT_TRUE(ub.open(t.path("users.dat")));
    // The Sysop and one Anna. The exit statuses alone would not show a second Anna appended behind
    // the first.
    ASSERT_EQ(ub.count(), 2u);
    User u;
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_STREQ(u.name, "Anna Smith");
    EXPECT_EQ(u.level, 15u);
}

TEST(OrvbbsCaller, LogoffCountsTheCallAndDatesIt) {
    User u = makeuser("Anna");
    u.timescalled = 4;
    // Day, month and year differ from one another, so that two of them exchanged would show.
    countcall(u, Date{1, 2, 3}); // orvbbs's log-off
    EXPECT_EQ(u.timescalled, 5u);
    EXPECT_EQ(u.lastcalldate.day, 1u);
    EXPECT_EQ(u.lastcalldate.month, 2u);
    EXPECT_EQ(u.lastcalldate.year, 3u);
}

TEST(OrvbbsCaller, NamesThatCannotBeStored) {
    // The 71 and 72 character names stand on either side of the limit: the first is the longest
    // that is accepted.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"Anna Smith", true},
                 {"", false},
                 {std::string(71, 'a'), true},
                 {std::string(72, 'a'), false},
                 {"Anna\x1b[2J", false},
                 {" Anna", false},
                 {"Anna ", false},
                 {"Ann\x7f", false},
                 // As serve's logon would never find them.
                 {"Anna  Smith", false},
                 {"Anna\xFFSmith", false}};
    // badname returns the reason for a refusal, and an empty string for a name that can be stored.
    for (const auto& c : cases)
        EXPECT_EQ(badname(c.name).empty(), c.ok) << c.name;
}

TEST(OrvbbsShow, UnprintableBytesAreEscaped) {
    EXPECT_EQ(escaped("plain text", Glyphs::shown), "plain text");
    EXPECT_EQ(escaped("\x1b[2J", Glyphs::shown), "\\x1b[2J");
    // The length is given because a string made from the bare literal would end at the zero byte.
    EXPECT_EQ(escaped(std::string("a\0b", 3), Glyphs::shown), "a\\x00b");
    // A backslash is doubled so that one the caller typed can't be mistaken for the start of an
    // escape.
    EXPECT_EQ(escaped("back\\slash", Glyphs::shown), "back\\\\slash");
    EXPECT_EQ(escaped("\x7f", Glyphs::shown), "\\x7f");
}

TEST(OrvbbsShow, Cp437BytesShowAsTheirGlyphs) {
    // One CP437 byte may become two or three bytes of UTF-8: 0x94 turns into C3 B6, and 0xC9 into
    // E2 95 94.
    const TestCase<std::string, std::string> cases[] = {
        {"1.59\xe1g", "1.59\xc3\x9f"
                      "g"},                                       // sharp s
        {"K\x94ln", "K\xc3\xb6ln"},                               // o umlaut
        {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"}, // frame
        {"\xff", "\xc2\xa0"}};                                    // no-break space
    for (const auto& c : cases)
        expectcase(escaped(c.input, Glyphs::shown), c);
    // For a terminal that is not UTF-8 they stay escaped.
    EXPECT_EQ(escaped("1.59\xe1g", Glyphs::escaped), "1.59\\xe1g");
    // ESC is escaped in this mode as well; the choice of glyphs affects printable characters, not
    // controls.
    EXPECT_EQ(escaped("\xc9\x1b", Glyphs::escaped), "\\xc9\\x1b");
}

TEST(OrvbbsShow, NoByteReachesTheTerminalAsAControl) {
    // Every byte value: the result holds no C0 byte, no DEL, no ESC and no
    // UTF-8 form of a C1 control (U+0080-U+009F), so nothing a caller typed
    // can move the sysop's cursor or change the terminal.
    for (unsigned b = 0; b < 256; ++b) {
        std::string out = escaped(std::string(1, static_cast<char>(b)), Glyphs::shown);
        // An empty result would pass the loop below without a single check, and would hide from
        // the sysop that a byte was there.
        ASSERT_FALSE(out.empty()) << b;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Plain char may be signed, and a byte such as 0xC3 would then be negative and count
            // as below 0x20.
            auto c = static_cast<unsigned char>(out[i]);
            EXPECT_FALSE(c < 0x20 || c == 0x7f) << "byte " << b;
            // In UTF-8, U+0080 to U+009F are C2 followed by 80 to 9F, so the two bytes have to be
            // looked at together. The no-break space shown for 0xFF is C2 A0, just outside that
            // range, and passes.
            if (c == 0xc2 && i + 1 < out.size()) {
                auto n = static_cast<unsigned char>(out[i + 1]);
                EXPECT_FALSE(n >= 0x80 && n <= 0x9f) << "byte " << b;
            }
        }
    }
    // Without glyphs every byte sent is printable ASCII.
    for (unsigned b = 0; b < 256; ++b)
        for (char ch : escaped(std::string(1, static_cast<char>(b)), Glyphs::escaped)) {
            auto c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << b;
        }
}

TEST(OrvbbsShow, EveryFieldOnItsOwnLineAndThePasswordHidden) {
    User u = makeuser("Anna Smith");
    text::setfield(u.password, "SECRET");
    text::setfield(u.city, "Utrecht");
    text::setfield(u.voicephone, "555-1234");
    u.level = 20;
    u.sex = 2;
    u.birthdate = {17, 4, 81};
    // Shown as eight hexadecimal digits with leading zeros, 0x0000200a.
    u.flags = 0x200a;
    u.timescalled = 7;
    text::setfield(u.bbsdetails, "The Board\x1b");
    std::string text = describeuser(u, 3, Glyphs::shown);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    for (const char* want :
         {"record: 3\n", "name: Anna Smith\n", "password: (set)\n", "level: 20\n",
          "city: Utrecht\n", "voicephone: 555-1234\n", "sex: 2 (female)\n", "birthdate: 17-04-81\n",
          "flags: 0x0000200a\n", "timescalled: 7\n", "bbsdetails: The Board\\x1b\n",
          "firstlogin: 00-00-00\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // The count catches a field that is left out or that spreads over two lines, which the
    // searches above would miss.
    EXPECT_EQ(lines(text, "\n").size(), 23u);
    // With no password set, the line gives the consequence instead of "(set)".
    text::setfield(u.password, "");
    EXPECT_NE(describeuser(u, 3, Glyphs::shown)
                  .find("password: (empty: cannot log on through orvbbs serve)\n"),
              std::string::npos);
}

TEST(OrvbbsShow, UserLinesLineUpWhateverTheLettersOrTheLengthOfTheName) {
    User plain = makeuser("Anna Smith");
    // Each umlaut is one byte in the record and two in the output. The name is the last column, so
    // neither this nor its length can shift the figures before it.
    User accented = makeuser("J\x81rgen M\x81ller"); // u umlauts, shown as glyphs
    User longest = makeuser(std::string(71, 'L'));   // the whole name field
    plain.level = accented.level = longest.level = 10;
    const std::string a = userline(plain, 1, Glyphs::shown),
                      b = userline(accented, 2, Glyphs::shown),
                      c = userline(longest, 3, Glyphs::shown);
    EXPECT_EQ(a, "    1     10      0  00-00-00  Anna Smith");
    EXPECT_EQ(b, "    2     10      0  00-00-00  J\xC3\xBCrgen M\xC3\xBCller");
    EXPECT_EQ(c, "    3     10      0  00-00-00  " + std::string(71, 'L'));
}

TEST(OrvbbsShow, MessageHeaderAndTextLines) {
    jam::Message m;
    m.number = 2;
    m.from = "Anna Smith";
    m.to = "Sysop";
    m.subject = "New-User Answers";
    // The seconds are turned into a date without applying a time zone, so the expected text holds
    // on a machine in any zone.
    m.datewritten = 1000000000; // 2001-09-09 01:46:40 on the poster's clock
    m.attribute = jam::attr_local | jam::attr_typelocal | jam::attr_private;
    // JAM text ends its lines with CR. They come out as LF, the empty line is kept, and "Last"
    // gets the line end it lacks.
    m.text = "First\rSecond\r\rLast";
    std::string text = describemessage(m, Glyphs::shown);
    EXPECT_EQ(text, "#2  From: Anna Smith  To: Sysop\n"
                    "Subject: New-User Answers\n"
                    "Date: 2001-09-09 01:46:40\n"
                    "Attributes: LOCAL PRIVATE TYPELOCAL\n"
                    "\n"
                    "First\nSecond\n\nLast\n");
}

namespace {

// Overwrites four bytes in place, lowest byte first as JAM stores its numbers, whatever the order
// of the machine. The four bytes must already exist in b. For example, 0x584d414a is written as 4A
// 41 4D 58, "JAMX".
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}
// The reverse of put32. Bytes are added from the highest down, and the cast keeps one of 0x80 or
// more from being sign-extended over the others.
std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// A BBS directory with the default bbs.ini: area 1 at bbs/msgbase/area1.
struct MailDir : ::testing::Test {
    // Declared before dir and base, whose initial values call it.
    TempDir t;
    std::string dir = t.path("bbs");
    std::string base = t.path("bbs/msgbase/area1");
    void SetUp() override {
        t.makedir("bbs");
        t.write("bbs/bbs.ini", BbsIni::defaulttext());
    }
    // orvbbs mail's status and what it wrote to stdout.
    std::pair<int, std::string> mailout(int area = 0) {
        ::testing::internal::CaptureStdout();
        // Area 0 lists all configured areas; another number picks one.
        const int status = mail(dir, area, Glyphs::shown);
        return {status, ::testing::internal::GetCapturedStdout()};
    }
};

} // namespace

TEST_F(MailDir, ADamagedMessageIsNamedAndTheOthersShown) {
    for (int i = 1; i <= 3; ++i) {
        jam::Post p;
        p.from = "Orvanel";
        p.to = "Sysop";
        p.subject = "Subject " + std::to_string(i);
        p.text = "Text of " + std::to_string(i) + "\n";
        ASSERT_EQ(jam::post(base, p), static_cast<std::uint32_t>(i));
    }
    // Kept undamaged: each case below starts from this copy, so one case's damage never carries
    // over into the next.
    const std::string jhr = t.read("bbs/msgbase/area1.jhr");
    const std::string jdx = t.read("bbs/msgbase/area1.jdx");
    // An index record is eight bytes, a checksum and then the header's offset. The second record
    // starts at 8, so the offset of message 2's header is at 12.
    const std::uint32_t h2 = get32(jdx, 8 + 4);
    // Each case overwrites one number in message 2's header. At h2 is the signature, "JAM" and a
    // zero byte, which becomes "JAMX". At 8 is the length of all subfields, and at 64 that of the
    // text; both are set beyond the end of their files. The fixed header takes 76 bytes, and the
    // first subfield's data length is 4 bytes into what follows.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* line;
    } cases[] = {
        {"header", h2, 0x584d414a, "message 2: damaged (no header at offset "},
        {"subfields", h2 + 8, 100000, "message 2: damaged (subfields cut off)\n"},
        {"a subfield", h2 + 76 + 4, 300, "message 2: damaged (bad subfield)\n"},
        {"text", h2 + 64, 5000, "message 2: damaged (text cut off)\n"},
    };
    for (const auto& c : cases) {
        std::string damaged = jhr;
        put32(damaged, c.at, c.value);
        t.write("bbs/msgbase/area1.jhr", damaged);
        auto [status, out] = mailout();
        // A damaged message is reported in the listing itself and doesn't make the command fail.
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_NE(out.find("2 messages, 1 damaged\n"), std::string::npos) << c.what << ":\n" << out;
        // The positions show that the damage line stands where message 2 would have been, and that
        // reading goes on after it.
        const std::size_t one = out.find("Subject: Subject 1\n");
        const std::size_t bad = out.find(c.line);
        const std::size_t three = out.find("Subject: Subject 3\n");
        ASSERT_NE(one, std::string::npos) << c.what << ":\n" << out;
        ASSERT_NE(bad, std::string::npos) << c.what << ":\n" << out;
        ASSERT_NE(three, std::string::npos) << c.what << ":\n" << out;
        EXPECT_TRUE(one < bad && bad < three) << c.what << ":\n" << out;
        EXPECT_NE(out.find("Text of 3\n"), std::string::npos) << c.what;
        EXPECT_EQ(out.find("Subject 2"), std::string::npos) << c.what;
    }
    // A sound base: no damage line.
    t.write("bbs/msgbase/area1.jhr", jhr);
    auto [status, out] = mailout(1);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("3 messages\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
}

TEST_F(MailDir, OnlyABaseThatCannotBeReadFailsAndTheOtherAreasAreStillShown) {
    // The line is added at the very end, so the default text must close with the section that
    // lists the areas.
    t.write("bbs/bbs.ini", BbsIni::defaulttext() + "2 = msgbase/area2\n");
    jam::Post p;
    p.subject = "In area two";
    ASSERT_EQ(jam::post(base, p), 1u);
    ASSERT_EQ(jam::post(t.path("bbs/msgbase/area2"), p), 1u);
    std::string jhr = t.read("bbs/msgbase/area1.jhr");
    // This is the first byte of the signature that opens the .jhr file, so the whole base is
    // refused, not one message in it.
    jhr[0] = 'X';
    t.write("bbs/msgbase/area1.jhr", jhr);
    ::testing::internal::CaptureStderr();
    auto [status, out] = mailout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("area 1: not a JAM base"), std::string::npos) << err;
    EXPECT_NE(out.find("Subject: In area two\n"), std::string::npos) << out;
}

TEST(OrvbbsInit, ABbsIniThatCannotBeWrittenWholeIsNotLeftHalfWritten) {
    TempDir t;
    const std::string dir = t.path("bbs");
    fileio::planfault(1, fileio::Fault::Fail, ENOSPC); // the write of bbs.ini
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init(dir), 1);
    // Cleared before the second init, which has to run without a planned fault.
    fileio::clearfault();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(t.path("bbs/bbs.ini")));
    ::testing::internal::CaptureStdout();
    // Runs on whatever the failed attempt left in the directory, and must still end with the
    // complete default text.
    EXPECT_EQ(init(dir), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.read("bbs/bbs.ini"), BbsIni::defaulttext());
}

// A directory group or others may write is never made a BBS: another user
// could plant its files. Nothing is written into it.
TEST(OrvbbsInit, ADirectoryGroupOrOthersMayWriteIsRefused) {
    TempDir t;
    const std::string dir = t.makedir("bbs");
    // chmod sets the mode exactly; a mode given when a directory is made would be narrowed by the
    // umask.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init(dir), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("orvbbs: the BBS directory " + dir), std::string::npos) << said;
    EXPECT_NE(
        said.find("mode 0777) is writable by group and others; to use it: chmod 700 " + dir + "\n"),
        std::string::npos)
        << said;
    // Shows that the refusal comes before the first file is made, not after some have been
    // written.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The other commands refuse it too.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(users(dir, Glyphs::shown), 1);
    EXPECT_EQ(mail(dir, 0, Glyphs::shown), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is writable by group and others"),
              std::string::npos);
}

// Whatever the umask, orvbbs init makes what holds callers' data private,
// and no file anyone else could write.
TEST(OrvbbsInit, MakesPrivateFilesWhateverTheUmask) {
    TempDir t;
    const std::string dir = t.path("bbs");
    {
        // With a umask of 0 nothing is taken off the modes init asks for, so the checks below see
        // its own choices and not the tester's settings.
        Umask open(0);
        ASSERT_EQ(init(dir), 0);
    }
    EXPECT_EQ(modeof(dir), 0700u);
    EXPECT_EQ(modeof(dir + "/users.dat"), 0600u);
    EXPECT_EQ(modeof(dir + "/msgbase"), 0700u);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        EXPECT_EQ(modeof(dir + "/msgbase/area1" + ext), 0600u) << ext;
    // The language file holds no caller's data, so others may read it; the mask 0022 rules out
    // writing by group and others.
    EXPECT_EQ(modeof(dir + "/orvanel.lng") & 0022, 0u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/orvanel.lng"), 2459u);
}
