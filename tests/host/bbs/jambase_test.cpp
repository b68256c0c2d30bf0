#include "casetable.h"
#include "childwait.h"
#include "fileio.h"
#include "filemode.h"
#include "jambase.h"
#include "msgpost.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(b[at])} |
           std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
           std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 |
           std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

struct JamTest : ::testing::Test {
    TempDir tmp;
    std::string base = tmp.path("msgbase/area1");
    jam::Post sample() {
        jam::Post p;
        p.from = "Orvanel";
        p.to = "Sysop";
        p.subject = "New-User Answers";
        p.text = "Line one\nLine two\r\n";
        p.when = 1000000000;
        return p;
    }
};

// Runs with TZ set to zone, restoring the old TZ afterwards.
struct Zone {
    std::string old;
    bool had;
    explicit Zone(const char* zone) {
        const char* o = std::getenv("TZ");
        had = o != nullptr;
        if (had) old = o;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        if (had)
            ::setenv("TZ", old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

} // namespace

TEST(JamCrc, MatchesTheJamVariantOfCrc32) {
    EXPECT_EQ(jam::crc("123456789"), 0x340BC6D9u);
    EXPECT_EQ(jam::crc(""), 0xffffffffu);
    // The index CRC of a receiver is over the lowered name.
    EXPECT_EQ(jam::namecrc("All"), 0xC4E78E22u);
    EXPECT_EQ(jam::namecrc("ALL"), jam::namecrc("all"));
    EXPECT_NE(jam::namecrc("All"), jam::crc("All"));
}

TEST(JamText, LineEndsBecomeOneCarriageReturn) {
    const TestCase<std::string, std::string> cases[] = {
        {"a\nb\n", "a\rb\r"},     {"a\r\nb\r\n", "a\rb\r"},
        {"a\rb", "a\rb"},         {"a\n\nb", "a\r\rb"},
        {"a\r\n\r\nb", "a\r\rb"}, {"\n\r", "\r\r"},
        {"no end", "no end"},     {"", ""}};
    for (const auto& c : cases)
        expectcase(jam::crlines(c.input), c);
}

TEST(JamAttributes, EveryNamedBitIsShownByItsName) {
    const TestCase<std::uint32_t, std::string> cases[] = {
        {0, ""},
        {jam::attr_local | jam::attr_private | jam::attr_typelocal, "LOCAL PRIVATE TYPELOCAL"},
        // Tossed echomail: what a tosser sets besides LOCAL.
        {0x01000010, "SENT TYPEECHO"},
        {0x02000004, "PRIVATE TYPENET"},
        {0xe0000000, "NODISP LOCKED DELETED"},
        // Bits 26 to 28 have no name.
        {0x04000001, "LOCAL 0x04000000"},
    };
    for (const auto& c : cases)
        expectcase(jam::attributenames(c.input), c);
}

TEST(JamDate, IsTheLocalWallClock) {
    {
        Zone z("UTC0");
        EXPECT_EQ(jam::localstamp(1000000000), 1000000000u);
    }
    {
        Zone z("XYZ-2"); // two hours east of UTC
        EXPECT_EQ(jam::localstamp(1000000000), 1000000000u + 7200u);
    }
}

TEST_F(JamTest, CreateMakesAnEmptyBaseAndLeavesAnExistingOneAlone) {
    ASSERT_TRUE(jam::create(base));
    std::string jhr = tmp.read("msgbase/area1.jhr");
    ASSERT_EQ(jhr.size(), 1024u);
    EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
    EXPECT_EQ(le32(jhr, 8), 1u);           // ModCounter
    EXPECT_EQ(le32(jhr, 12), 0u);          // ActiveMsgs
    EXPECT_EQ(le32(jhr, 16), 0xffffffffu); // no password
    EXPECT_EQ(le32(jhr, 20), 1u);          // BaseMsgNum
    for (const char* ext : {".jdt", ".jdx", ".jlr"})
        EXPECT_TRUE(std::filesystem::exists(base + ext)) << ext;

    ASSERT_NE(jam::post(base, sample()), 0u);
    std::string before = tmp.read("msgbase/area1.jhr");
    ASSERT_TRUE(jam::create(base));
    EXPECT_EQ(tmp.read("msgbase/area1.jhr"), before);
}

TEST_F(JamTest, PostWritesTextHeaderSubfieldsAndIndexAsStored) {
    Zone z("UTC0");
    ASSERT_EQ(jam::post(base, sample()), 1u);

    EXPECT_EQ(tmp.read("msgbase/area1.jdt"), "Line one\rLine two\r");

    std::string jdx = tmp.read("msgbase/area1.jdx");
    ASSERT_EQ(jdx.size(), 8u);
    EXPECT_EQ(le32(jdx, 0), jam::namecrc("Sysop"));
    EXPECT_EQ(le32(jdx, 4), 1024u);

    std::string jhr = tmp.read("msgbase/area1.jhr");
    EXPECT_EQ(le32(jhr, 8), 2u);  // ModCounter: created, then one post
    EXPECT_EQ(le32(jhr, 12), 1u); // ActiveMsgs
    const std::size_t h = 1024;
    EXPECT_EQ(jhr.substr(h, 4), std::string("JAM\0", 4));
    EXPECT_EQ(le16(jhr, h + 4), 1u);
    std::string subs = std::string("\x02\0\0\0\x07\0\0\0", 8) + "Orvanel" +
                       std::string("\x03\0\0\0\x05\0\0\0", 8) + "Sysop" +
                       std::string("\x06\0\0\0\x10\0\0\0", 8) + "New-User Answers";
    EXPECT_EQ(le32(jhr, h + 8), subs.size());
    EXPECT_EQ(le32(jhr, h + 16), 0xffffffffu); // no MSGID
    EXPECT_EQ(le32(jhr, h + 36), 1000000000u); // DateWritten
    EXPECT_EQ(le32(jhr, h + 48), 1u);          // MessageNumber
    EXPECT_EQ(le32(jhr, h + 52), jam::attr_local | jam::attr_typelocal);
    EXPECT_EQ(le32(jhr, h + 60), 0u);  // text offset
    EXPECT_EQ(le32(jhr, h + 64), 18u); // text length
    EXPECT_EQ(le32(jhr, h + 68), 0xffffffffu);
    ASSERT_EQ(jhr.size(), h + 76 + subs.size());
    EXPECT_EQ(jhr.substr(h + 76), subs);
}

TEST_F(JamTest, MessagesAreNumberedInOrderAndReadBack) {
    jam::Post a = sample();
    jam::Post b = sample();
    b.from = "Someone";
    b.to = "All";
    b.subject = "User failed DOB-check!";
    b.text = "Second text";
    b.isprivate = true;
    ASSERT_EQ(jam::post(base, a), 1u);
    ASSERT_EQ(jam::post(base, b), 2u);

    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    std::string error;
    ASSERT_TRUE(jam::read(base, hdr, msgs, &error)) << error;
    EXPECT_EQ(hdr.activemsgs, 2u);
    EXPECT_EQ(hdr.modcounter, 3u);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].number, 1u);
    EXPECT_EQ(msgs[0].from, "Orvanel");
    EXPECT_EQ(msgs[0].text, "Line one\rLine two\r");
    EXPECT_EQ(msgs[0].attribute & jam::attr_private, 0u);
    EXPECT_EQ(msgs[1].number, 2u);
    EXPECT_EQ(msgs[1].to, "All");
    EXPECT_EQ(msgs[1].usercrc, 0xC4E78E22u);
    EXPECT_EQ(msgs[1].subject, "User failed DOB-check!");
    EXPECT_EQ(msgs[1].text, "Second text");
    EXPECT_EQ(msgs[1].attribute, jam::attr_local | jam::attr_typelocal | jam::attr_private);
}

