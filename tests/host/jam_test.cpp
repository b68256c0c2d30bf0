#include "jambase.h"
#include "msgpost.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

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
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a\nb\n", "a\rb\r"},     {"a\r\nb\r\n", "a\rb\r"},
                 {"a\rb", "a\rb"},         {"a\n\nb", "a\r\rb"},
                 {"a\r\n\r\nb", "a\r\rb"}, {"\n\r", "\r\r"},
                 {"no end", "no end"},     {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(jam::crlines(c.in), c.out) << c.in;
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