TEST_F(JamTest, EmptyTextAndOverlongSubfields) {
    jam::Post p = sample();
    p.text = "";
    p.subject = std::string(150, 's');
    ASSERT_EQ(jam::post(base, p), 1u);
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(base, hdr, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, "");
    EXPECT_EQ(msgs[0].subject, std::string(100, 's'));
    EXPECT_EQ(tmp.read("msgbase/area1.jdt"), "");
}

TEST_F(JamTest, ReadSkipsDeletedIndexRecords) {
    ASSERT_EQ(jam::post(base, sample()), 1u);
    ASSERT_EQ(jam::post(base, sample()), 2u);
    std::string jdx = tmp.read("msgbase/area1.jdx");
    jdx.replace(0, 8, std::string(8, '\xff'));
    tmp.write("msgbase/area1.jdx", jdx);
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(base, hdr, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].number, 2u);
}

TEST_F(JamTest, ReadRejectsADamagedBase) {
    ASSERT_EQ(jam::post(base, sample()), 1u);
    std::string jhr = tmp.read("msgbase/area1.jhr");
    std::string jdx = tmp.read("msgbase/area1.jdx");
    struct Damage {
        const char* what;
        std::string jhr, jdx;
    } cases[] = {
        {"base signature", "XAM" + jhr.substr(3), jdx},
        {"message signature", jhr.substr(0, 1024) + "JAX" + jhr.substr(1027), jdx},
        {"index past the end", jhr, jdx.substr(0, 4) + std::string("\x00\x10\x00\x00", 4)},
        {"subfields cut off", jhr.substr(0, jhr.size() - 3), jdx},
        {"text out of range",
         jhr.substr(0, 1024 + 64) + std::string("\xff\0\0\0", 4) + jhr.substr(1024 + 68), jdx},
    };
    for (const auto& c : cases) {
        tmp.write("msgbase/area1.jhr", c.jhr);
        tmp.write("msgbase/area1.jdx", c.jdx);
        jam::BaseHeader hdr;
        std::vector<jam::Message> msgs;
        std::string error;
        EXPECT_FALSE(jam::read(base, hdr, msgs, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(JamTest, PostRefusesABaseWithABadHeader) {
    std::filesystem::create_directories(tmp.path("msgbase"));
    tmp.write("msgbase/area1.jhr", std::string(1024, 'x'));
    std::string error;
    EXPECT_EQ(jam::post(base, sample(), &error), 0u);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(tmp.read("msgbase/area1.jdx"), "");
}

TEST_F(JamTest, ReadingAMissingBaseFailsAndCreatesNothing) {
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    EXPECT_FALSE(jam::read(base, hdr, msgs));
    EXPECT_FALSE(std::filesystem::exists(base + ".jhr"));
}

TEST_F(JamTest, BaseFilesHaveMode0600) {
    ASSERT_TRUE(jam::create(base));
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        struct stat st {};
        ASSERT_EQ(::stat((base + ext).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << ext;
    }
}

TEST_F(JamTest, AreaFilePostsOnlyToConfiguredAreasAndOnlyFlagOneIsPrivate) {
    BbsIni ini;
    ini.areas[1] = base;
    tmp.write("msgtmp", "Hello\nWorld\n");
    std::string body = tmp.path("msgtmp");
    std::string error;

    EXPECT_EQ(postareafile(ini, 2, "A", "B", "S", body, 1, &error), 0u);
    EXPECT_NE(error.find("area 2"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(tmp.path("msgbase")));

    EXPECT_EQ(postareafile(ini, 1, "A", "B", "S", tmp.path("nobody"), 1, &error), 0u);
    EXPECT_FALSE(std::filesystem::exists(base + ".jhr"));

    EXPECT_EQ(postareafile(ini, 1, "Orvanel", "Sysop", "New-User Answers", body, 1), 1u);
    EXPECT_EQ(postareafile(ini, 1, "Orvanel", "Sysop", "Change Password", body, 0), 2u);
    EXPECT_EQ(postareafile(ini, 1, "Orvanel", "Sysop", "Other", body, 2), 3u);
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(base, hdr, msgs));
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].text, "Hello\rWorld\r");
    EXPECT_EQ(msgs[0].subject, "New-User Answers");
    EXPECT_NE(msgs[0].attribute & jam::attr_private, 0u);
    EXPECT_EQ(msgs[1].attribute & jam::attr_private, 0u);
    EXPECT_EQ(msgs[2].attribute & jam::attr_private, 0u);
}

namespace {

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// The bases the crash tests start from.
enum class Start {
    Clean,      // two messages, ActiveMsgs 2
    Deleted,    // four messages: one deleted in the index, one in its header; ActiveMsgs 2
    OneShort,   // two messages, ActiveMsgs 1: a post that died after its index record
    Impossible, // two messages, ActiveMsgs 0xffffffff (a foreign base)
    Above,      // as Deleted, but ActiveMsgs 5: one more than the index records
};
const char* startname(Start s) {
    switch (s) {
    case Start::Clean: return "clean";
    case Start::Deleted: return "deleted";
    case Start::OneShort: return "one short";
    case Start::Impossible: return "impossible count";
    case Start::Above: return "above the records";
    }
    return "?";
}

jam::Post posted(const std::string& subject, std::size_t textsize) {
    jam::Post p;
    p.from = "Orvanel";
    p.to = "Sysop";
    p.subject = subject;
    p.text = std::string(textsize, 'x') + "\n";
    p.when = 1000000000;
    return p;
}

// Makes base (in tmp, file prefix rel) as start says; the subjects of the
// messages that are not deleted.
std::vector<std::string> makestart(const TempDir& tmp, const std::string& base,
                                   const std::string& rel, Start start) {
    std::vector<std::string> live;
    const bool deletions = start == Start::Deleted || start == Start::Above;
    const int count = deletions ? 4 : 2;
    for (int i = 1; i <= count; ++i) {
        const std::string subject = "Old " + std::to_string(i);
        EXPECT_EQ(jam::post(base, posted(subject, 100u * i)), static_cast<std::uint32_t>(i));
        live.push_back(subject);
    }
    std::string jhr = tmp.read(rel + ".jhr");
    std::string jdx = tmp.read(rel + ".jdx");
    switch (start) {
    case Start::Clean: break;
    case Start::Deleted:
    case Start::Above: {
        // Message 2 gone from the index, message 3 marked in its header;
        // each counted off, as JAM's deleting does.
        const std::uint32_t head3 = le32(jdx, 2 * 8 + 4);
        jdx.replace(8, 8, std::string(8, '\xff'));
        put32(jhr, head3 + 52, le32(jhr, head3 + 52) | jam::attr_deleted);
        put32(jhr, 12, start == Start::Above ? 5 : 2);
        live = {"Old 1", "Old 4"};
        break;
    }
    case Start::OneShort: put32(jhr, 12, 1); break;
    case Start::Impossible: put32(jhr, 12, 0xffffffffu); break;
    }
    tmp.write(rel + ".jhr", jhr);
    tmp.write(rel + ".jdx", jdx);
    return live;
}

// The base after a post that failed or was killed, then one more post: it
// reads whole, ActiveMsgs is the number of messages, the old ones and the
// last one are there, and the cut-short one is there whole or not at all.
void expectconsistent(const std::string& base, const std::vector<std::string>& old,
                      const jam::Post& victim, bool victimposted, const jam::Post& last,
                      const std::string& where) {
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    std::vector<jam::Damage> damaged;
    std::string error;
    ASSERT_TRUE(jam::readall(base, hdr, msgs, damaged, &error)) << where << ": " << error;
    for (const auto& d : damaged)
        ADD_FAILURE() << where << ": message " << d.number << " " << d.why;
    EXPECT_EQ(hdr.activemsgs, msgs.size()) << where;
    std::vector<std::string> subjects;
    bool victimseen = false;
    for (const auto& m : msgs) {
        subjects.push_back(m.subject);
        if (m.subject == victim.subject) {
            victimseen = true;
            EXPECT_EQ(m.text, jam::crlines(victim.text)) << where;
            EXPECT_EQ(m.from, victim.from) << where;
            EXPECT_EQ(m.to, victim.to) << where;
        }
        if (m.subject == last.subject) {
            EXPECT_EQ(m.text, jam::crlines(last.text)) << where;
        }
    }
    if (victimposted) {
        EXPECT_TRUE(victimseen) << where << ": a post that said so is not there";
    }
    std::vector<std::string> want = old;
    if (victimseen) want.push_back(victim.subject);
    want.push_back(last.subject);
    EXPECT_EQ(subjects, want) << where;
}

struct JamCrash : ::testing::Test {
    const jam::Post victim = posted("Cut short", 300);
    const jam::Post last = posted("After it", 50);

    // The seam calls of one post on a base made as start says.
    std::uint64_t steps(Start start) {
        TempDir tmp;
        const std::string base = tmp.path("msgbase/area1");
        makestart(tmp, base, "msgbase/area1", start);
        fileio::resetseamcalls();
        EXPECT_NE(jam::post(base, victim), 0u);
        return fileio::seamcalls();
    }
};

const Start starts[] = {Start::Clean, Start::Deleted, Start::OneShort, Start::Impossible,
                        Start::Above};

} // namespace

TEST_F(JamCrash, AFailureAtAnyWriteOfAPostLeavesAConsistentBase) {
    for (Start start : starts) {
        const std::uint64_t n = steps(start);
        ASSERT_GE(n, 6u) << startname(start); // two writes, two syncs, the index, its sync
        for (std::uint64_t at = 1; at <= n; ++at) {
            for (int err : {ENOSPC, EIO}) {
                const std::string where = std::string(startname(start)) + ", call " +
                                          std::to_string(at) + ", errno " + std::to_string(err);
                TempDir tmp;
                const std::string base = tmp.path("msgbase/area1");
                const auto old = makestart(tmp, base, "msgbase/area1", start);
                fileio::planfault(at, fileio::Fault::Fail, err);
                std::string error;
                const std::uint32_t number = jam::post(base, victim, &error);
                fileio::clearfault();
                if (number == 0) {
                    EXPECT_FALSE(error.empty()) << where;
                }
                ASSERT_NE(jam::post(base, last, &error), 0u) << where << ": " << error;
                expectconsistent(base, old, victim, number != 0, last, where);
            }
        }
    }
}

TEST_F(JamCrash, AKillAtAnyWriteOfAPostLeavesAConsistentBase) {
    for (Start start : starts) {
        const std::uint64_t n = steps(start);
        for (std::uint64_t at = 1; at <= n; ++at) {
            const std::string where =
                std::string(startname(start)) + ", call " + std::to_string(at);
            TempDir tmp;
            const std::string base = tmp.path("msgbase/area1");
            const auto old = makestart(tmp, base, "msgbase/area1", start);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                fileio::planfault(at, fileio::Fault::Stop);
                jam::post(base, victim);
                ::_exit(0);
            }
            EXPECT_EQ(childwait::waitexit(pid), childwait::killedbysignal) << where;
            std::string error;
            ASSERT_NE(jam::post(base, last, &error), 0u) << where << ": " << error;
            expectconsistent(base, old, victim, false, last, where);
        }
    }
}

TEST_F(JamTest, AnImpossibleCountIsCountedAgainNotWrapped) {
    for (std::uint32_t stored : {0xffffffffu, 7u, 0u}) {
        TempDir t;
        const std::string b = t.path("msgbase/area1");
        ASSERT_EQ(jam::post(b, sample()), 1u);
        ASSERT_EQ(jam::post(b, sample()), 2u);
        std::string jhr = t.read("msgbase/area1.jhr");
        put32(jhr, 12, stored);
        t.write("msgbase/area1.jhr", jhr);
        ASSERT_EQ(jam::post(b, sample()), 3u);
        jam::BaseHeader hdr;
        std::vector<jam::Message> msgs;
        ASSERT_TRUE(jam::read(b, hdr, msgs));
        EXPECT_EQ(hdr.activemsgs, 3u) << stored;
        EXPECT_EQ(msgs.size(), 3u);
    }
}

namespace {} // namespace

TEST(JamModes, FilesAndDirectoryGetTheDataModesWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{022}}) {
        for (auto m : {fileio::Modes{0600, 0700}, fileio::Modes{0640, 0750}}) {
            TempDir t;
            Umask u(mask);
            fileio::setmodes(m);
            const std::string base = t.path("msgbase/area1");
            ASSERT_NE(jam::post(base, posted("One", 10)), 0u);
            for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
                EXPECT_EQ(modeof(base + ext), m.file) << ext << " umask " << mask;
            EXPECT_EQ(modeof(t.path("msgbase")), m.dir) << "umask " << mask;
        }
    }
    fileio::setmodes({});
}

TEST(JamModes, AnOldLooseBaseIsTightenedWhenPostedTo) {
    TempDir t;
    const std::string base = t.path("msgbase/area1");
    ASSERT_TRUE(jam::create(base));
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        ASSERT_EQ(::chmod((base + ext).c_str(), 0644), 0);
    // The directory is the sysop's once it is there (orvbbs check reports it).
    ASSERT_EQ(::chmod(t.path("msgbase").c_str(), 0755), 0);
    // Reading changes nothing.
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(base, hdr, msgs));
    EXPECT_EQ(modeof(base + ".jhr"), 0644u);
    ASSERT_EQ(jam::post(base, posted("One", 10)), 1u);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        EXPECT_EQ(modeof(base + ext), 0600u) << ext;
    EXPECT_EQ(modeof(t.path("msgbase")), 0755u);
}

namespace {

// The JAM lock of base, held by another process while alive.
class JamLockElsewhere {
  public:
    explicit JamLockElsewhere(const std::string& base) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open((base + ".jhr").c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            const char c = ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~JamLockElsewhere() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    JamLockElsewhere(const JamLockElsewhere&) = delete;
    JamLockElsewhere& operator=(const JamLockElsewhere&) = delete;

  private:
    pid_t pid_ = -1;
};

// A lock wait on a virtual clock: the limit passes at once.
class VirtualWaiter : public fileio::LockWaiter {
  public:
    std::uint32_t asked = 0;
    int waits = 0;
    fileio::LockResult wait(int (*)(void*), void*, std::uint32_t ms) override {
        asked = ms;
        ++waits;
        return fileio::LockResult::TimedOut;
    }
};

} // namespace

TEST_F(JamTest, ALockHeldElsewhereIsWaitedForUpToTheLimitOnly) {
    ASSERT_EQ(jam::post(base, sample()), 1u);
    const std::string jhr = tmp.read("msgbase/area1.jhr");
    const std::string jdt = tmp.read("msgbase/area1.jdt");
    const std::string jdx = tmp.read("msgbase/area1.jdx");
    {
        JamLockElsewhere held(base);
        VirtualWaiter w;
        fileio::setlockwaiter(&w);
        std::string error;
        EXPECT_EQ(jam::post(base, sample(), &error), 0u);
        EXPECT_NE(error.find("held the lock for 10 s"), std::string::npos) << error;
        jam::BaseHeader hdr;
        std::vector<jam::Message> msgs;
        EXPECT_FALSE(jam::read(base, hdr, msgs, &error));
        EXPECT_NE(error.find("held the lock"), std::string::npos) << error;
        jam::Audit a;
        EXPECT_FALSE(jam::audit(base, true, a, &error));
        fileio::setlockwaiter(nullptr);
        EXPECT_EQ(w.waits, 3);
        EXPECT_EQ(w.asked, 10000u);
    }
    EXPECT_EQ(tmp.read("msgbase/area1.jhr"), jhr);
    EXPECT_EQ(tmp.read("msgbase/area1.jdt"), jdt);
    EXPECT_EQ(tmp.read("msgbase/area1.jdx"), jdx);
    // Once it is free, the lock is taken without a wait.
    VirtualWaiter w;
    fileio::setlockwaiter(&w);
    EXPECT_EQ(jam::post(base, sample()), 2u);
    fileio::setlockwaiter(nullptr);
    EXPECT_EQ(w.waits, 0);
}

TEST_F(JamTest, ReadAllListsDamagedMessagesAndReadsTheOthers) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(jam::post(base, posted("Subject " + std::to_string(i), 20)),
                  static_cast<std::uint32_t>(i));
    const std::string jhr = tmp.read("msgbase/area1.jhr");
    const std::string jdx = tmp.read("msgbase/area1.jdx");
    const std::uint32_t h2 = le32(jdx, 8 + 4); // message 2's header
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        std::string b = jhr;
        put32(b, at, v);
        return b;
    };
    struct Damage {
        const char* what;
        std::string jhr, jdx;
        const char* why;
    } cases[] = {
        {"header signature", jhr.substr(0, h2) + "JAX" + jhr.substr(h2 + 3), jdx, "no header"},
        {"index past the end", jhr,
         jdx.substr(0, 12) + std::string("\x00\x00\x10\x00", 4) + jdx.substr(16), "no header"},
        {"subfields cut off", with32(h2 + 8, 100000), jdx, "subfields cut off"},
        {"bad subfield", with32(h2 + 76 + 4, 200), jdx, "bad subfield"},
        {"text cut off", with32(h2 + 64, 5000), jdx, "text cut off"},
    };
    for (const auto& c : cases) {
        tmp.write("msgbase/area1.jhr", c.jhr);
        tmp.write("msgbase/area1.jdx", c.jdx);
        jam::BaseHeader hdr;
        std::vector<jam::Message> msgs;
        std::vector<jam::Damage> damaged;
        std::string error;
        ASSERT_TRUE(jam::readall(base, hdr, msgs, damaged, &error)) << c.what << ": " << error;
        ASSERT_EQ(msgs.size(), 2u) << c.what;
        EXPECT_EQ(msgs[0].subject, "Subject 1") << c.what;
        EXPECT_EQ(msgs[1].subject, "Subject 3") << c.what;
        EXPECT_EQ(msgs[1].text, std::string(20, 'x') + "\r") << c.what;
        ASSERT_EQ(damaged.size(), 1u) << c.what;
        EXPECT_EQ(damaged[0].number, 2u) << c.what;
        EXPECT_NE(damaged[0].why.find(c.why), std::string::npos)
            << c.what << ": " << damaged[0].why;
        // read() still refuses the base, naming the message.
        EXPECT_FALSE(jam::read(base, hdr, msgs, &error)) << c.what;
        EXPECT_NE(error.find("message 2"), std::string::npos) << error;
    }
    // What stops the base itself from being read still fails.
    tmp.write("msgbase/area1.jhr", "XAM" + jhr.substr(3));
    jam::BaseHeader hdr;
    std::vector<jam::Message> msgs;
    std::vector<jam::Damage> damaged;
    EXPECT_FALSE(jam::readall(base, hdr, msgs, damaged));
}

TEST_F(JamTest, AuditFindsAndMendsACountThatIsOffAndATornIndexRecord) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_NE(jam::post(base, posted("S" + std::to_string(i), 10)), 0u);
    std::string jhr = tmp.read("msgbase/area1.jhr");
    std::string jdx = tmp.read("msgbase/area1.jdx");
    jdx.replace(8, 8, std::string(8, '\xff')); // message 2 deleted
    put32(jhr, 12, 9);
    const std::uint32_t mod = le32(jhr, 8);
    tmp.write("msgbase/area1.jhr", jhr);
    tmp.write("msgbase/area1.jdx", jdx + "\x01\x02\x03"); // a torn fourth record

    jam::Audit a;
    std::string error;
    ASSERT_TRUE(jam::audit(base, false, a, &error)) << error;
    EXPECT_EQ(a.header.activemsgs, 9u);
    EXPECT_EQ(a.records, 3u);
    EXPECT_EQ(a.live, 2u);
    EXPECT_EQ(a.tornbytes, 3u);
    EXPECT_TRUE(a.countoff());
    EXPECT_FALSE(a.mended);
    EXPECT_EQ(tmp.read("msgbase/area1.jhr"), jhr); // looking changes nothing

    ASSERT_TRUE(jam::audit(base, true, a, &error)) << error;
    EXPECT_TRUE(a.mended);
    EXPECT_EQ(tmp.read("msgbase/area1.jdx"), jdx);
    ASSERT_TRUE(jam::audit(base, false, a, &error)) << error;
    EXPECT_FALSE(a.countoff());
    EXPECT_EQ(a.tornbytes, 0u);
    EXPECT_EQ(a.header.activemsgs, 2u);
    EXPECT_EQ(a.header.modcounter, mod + 1);
    // A sound base is left as it is.
    const std::string before = tmp.read("msgbase/area1.jhr");
    ASSERT_TRUE(jam::audit(base, true, a, &error)) << error;
    EXPECT_FALSE(a.mended);
    EXPECT_EQ(tmp.read("msgbase/area1.jhr"), before);
}

TEST_F(JamTest, ABaseWhoseCreationWasCutShortGetsItsHeader) {
    ASSERT_TRUE(jam::create(base));
    tmp.write("msgbase/area1.jhr", std::string(300, '\0')); // a header cut short
    jam::Audit a;
    EXPECT_FALSE(jam::audit(base, false, a));
    ASSERT_TRUE(jam::audit(base, true, a));
    EXPECT_TRUE(a.headerwritten);
    EXPECT_EQ(tmp.read("msgbase/area1.jhr").size(), 1024u);
    ASSERT_EQ(jam::post(base, sample()), 1u);
    // With messages in it, a base without a whole header is not overwritten.
    tmp.write("msgbase/area1.jhr", std::string(300, '\0'));
    std::string error;
    EXPECT_EQ(jam::post(base, sample(), &error), 0u);
    EXPECT_EQ(tmp.read("msgbase/area1.jhr"), std::string(300, '\0'));
}
